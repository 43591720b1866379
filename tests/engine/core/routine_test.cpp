/*
 * Checks when coroutine routines and tasks resume. Routines belong to a Runner component and are
 * moved on by World::Step, so the tests advance frames by hand and read the Runner's own log.
 * Routines end with the deactivation or destruction of their object, or on request. Tasks may hop
 * to a worker thread and back, and a routine can wait for one; those tests step frames until the
 * result arrives or a time limit passes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/task.h"
#include "engine/core/time.h"
#include "tests/engine/core/recorder.h"

using namespace Engine;
using EngineTest::Journal;

namespace {

class Runner : public Behaviour {
 public:
  std::vector<std::string> log;
  bool flag = false;

  // Goes through four kinds of wait in a row and logs the frame number after the first three, so
  // the test can tell exactly when each one ended.
  Routine Waits() {
    log.push_back("start");
    co_await NextFrame{};
    log.push_back("frame:" + std::to_string(Time::FrameCount()));
    co_await WaitSeconds{0.5f};
    log.push_back("seconds:" + std::to_string(Time::FrameCount()));
    co_await WaitUntil{[this] { return flag; }};
    log.push_back("until:" + std::to_string(Time::FrameCount()));
    co_await EndOfFrame{};
    log.push_back("end-of-frame");
  }
  // name is taken by value, so the coroutine holds its own copy across the wait.
  Routine Child(std::string name) {
    log.push_back(name + ":in");
    co_await NextFrame{};
    log.push_back(name + ":out");
  }
  Routine Parent() {
    log.push_back("parent:in");
    co_await Child("a");
    co_await Child("b");
    log.push_back("parent:out");
  }
  // None of these waits has anything to wait for, so "1" and "2" must both be logged within
  // StartRoutine.
  Routine AlreadySatisfied() {
    log.push_back("1");
    co_await WaitUntil{[] { return true; }};
    co_await WaitSeconds{0};
    co_await Task<int>::FromResult(3);
    log.push_back("2");
  }
  Routine Forever() {
    for (;;) {
      log.push_back("tick");
      co_await NextFrame{};
    }
  }
  Routine RealTime() {
    co_await WaitRealSeconds{0.1f};
    log.push_back("real");
  }
  Routine AwaitTask(Task<int> t) {
    const int v = co_await t;
    log.push_back("task:" + std::to_string(v));
  }
  Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override { World::Reset(); }
  void TearDown() override { World::Reset(); }
  Runner* Make() { return World::CreateObject("R")->AddComponent<Runner>(); }
  static void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) World::Step(dt);
  }
};

TEST_F(RoutineTest, EachWaitResumesAtItsMoment) {
  auto* r = Make();
  r->StartRoutine(r->Waits());
  EXPECT_EQ(r->log, std::vector<std::string>{"start"}) << "routines start eagerly";
  Frames(1);  // frame 1: NextFrame satisfied (started at frame 0)
  EXPECT_EQ(r->log.back(), "frame:1");
  // The wait began in frame 1, and 0.5 s at 0.1 s a frame takes 5 frames, so it is still pending
  // in frame 5 and ends in frame 6.
  Frames(4);  // 0.4 s more
  EXPECT_EQ(r->log.size(), 2u);
  Frames(1);  // 0.5 s after the wait began
  EXPECT_EQ(r->log.back(), "seconds:6");
  Frames(2);
  EXPECT_EQ(r->log.size(), 3u);
  r->flag = true;
  // Frames 7 and 8 passed with the flag unset, so this is frame 9.
  Frames(1);
  ASSERT_GE(r->log.size(), 5u);
  EXPECT_EQ(r->log[3], "until:9");
  EXPECT_EQ(r->log[4], "end-of-frame") << "end-of-frame waits resume in the same frame";
}

TEST_F(RoutineTest, NestedRoutinesAndSatisfiedWaits) {
  auto* r = Make();
  r->StartRoutine(r->Parent());
  EXPECT_EQ(r->log, (std::vector<std::string>{"parent:in", "a:in"}));
  Frames(1);
  // When a ends, the parent goes on in the same frame and starts b at once; no frame is lost
  // between children.
  EXPECT_EQ(r->log, (std::vector<std::string>{"parent:in", "a:in", "a:out", "b:in"}));
  Frames(1);
  EXPECT_EQ(r->log.back(), "parent:out");

  r->log.clear();
  const RoutineHandle h = r->StartRoutine(r->AlreadySatisfied());
  EXPECT_EQ(r->log, (std::vector<std::string>{"1", "2"})) << "satisfied waits never leave the call";
  EXPECT_FALSE(h) << "a routine that finished at once has no handle";
}

TEST_F(RoutineTest, StopsOnDeactivationDestructionAndRequest) {
  auto* r = Make();
  auto h = r->StartRoutine(r->Forever());
  Frames(2);
  // One tick at the start and one in each of two frames.
  EXPECT_EQ(r->log.size(), 3u);
  r->Owner()->SetActive(false);
  r->Owner()->SetActive(true);
  Frames(2);
  EXPECT_EQ(r->log.size(), 3u) << "deactivation stops the routine for good";
  EXPECT_FALSE(RoutineRunner::IsRunning(h));

  r->log.clear();
  h = r->StartRoutine(r->Forever());
  // Stopped before a frame has passed, so the tick from the start is all that remains.
  r->StopRoutine(h);
  Frames(2);
  EXPECT_EQ(r->log.size(), 1u);

  auto* parent = World::CreateObject("P");
  auto* child = World::CreateObject("C", parent)->AddComponent<Runner>();
  child->StartRoutine(child->Forever());
  // Destroying the parent must also end the routine on its child. The count of 0 covers the
  // routines stopped earlier too.
  World::Destroy(parent);
  Frames(3);
  EXPECT_EQ(RoutineRunner::Count(), 0);

  LogCapture log;
  auto* inactive = Make();
  inactive->Owner()->SetActive(false);
  // Calling Forever just builds the routine, and StartRoutine sets it going. On an inactive object
  // it is refused, so not even the first tick is logged.
  EXPECT_FALSE(inactive->StartRoutine(inactive->Forever()));
  EXPECT_TRUE(inactive->log.empty());
}

TEST_F(RoutineTest, RealTimeIgnoresTimeScaleAndExceptionsAreLogged) {
  auto* r = Make();
  Time::SetTimeScale(0);
  r->StartRoutine(r->RealTime());
  // Scaled time stands still, but real time reaches 0.06 s and then 0.12 s, past the 0.1 s asked
  // for.
  Frames(2, 0.06f);
  EXPECT_EQ(r->log, std::vector<std::string>{"real"});

  LogCapture log;
  // The time scale is still 0 here, and NextFrame resumes all the same, since it counts frames and
  // not seconds.
  r->StartRoutine(r->Throws());
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "routine failed"));
}

TEST_F(RoutineTest, TimeIsCappedAndScaled) {
  // A step of 5 s is cut to a third of a second. The next one is below the cap, so 0.1 s at scale
  // 0.5 gives 0.05 s.
  World::Step(5.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 1.0f / 3.0f);
  Time::SetTimeScale(0.5f);
  World::Step(0.1f);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
  EXPECT_EQ(Time::FrameCount(), 2);
}

Task<int> WorkerSum(std::atomic<bool>* ranOnWorker) {
  // From here the body runs on another thread, which is why the flag it sets is atomic.
  co_await SwitchToWorker{};
  *ranOnWorker = !MainThread::IsMainThread();
  int s = 0;
  for (int i = 1; i <= 10; ++i) s += i;
  co_await SwitchToMainThread{};
  co_return s;
}

Task<int> Eager(std::vector<std::string>* log) {
  log->push_back("body");
  co_return 7;
}

Task<int> Chain(Task<int> inner) {
  const int v = co_await inner;
  co_return v * 2;
}

TEST_F(RoutineTest, TasksStartEagerlyAndReturnToTheMainThread) {
  // Marks the thread that WorkerSum's check compares against.
  MainThread::MarkMainThread();
  std::vector<std::string> log;
  auto t = Eager(&log);
  EXPECT_EQ(log, std::vector<std::string>{"body"});
  EXPECT_TRUE(t.IsDone());
  EXPECT_EQ(t.Result(), 7);
  auto doubled = Chain(t);
  EXPECT_TRUE(doubled.IsDone()) << "awaiting a finished task continues at once";
  EXPECT_EQ(doubled.Result(), 14);

  std::atomic<bool> onWorker{false};
  auto sum = WorkerSum(&onWorker);
  auto* r = Make();
  // The worker adds 1 to 10, which is 55, and Chain doubles it, so the routine logs "task:110".
  r->StartRoutine(r->AwaitTask(Chain(sum)));
  // Bounded by wall time, not by a count of short sleeps: a loaded machine may not run the worker
  // for a while.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       r->log.empty() && std::chrono::steady_clock::now() < until;) {
    // Frames must keep running while the worker is busy, because the routine that waits for the
    // task is resumed by them.
    World::Step(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(r->log, std::vector<std::string>{"task:110"});

  auto work = RunOnWorker([] { return std::string("done"); });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !work.IsDone() && std::chrono::steady_clock::now() < until;) {
    World::Step(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(work.Result(), "done");
}

}  // namespace
