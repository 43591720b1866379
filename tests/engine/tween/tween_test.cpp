/*
 * Drives tweens and sequences with fixed frame times and compares the animated values, callbacks
 * and waiters with numbers worked out by hand. A tween reads its start through a getter or a
 * transform, and World::Step then advances it and writes the new value back. Tests that run a
 * table of cases against the world reset it before each row, so that a tween left over from one
 * row cannot act in the next. Many tests step on past the end, because a callback that fires twice
 * would show only there.
 */
#include <gtest/gtest.h>

#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween.h"

using namespace Engine;

namespace {

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { World::Reset(); }
  // Frames here are longer than the engine's cap on one frame's time; lift it.
  static void Fresh() {
    World::Reset();
    // The longest single step in these tests is 1.5 s; a capped step would move the tweens less
    // than the expected values assume.
    Time::SetMaximumDeltaTime(10);
  }
  static void Steps(int n, float dt) {
    for (int i = 0; i < n; ++i) World::Step(dt);
  }
};

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
  // Takes InOutBounce as the last ease, so one added after it in the enum would not be covered
  // here.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const Ease e = static_cast<Ease>(i);
    EXPECT_NEAR(EaseEvaluate(e, 0), 0, 1e-5) << EaseName(e);
    EXPECT_NEAR(EaseEvaluate(e, 1), 1, 1e-5) << EaseName(e);
  }
}

// The values follow from the usual formulas. OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and
// InOutQuad there is 2 * 0.25 * 0.25 = 0.125. An Out ease mirrors its In ease: InBounce at 0.5 is
// 1 - 0.765625 = 0.234375. Back eases leave the 0 to 1 range on purpose.
TEST(EaseTest, ValuesAtChosenTimes) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},       {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::OutQuad, 0.25f, 0.4375f},  {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},    {Ease::OutCubic, 0.5f, 0.875f},    {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.75f, 0.9375f}, {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBounce, 0.5f, 0.234375f}, {Ease::InOutBounce, 0.5f, 0.5f},
      {Ease::InOutSine, 0.5f, 0.5f},
  };
  for (const auto& c : cases) EXPECT_NEAR(EaseEvaluate(c.ease, c.t), c.expected, 1e-4) << EaseName(c.ease) << " " << c.t;
}

TEST(EaseTest, ElasticOvershootsAndSettles) {
  float highest = 0;
  // Samples only the inside of the range, since both ends are covered by the test of all eases.
  for (int i = 1; i < 100; ++i) highest = std::max(highest, EaseEvaluate(Ease::OutElastic, i / 100.0f));
  EXPECT_GT(highest, 1.05f);
  EXPECT_NEAR(EaseEvaluate(Ease::OutElastic, 0.99f), 1, 0.02);
}

TEST_F(TweenTest, FloatTweenFollowsEaseDelayAndTimeScale) {
  struct Case {
    const char* name;
    Ease ease;
    float delay;
    bool unscaled;
    float timeScale;
    std::vector<float> expectedPerQuarterSecond;
  } cases[] = {
      {"default is out-quad", kDefaultEase, 0, false, 1, {4.375f, 7.5f, 9.375f, 10}},
      {"linear", Ease::Linear, 0, false, 1, {2.5f, 5, 7.5f, 10}},
      {"delay holds the start", Ease::Linear, 0.5f, false, 1, {0, 0, 2.5f, 5}},
      {"time scale slows scaled tweens", Ease::Linear, 0, false, 0.5f, {1.25f, 2.5f, 3.75f, 5}},
      {"unscaled tweens ignore the scale", Ease::Linear, 0, true, 0.5f, {2.5f, 5, 7.5f, 10}},
  };
  for (const auto& c : cases) {
    Fresh();
    Time::SetTimeScale(c.timeScale);
    float x = 0;
    Tween::To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f)
        .SetEase(c.ease)
        .SetDelay(c.delay)
        .SetUpdate(c.unscaled);
    for (float expected : c.expectedPerQuarterSecond) {
      World::Step(0.25f);
      EXPECT_NEAR(x, expected, 1e-4) << c.name << " at frame " << Time::FrameCount();
    }
  }
  // The last rows leave the scale at 0.5, which later tests must not inherit.
  Time::SetTimeScale(1);
}

// At exactly 1 s the first loop shows its end value, 10, for all three types; only the second loop
// tells them apart. Restart goes from 0 to 10 again, Yoyo goes back to 0, and Incremental carries
// on from 10 to 20.
TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
  struct Case {
    LoopType type;
    std::vector<float> expected;  // at 0.5 s steps over two loops of 1 s
    int stepCompletes;
  } cases[] = {
      {LoopType::Restart, {5, 10, 5, 10}, 2},
      {LoopType::Yoyo, {5, 10, 5, 0}, 2},
      {LoopType::Incremental, {5, 10, 15, 20}, 2},
  };
  for (const auto& c : cases) {
    Fresh();
    float x = 0;
    int steps = 0, completes = 0;
    Tween t = Tween::To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f)
                  .SetEase(Ease::Linear)
                  .SetLoops(2, c.type)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completes; });
    for (size_t i = 0; i < c.expected.size(); ++i) {
      World::Step(0.5f);
      EXPECT_NEAR(x, c.expected[i], 1e-4) << static_cast<int>(c.type) << " step " << i;
    }
    // Another 1.5 s after the last loop: neither callback may fire again.
    Steps(3, 0.5f);
    EXPECT_EQ(steps, c.stepCompletes);
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(t.IsDone());
  }
}

TEST_F(TweenTest, SequenceAppendJoinIntervalAndCallbacks) {
  auto* o = World::CreateObject("box");
  Transform* tr = o->GetTransform();
  std::vector<std::string> events;
  float alpha = 1;
  Sequence s = Tween::NewSequence();
  s.Append(DOLocalMoveX(tr, 2, 1).SetEase(Ease::Linear))
      .Join(Tween::To([&] { return alpha; }, [&](float v) { alpha = v; }, 0.0f, 0.5f).SetEase(Ease::Linear))
      .AppendCallback([&] { events.push_back("middle"); })
      .Append(DOLocalMoveY(tr, 4, 1).SetEase(Ease::Linear))
      .AppendInterval(0.5f)
      .OnComplete([&] { events.push_back("done"); });
  // The joined fade runs beside the first move and is shorter, so that stage lasts 1 s. The second
  // move adds 1 s and the interval 0.5 s; the callback takes no time.
  EXPECT_FLOAT_EQ(s.Duration(), 2.5f);

  struct Expect {
    float x, y, alpha;
    size_t events;
  } frames[] = {
      {0.5f, 0, 0.5f, 0},  // 0.25 s: both first tweens run together
      {1, 0, 0, 0},        // 0.5 s: the joined fade is over
      {2, 0, 0, 1},        // 1.0 s: the callback between the moves fired
      {2, 2, 0, 1},        // 1.5 s: the appended move starts from where the first ended
      {2, 4, 0, 1},        // 2.0 s
      {2, 4, 0, 2},        // 2.5 s: the interval is over, complete
  };
  // The first two steps are shorter so as to catch the joined fade at its middle and at its end.
  const float dts[] = {0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f};
  for (size_t i = 0; i < std::size(frames); ++i) {
    World::Step(dts[i]);
    EXPECT_NEAR(tr->LocalPosition().x, frames[i].x, 1e-4) << i;
    EXPECT_NEAR(tr->LocalPosition().y, frames[i].y, 1e-4) << i;
    EXPECT_NEAR(alpha, frames[i].alpha, 1e-4) << i;
    EXPECT_EQ(events.size(), frames[i].events) << i;
  }
  Steps(3, 0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"middle", "done"}));
  EXPECT_TRUE(s.IsDone());
}

// The callback sits at the end of the loop, so it fires once per finished loop. After 1.5 s one
// loop is over and the second is half way; a further 2 s passes the total of 3 s, which leaves
// three calls and x at its end value.
TEST_F(TweenTest, SequenceLoopsRewindChildrenAndRepeatCallbacks) {
  float x = 0;
  int calls = 0;
  Sequence s = Tween::NewSequence();
  s.Append(Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetEase(Ease::Linear))
      .AppendCallback([&] { ++calls; })
      .SetLoops(3, LoopType::Restart);
  World::Step(1.5f);  // into the second loop: the child restarts from its start value
  EXPECT_NEAR(x, 0.5f, 1e-4);
  EXPECT_EQ(calls, 1);
  Steps(4, 0.5f);
  EXPECT_NEAR(x, 1, 1e-4);
  EXPECT_EQ(calls, 3);
}

TEST_F(TweenTest, PunchAndShakeEndWhereTheyStarted) {
  auto* o = World::CreateObject("box");
  Transform* tr = o->GetTransform();
  tr->SetLocalPosition({1, 2, 3});
  tr->SetLocalEulerAngles({0, 30, 0});
  const Quat startRot = tr->LocalRotation();
  DOPunchPosition(tr, {0, 1, 0}, 0.5f, 10, 1);
  DOPunchRotation(tr, {0, 0, 20}, 0.5f);
  DOPunchScale(tr, {0.5f, 0.5f, 0.5f}, 0.5f, 6, 0.5f);
  // On the way the value swings along the punch only: x and z stay where they were.
  float maxDy = 0, maxDs = 0, maxOff = 0;
  // 25 steps of 0.02 s cover the punch time of 0.5 s. The two longer steps afterwards make sure
  // the end is passed even if the summed frame times round to slightly less.
  for (int i = 0; i < 25; ++i) {
    World::Step(0.02f);
    maxDy = std::max(maxDy, std::abs(tr->LocalPosition().y - 2));
    maxDs = std::max(maxDs, std::abs(tr->LocalScale().x - 1));
    maxOff = std::max({maxOff, std::abs(tr->LocalPosition().x - 1), std::abs(tr->LocalPosition().z - 3)});
  }
  Steps(2, 0.1f);
  EXPECT_GT(maxDy, 0.5f);
  EXPECT_GT(maxDs, 0.2f);
  // Compared exactly: an axis without punch must not pick up even a rounding error.
  EXPECT_EQ(maxOff, 0.0f);
  EXPECT_EQ(tr->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(tr->LocalScale(), Vec3(1));
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 when
  // the box is back at its start.
  EXPECT_NEAR(std::abs(glm::dot(tr->LocalRotation(), startRot)), 1, 1e-6);

  Vec3 maxShake(0);
  DOShakePosition(tr, 0.4f, Vec3(1, 1, 0), 20);
  for (int i = 0; i < 20; ++i) {
    World::Step(0.02f);
    // Keeps the largest offset of each axis separately, so that z can be checked on its own.
    maxShake = glm::max(maxShake, glm::abs(tr->LocalPosition() - Vec3(1, 2, 3)));
  }
  Steps(2, 0.1f);
  EXPECT_GT(maxShake.x + maxShake.y, 0.3f);
  EXPECT_LE(maxShake.x, 1.0f);
  EXPECT_EQ(maxShake.z, 0.0f);  // no strength on z
  EXPECT_EQ(tr->LocalPosition(), Vec3(1, 2, 3));
}

// Each row ends the tween in another way, some of them twice. Completing also ends in the kill
// callback, even where Kill is never called, while a plain Kill fires no completion.
TEST_F(TweenTest, CompletionFiresOnceWhateverEndsTheTween) {
  struct Case {
    const char* name;
    std::function<void(Tween&)> end;
    int completes;
    int kills;
  } cases[] = {
      {"runs out, then completed and killed again", [](Tween& t) { Steps(5, 0.5f); t.Complete(); t.Kill(true); }, 1, 1},
      {"completed early, then runs on", [](Tween& t) { t.Complete(); Steps(5, 0.5f); }, 1, 1},
      {"killed with completion twice", [](Tween& t) { t.Kill(true); t.Kill(true); }, 1, 1},
      {"killed without completion", [](Tween& t) { World::Step(0.5f); t.Kill(); Steps(5, 0.5f); }, 0, 1},
  };
  for (auto& c : cases) {
    Fresh();
    float x = 0;
    int completes = 0, kills = 0;
    Tween t = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f)
                  .OnComplete([&] { ++completes; })
                  .OnKill([&] { ++kills; });
    c.end(t);
    EXPECT_EQ(completes, c.completes) << c.name;
    EXPECT_EQ(kills, c.kills) << c.name;
    EXPECT_TRUE(t.IsDone()) << c.name;
    // The row killed without completion stops part way, so it has no end value to compare.
    if (c.completes) {
      EXPECT_FLOAT_EQ(x, 1) << c.name;
    }
  }
}

// The target goes away a quarter of the way through both animations. The tween then counts as done
// but not as complete, which is how a caller can tell that it was cut short. The further 2 s give
// the sequence time to end, after which no tween may remain active.
TEST_F(TweenTest, DestroyedTargetStopsTheTweenQuietly) {
  auto* o = World::CreateObject("box");
  int completes = 0;
  Tween t = DOMove(o->GetTransform(), {5, 0, 0}, 1).OnComplete([&] { ++completes; });
  Sequence s = Tween::NewSequence();
  s.Append(DOScale(o->GetTransform(), 2, 1)).OnComplete([&] { ++completes; });
  World::Step(0.25f);
  World::Destroy(o);
  Steps(8, 0.25f);
  EXPECT_TRUE(t.IsDone());
  EXPECT_FALSE(t.IsComplete());
  // The sequence outlives its child's target and still ends; only its own callback fires.
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, RotateTakesTheShortWayUnlessToldOtherwise) {
  auto* o = World::CreateObject("box");
  Transform* tr = o->GetTransform();
  tr->SetEulerAngles({0, 350, 0});
  DORotate(tr, {0, 10, 0}, 1).SetEase(Ease::Linear);
  World::Step(0.5f);
  const float y = tr->EulerAngles().y;
  // From 350 to 10 degrees the short way is 20 degrees through zero, so half way is 0. Rounding
  // can show that as just under 360, hence the two accepted ranges; the long way would be at 180.
  EXPECT_TRUE(y < 0.01f || y > 359.99f) << y;

  Fresh();
  o = World::CreateObject("box");
  tr = o->GetTransform();
  DOLocalRotate(tr, {0, 720, 0}, 1, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  // 720 degrees in 1 s makes 90 after 0.125 s. At 0.625 s it is 450, which reads as 90 again.
  World::Step(0.125f);
  EXPECT_NEAR(tr->LocalEulerAngles().y, 90, 1e-3);
  World::Step(0.5f);
  EXPECT_NEAR(tr->LocalEulerAngles().y, 90, 1e-3);  // 450 degrees: more than a full turn
}

// Sets its flag only after the await, so the flag tells whether the routine has been resumed.
class Waiter : public Behaviour {
 public:
  bool finished = false;
  Routine Run(Tween t) {
    co_await t;
    finished = true;
  }
};

// The flag is written through a plain pointer after the wait, so the caller's variable must
// outlive the task.
Task<int> AwaitInTask(Tween t, bool* finished) {
  co_await t;
  *finished = true;
  co_return 7;
}

TEST_F(TweenTest, RoutinesAndTasksAwaitTweens) {
  auto* o = World::CreateObject("runner");
  auto* w = o->AddComponent<Waiter>();
  float x = 0;
  Tween t = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
  w->StartRoutine(w->Run(t));
  bool taskFinished = false;
  Task<int> task = AwaitInTask(Tween::Delay(0.5f), &taskFinished);
  // The times are chosen to separate the two waiters. At 0.25 s neither is through, at 0.55 s the
  // task's 0.5 s delay is over but the routine's 1 s tween is not, and at 1.3 s both are.
  World::Step(0.25f);
  EXPECT_FALSE(task.IsDone());
  World::Step(0.3f);
  EXPECT_TRUE(taskFinished);
  EXPECT_EQ(task.Result(), 7);
  EXPECT_FALSE(w->finished);
  Steps(3, 0.25f);
  EXPECT_TRUE(w->finished);

  // A killed tween releases its waiters too.
  bool killedFinished = false;
  // A loop count of -1 repeats without end. The 2.5 s stepped below pass two loop ends, which
  // shows that the end of a loop does not release a waiter.
  Tween forever = Tween::Delay(1).SetLoops(-1);
  Task<int> t2 = AwaitInTask(forever, &killedFinished);
  Steps(5, 0.5f);
  EXPECT_FALSE(killedFinished);
  forever.Kill();
  // No frame passes between the kill and this check, so the waiter is resumed inside Kill itself.
  EXPECT_TRUE(killedFinished);
}

TEST_F(TweenTest, KillByTargetAndTweensStartedFromCallbacks) {
  auto* o = World::CreateObject("box");
  Transform* tr = o->GetTransform();
  DOMove(tr, {1, 0, 0}, 1);
  DOScale(tr, 3, 1);
  EXPECT_TRUE(Tweens::IsTweening(tr));
  // Returns how many tweens it ended. With true they jump to their end values first, which the
  // position and scale below confirm.
  EXPECT_EQ(DOKill(tr, true), 2);
  EXPECT_EQ(tr->Position(), Vec3(1, 0, 0));
  EXPECT_EQ(tr->LocalScale(), Vec3(3));

  // A tween started from a completion callback runs from the next frame on.
  float x = 0;
  // The new tween is created inside the step that ends the delay and gets none of that step's
  // time, so x is still 0. The next 0.25 s is half of its 0.5 s. No handle to either tween is
  // kept; they run on without one.
  Tween::Delay(0.5f).OnComplete(
      [&] { Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.5f).SetEase(Ease::Linear); });
  World::Step(0.5f);
  EXPECT_EQ(x, 0);
  World::Step(0.25f);
  EXPECT_NEAR(x, 0.5f, 1e-5);
}

}  // namespace
