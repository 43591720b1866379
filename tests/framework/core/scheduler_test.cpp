/*
 * Describes how the scheduler orders, times and drops its events, mostly by running single passes
 * with a chosen frame time and looking at the recorded calls. A pass first removes events that
 * were paused or cancelled since the last one, then visits the active list from the newest
 * activation to the oldest, and runs the updatables last, newest first too. Callbacks may
 * schedule, cancel, throw or start another pass, and the tests fix what the pass in progress does
 * then. The last part covers timer helpers and coroutines that wait for the main thread or for a
 * delay.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "fixture.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_event_timer.h"
#include "framework/core/k_main_thread.h"
#include "framework/core/k_scheduler.h"
#include "framework/core/k_timer_helpers.h"

using namespace Kavo;

namespace {
class SchedulerTest : public FrameworkTest {
 protected:
  // The base has to run first: it resets the world, and a scheduler fetched before that would be
  // lost with it.
  void SetUp() override {
    FrameworkTest::SetUp();
    s = KScheduler::Instance();
  }
  // One pass with an explicit frame time, as the engine's Update phase runs it.
  void Pass(float dt) { s->Advance(dt); }
  KScheduler* s = nullptr;
  std::vector<std::string> calls;
};
}  // namespace

TEST_F(SchedulerTest, InstanceIsOnePersistentObject) {
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, KScheduler::Instance());
  EXPECT_EQ(s->Owner()->Name(), "KScheduler");
  EXPECT_TRUE(s->Owner()->GetScene()->IsPersistent());
}

TEST_F(SchedulerTest, DueEventsFireMostRecentlyActivatedFirstThenUpdatables) {
  s->AddUpdatable(KHandler<>([&] { calls.push_back("u1"); }));
  s->AddUpdatable(KHandler<>([&] { calls.push_back("u2"); }));
  s->Schedule(0.1f, [&] { calls.push_back("A"); });
  s->Schedule(0.1f, [&] { calls.push_back("B"); });
  // Extra arguments are kept with the event and passed to the callback when it fires, giving "Z3".
  s->Schedule(0.0f, [&](int n, std::string t) { calls.push_back(t + std::to_string(n)); }, 3, std::string("Z"));
  Pass(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Z3", "B", "A", "u2", "u1"}));
}

TEST_F(SchedulerTest, RepeatRunsSeveralPeriodsInALongFrameAndCarriesTheRest) {
  int n = 0;
  auto ev = s->Repeat(0.1f, [&] { ++n; });
  // 0.35 holds three periods of 0.1 and leaves 0.05, so another 0.05 completes the fourth.
  Pass(0.35f);
  EXPECT_EQ(n, 3);
  EXPECT_NEAR(ev->CurrentTime(), 0.05f, 1e-5f);
  Pass(0.05f);
  EXPECT_EQ(n, 4);

  // A callback that shrinks the period to zero ends the loop instead of hanging it.
  int m = 0;
  // Declared ahead of the call so that the callback can capture it by reference and reach the
  // event that is running it.
  KScheduler::EventPtr self;
  self = s->Repeat(0.1f, [&] {
    ++m;
    self->SetDuration(0);
  });
  Pass(1.0f);
  EXPECT_EQ(m, 1);
}

TEST_F(SchedulerTest, RepeatWithoutDelayCallsOnceAndWarns) {
  int n = 0;
  // No event exists after this, so the caller gets null and must not use the result unchecked.
  EXPECT_EQ(s->Repeat(0.0f, [&](int add) { n += add; }, 5), nullptr);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Warning, "[Warning] Repeat Delay is Zero. Function Call Just Once."));
}

TEST_F(SchedulerTest, PauseResumeKeepsOrUpdatesTheActivationOrder) {
  auto a = s->Schedule(0.1f, [&] { calls.push_back("A"); });
  auto b = s->Schedule(0.1f, [&] { calls.push_back("B"); });
  a->Pause();
  a->Resume();  // before the next pass: keeps its place
  Pass(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));

  calls.clear();
  a = s->Schedule(0.1f, [&] { calls.push_back("A"); });
  b = s->Schedule(0.1f, [&] { calls.push_back("B"); });
  a->Pause();
  // An empty pass is enough to take the paused event off the active list. Resuming then adds it at
  // the end, and since the newest fires first, A now comes before B.
  Pass(0.0f);
  a->Resume();  // after a pass: appended as the most recent
  Pass(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
}

TEST_F(SchedulerTest, EventPropertiesAndOperations) {
  auto ev = s->Schedule(2.0f, [] {});
  // The time is held to the duration, so 5 becomes 2.
  ev->SetTime(5.0f);
  EXPECT_FLOAT_EQ(ev->CurrentTime(), 2.0f);
  ev->SetTime(0.5f);
  EXPECT_FLOAT_EQ(ev->RemainingTime(), 1.5f);
  ev->Pause();
  // A paused event reports 0 remaining even though 1.5 of its 2 seconds have not run, so 0 does
  // not mean finished.
  EXPECT_FLOAT_EQ(ev->RemainingTime(), 0.0f);
  int fired = 0;
  auto f = s->Schedule(10.0f, [&] { ++fired; });
  f->Finish();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(f->IsPause());
  // At double speed a pass of 5 seconds covers the whole delay of 10.
  f->SetPlaySpeed(2.0f);
  f->Play();
  Pass(5.0f);
  EXPECT_EQ(fired, 2);
  f->Reset(1.0f);
  EXPECT_TRUE(f->IsPause());
  EXPECT_FLOAT_EQ(f->TimeScale(), 1.0f);
}

TEST_F(SchedulerTest, OneShotThatReplaysItselfStaysScheduled) {
  int n = 0;
  KScheduler::EventPtr ev;
  ev = s->Schedule(0.1f, [&] {
    // Play is called from within the event's own callback on runs one and two. The scheduler must
    // not stop the event after the callback returns, or n would remain 1.
    if (++n < 3) ev->Play();
  });
  for (int i = 0; i < 5; ++i) Pass(0.1f);
  EXPECT_EQ(n, 3);
}

TEST_F(SchedulerTest, CancelInsideACallbackStillLetsADueEventFireOnce) {
  KScheduler::EventPtr later;
  s->Schedule(0.1f, [&] { calls.push_back("later"); });  // activated first: visited last
  later = s->ActiveEvents().back();
  s->Schedule(0.1f, [&] {
    calls.push_back("canceller");
    // Cancel takes the pointer by reference and nulls it, yet the event still fires, because it is
    // due in the pass already under way.
    KScheduler::Cancel(later);
  });
  Pass(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"canceller", "later"}));
  EXPECT_EQ(later, nullptr);

  // A cancelled event that is not yet due never fires.
  calls.clear();
  auto ev = s->Schedule(0.5f, [&] { calls.push_back("x"); });
  KScheduler::Cancel(ev);
  Pass(1.0f);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(s->ActiveEvents().empty());
}

TEST_F(SchedulerTest, ZeroDelayFromInsideACallbackWaitsForTheNextPass) {
  s->Schedule(0.0f, [&] {
    calls.push_back("outer");
    // The inner event is due at once, but events added during a pass are not visited by it.
    // Otherwise a callback that reschedules itself with no delay would never let the pass end.
    s->Schedule(0.0f, [&] { calls.push_back("inner"); });
  });
  Pass(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer"}));
  Pass(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SchedulerTest, StoppedEngineTimeFiresOnlyZeroDelays) {
  Engine::World::Step(0.016f);  // the scheduler's Start runs
  // With a time scale of 0 the frame time is 0, which is enough for a zero delay but never moves
  // the other event towards its 0.01.
  Engine::Time::SetTimeScale(0);
  int zero = 0, positive = 0;
  s->Schedule(0.0f, [&] { ++zero; });
  s->Schedule(0.01f, [&] { ++positive; });
  for (int i = 0; i < 5; ++i) Engine::World::Step(0.1f);
  EXPECT_EQ(zero, 1);
  EXPECT_EQ(positive, 0);
  EXPECT_FLOAT_EQ(s->DeltaTime(), 0.0f);
}

TEST_F(SchedulerTest, AThrowingCallbackLeavesThePassAndTheNextOneGoesOn) {
  int ok = 0;
  s->Schedule(0.1f, [&] { ++ok; });
  // Activated last, so visited first: the exception leaves the pass before the other event has
  // been advanced. The second pass does not throw, so the failed one-shot is not run again.
  s->Schedule(0.1f, [] { throw std::runtime_error("boom"); });
  EXPECT_THROW(Pass(0.1f), std::runtime_error);
  EXPECT_EQ(ok, 0);  // not advanced in the interrupted pass
  Pass(0.1f);
  EXPECT_EQ(ok, 1);
}

TEST_F(SchedulerTest, EventsKeepTheirTimingInAndOutOfTheActiveList) {
  auto a = s->Repeat(1.0f, [&] { calls.push_back("A"); });
  auto b = s->Repeat(1.0f, [&] { calls.push_back("B"); });
  auto c = s->Repeat(1.0f, [&] { calls.push_back("C"); });
  Pass(0.25f);
  b->Pause();
  Pass(0.25f);  // b leaves the list at the start of this pass
  EXPECT_EQ(s->ActiveEvents().size(), 2u);
  EXPECT_FLOAT_EQ(b->CurrentTime(), 0.25f);
  EXPECT_FLOAT_EQ(a->CurrentTime(), 0.5f);
  b->SetPlaySpeed(2.0f);
  b->Resume();  // appended: the most recent
  // a and c go from 0.5 to 1.0 and fire. b was resumed last, so it comes first, followed by c and
  // a.
  Pass(0.5f);
  EXPECT_FLOAT_EQ(b->CurrentTime(), 0.25f);  // 0.25 + 2 x 0.5 - 1
  EXPECT_FLOAT_EQ(b->DeltaTime(), 1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"B", "C", "A"}));

  // Two removals in one pass leave the rest in order with their own timing.
  calls.clear();
  KScheduler::Cancel(a);
  c->Stop();
  // b runs at double speed from 0.25 to 1.25 and fires again. Cancel and Stop both take an event
  // off the list, but Stop leaves c usable, paused at time 0.
  Pass(0.5f);
  ASSERT_EQ(s->ActiveEvents().size(), 1u);
  EXPECT_EQ(s->ActiveEvents()[0], b);
  EXPECT_EQ(calls, (std::vector<std::string>{"B"}));
  EXPECT_FLOAT_EQ(c->CurrentTime(), 0.0f);
  EXPECT_TRUE(c->IsPause());
}

TEST_F(SchedulerTest, CallbacksThatScheduleManyEventsDoNotDisturbTheStepInProgress) {
  // Each call adds events, which may move the scheduler's storage under the running step.
  int n = 0, added = 0;
  auto ev = s->Repeat(0.1f, [&] {
    ++n;
    for (int i = 0; i < 64; ++i) s->Schedule(10.0f, [&] { ++added; });
  });
  Pass(0.35f);  // three periods in one frame
  EXPECT_EQ(n, 3);
  EXPECT_NEAR(ev->CurrentTime(), 0.05f, 1e-5f);
  Pass(0.05f);  // due exactly once
  EXPECT_EQ(n, 4);
  // The repeating event plus 64 for each of its four runs makes 257.
  EXPECT_EQ(s->ActiveEvents().size(), 1u + 4 * 64);
  EXPECT_EQ(added, 0);
}

TEST_F(SchedulerTest, APassRunFromACallbackLeavesTheListsAndTheFrameTimeToTheOuterPass) {
  auto first = s->Schedule(0.1f, [&] { calls.push_back("first"); });  // visited last
  auto second = s->Schedule(0.1f, [&] { calls.push_back("second"); });
  s->Schedule(0.1f, [&] {
    calls.push_back("nested");
    KScheduler::Cancel(first);
    KScheduler::Cancel(second);
    // The inner pass has a frame time of 0. If it cleaned up the list, the two cancelled events
    // would vanish before the outer pass reached them, and if it stored its own frame time,
    // DeltaTime would read 0 and not 0.1.
    s->Advance(0.0f);
  });
  Pass(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"nested", "second", "first"}));
  EXPECT_FLOAT_EQ(s->DeltaTime(), 0.1f);
  Pass(0.1f);
  EXPECT_TRUE(s->ActiveEvents().empty());
}

TEST_F(SchedulerTest, AHeldEventOutlivesItsScheduler) {
  auto ev = s->Repeat(1.0f, [] {});
  ev->SetPlaySpeed(0.5f);
  Pass(1.0f);
  // From here on the event is kept alive only by ev. Its time, 1.0 at half speed, must stay
  // readable, and Pause and Resume must work without touching the destroyed scheduler.
  Engine::World::Reset();  // the scheduler object goes
  EXPECT_FLOAT_EQ(ev->CurrentTime(), 0.5f);
  EXPECT_FLOAT_EQ(ev->TimeScale(), 0.5f);
  EXPECT_TRUE(ev->IsPlay());
  ev->Pause();
  ev->Resume();
  EXPECT_TRUE(ev->IsRepeat());
}

TEST_F(SchedulerTest, UpdatablesAreRemovedAtTheNextPass) {
  int n = 0;
  KHandler<> h([&] { ++n; });
  s->AddUpdatable(h);
  Pass(0.1f);
  // The same handler object identifies the entry. Removal comes before the updatables run, so the
  // next pass no longer calls it.
  s->CancelUpdatable(h);
  Pass(0.1f);
  Pass(0.1f);
  EXPECT_EQ(n, 1);
}

TEST(TimerHelperTest, TicksPastTheIntervalAndKeepsTheRemainder) {
  TimerHelper t(1.0f);
  // Reaching the interval exactly is not enough; it has to be passed. At 1.5 it ticks and keeps
  // 1.5 - 1 = 0.5.
  EXPECT_FALSE(t.Update(1.0f));
  EXPECT_TRUE(t.Update(0.5f));
  EXPECT_FLOAT_EQ(t.Time(), 0.5f);
  LerpHelper l;
  l.SetTarget(10, 20);
  EXPECT_FLOAT_EQ(l.Lerp(0.25f), 12.5f);
  EXPECT_FLOAT_EQ(l.Lerp(5.0f), 20.0f);
}

TEST_F(SchedulerTest, EventTimerRaisesItsEventOnItsOwnObject) {
  auto* o = Engine::World::CreateObject("Timer");
  auto* timer = o->AddComponent<KEventTimer>();
  EXPECT_TRUE(timer->IsPlay());
  int ends = 0;
  // The handler is tied to this object and this event name, so it hears only what is raised on o.
  KEventHandler::RegisterEvent(o, "OnEventTimerEnd", KHandler<>([&] { ++ends; }));
  Engine::World::Step(0.5f);
  Engine::World::Step(0.3f);
  Engine::World::Step(0.3f);
  Engine::World::Step(0.3f);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(timer->IsPlay());
  o->SetActive(false);
  o->SetActive(true);  // plays again from zero
  for (int i = 0; i < 4; ++i) Engine::World::Step(0.3f);
  EXPECT_EQ(ends, 2);
}

namespace {
// The coroutine writes through the reference after each wait, so the caller's variable has to
// outlive the task.
Engine::Task<int> AwaitOnMain(int& stage) {
  stage = 1;
  co_await KScheduler::Instance()->WaitMainThread();
  stage = 2;
  co_return 5;
}
Engine::Task<bool> AwaitFromWorker() {
  co_await Engine::SwitchToWorker{};
  co_await WaitForMainThread();
  co_return Engine::MainThread::IsMainThread();
}
Engine::Task<void> AwaitDelay(bool& done) {
  co_await KScheduler::Wait(0.5f);
  done = true;
}
}  // namespace

TEST_F(SchedulerTest, MainThreadWaitsContinueAtOnceOnTheMainThread) {
  EXPECT_EQ(WaitForMainThread().Delay, 0.0f);
  int stage = 0;
  auto t = AwaitOnMain(stage);
  EXPECT_EQ(stage, 2);  // continued inside the call
  EXPECT_TRUE(t.IsDone());
  EXPECT_EQ(t.Result(), 5);
}

TEST_F(SchedulerTest, MainThreadWaitFromAWorkerResumesOnTheMainThread) {
  // Marks the thread running the test as the main one, which is what the worker's wait needs to
  // come back to.
  Engine::MainThread::MarkMainThread();
  auto t = AwaitFromWorker();
  // The worker runs in real time, so the loop keeps stepping the world, which lets waiting work
  // continue here, and gives up after ten seconds so that a lost wake-up fails the test and does
  // not hang it.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !t.IsDone() && std::chrono::steady_clock::now() < until;) {
    Engine::World::Step(0.016f);
    if (!t.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(t.IsDone());
  EXPECT_TRUE(t.Result());
}

TEST_F(SchedulerTest, DelayedWaitFollowsScaledTime) {
  Engine::World::Step(0.016f);
  bool done = false;
  auto t = AwaitDelay(done);
  // The five stopped steps add nothing to the delay. After that 0.3 is still short of 0.5, and 0.6
  // is past it.
  Engine::Time::SetTimeScale(0);
  for (int i = 0; i < 5; ++i) Engine::World::Step(0.3f);
  EXPECT_FALSE(done);
  Engine::Time::SetTimeScale(1);
  Engine::World::Step(0.3f);
  EXPECT_FALSE(done);
  Engine::World::Step(0.3f);
  EXPECT_TRUE(done);
}
