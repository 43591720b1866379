/*
 * Checks that an Animator follows its controller's states, triggers and clip events, that
 * controllers load as resources, and that a ParticleEffect emits, stops and runs out. Time moves
 * only through World::Step, so the expected values follow from the sum of the steps taken. The
 * World is shared by the tests, so the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/animator.h"
#include "engine/anim/particle_effect.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// The walk clip lasts 0.5 s with its footstep at 0.25 s, so each full pass fires exactly one. The
// wave does not loop and leaves through exitTime 1 without a trigger.
const char* kPomu = R"({
  "type": "AnimatorController",
  "defaultState": "Pomu_A_Idle",
  "states": [
    {"name": "Pomu_A_Idle", "clip": {"length": 1, "loop": true,
      "tracks": [{"kind": "bob", "amplitude": 0.1, "cycles": 1}]}},
    {"name": "Pomu_A_Walk", "clip": {"length": 0.5, "loop": true,
      "tracks": [{"kind": "bob", "amplitude": 0.05, "cycles": 2}, {"kind": "turn", "from": [0, 0, -5], "to": [0, 0, 5]}],
      "events": [{"time": 0.25, "function": "Footstep", "argument": 1}]}},
    {"name": "Pomu_A_Wave", "clip": {"length": 1, "loop": false,
      "tracks": [{"kind": "scale", "from": 1, "to": 1.5}]}}
  ],
  "transitions": [
    {"from": "Pomu_A_Idle", "to": "Pomu_A_Walk", "trigger": "Walk"},
    {"from": "Pomu_A_Walk", "to": "Pomu_A_Idle", "trigger": "Stop"},
    {"from": "Any", "to": "Pomu_A_Wave", "trigger": "Wave"},
    {"from": "Pomu_A_Wave", "to": "Pomu_A_Idle", "exitTime": 1}
  ]
})";

class Feet : public Behaviour {
 public:
  int steps = 0;
  void Footstep(int n) { steps += n; }
  // Footstep is described as a public member so that the clip event can reach it by name; steps is
  // left out and is read directly.
  BOOST_DESCRIBE_CLASS(Feet, (Behaviour), (Footstep), (), ())
};

}  // namespace

MB_REGISTER_TYPE(Feet, "EngineTest.Feet");
MB_METHOD_PARAMS(Feet, Footstep, "n");

namespace {

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    // Steps here go up to 2 s and the expected values count on their full length, so the limit
    // must stay above that.
    Time::SetMaximumDeltaTime(10);
  }
  void TearDown() override { World::Reset(); }
};

TEST_F(AnimTest, TriggersMoveBetweenStatesAndClipsMoveTheObject) {
  auto* o = World::CreateObject("Pomu");
  o->GetTransform()->SetLocalPosition({1, 0, 0});
  auto* feet = o->AddComponent<Feet>();
  auto* anim = o->AddComponent<Animator>();
  anim->runtimeAnimatorController = AnimatorController::FromJson(kPomu);
  EXPECT_EQ(anim->GetCurrentStateName(0), "Pomu_A_Idle");

  World::Step(0.25f);  // a quarter of the idle bob: the top of the swing
  EXPECT_NEAR(o->GetTransform()->LocalPosition().y, 0.1f, 1e-5);
  // Code moving the object meanwhile is kept: the clip adds to the pose.
  o->GetTransform()->SetLocalPosition(o->GetTransform()->LocalPosition() + Vec3(2, 0, 0));
  // Half a cycle in, the bob is back at 0, and x is the 1 set at first plus the 2 added between
  // the steps.
  World::Step(0.25f);
  EXPECT_NEAR(o->GetTransform()->LocalPosition().x, 3, 1e-5);
  EXPECT_NEAR(o->GetTransform()->LocalPosition().y, 0, 1e-5);

  anim->SetTrigger("Walk");
  anim->SetTrigger("Stop");  // no transition from idle uses it yet: it waits
  // The step counts in the walk clip from its start, so it passes 0.25 s. Stop is already set, yet
  // the state is still the walk afterwards: the step does not go on through a second transition.
  World::Step(0.3f);
  EXPECT_TRUE(anim->IsInState("Pomu_A_Walk"));
  EXPECT_EQ(feet->steps, 1);  // the footstep event at 0.25 s
  World::Step(0.01f);         // the waiting Stop trigger fires now
  EXPECT_TRUE(anim->IsInState("Pomu_A_Idle"));
  anim->SetTrigger("Walk");
  anim->ResetTrigger("Walk");
  World::Step(0.1f);
  EXPECT_TRUE(anim->IsInState("Pomu_A_Idle"));

  anim->SetTrigger("Walk");
  World::Step(0.01f);
  // The clip clock runs from 0.01 to 1.01 s and passes the event at 0.25 and 0.75 s.
  World::Step(1.0f);  // two passes of the walk clip: two more footsteps
  EXPECT_EQ(feet->steps, 3);

  anim->SetTrigger("Wave");  // from any state
  World::Step(0.5f);
  EXPECT_TRUE(anim->IsInState("Pomu_A_Wave"));
  // Halfway through the clip: 1 + 0.5 * (1.5 - 1) = 1.25.
  EXPECT_NEAR(o->GetTransform()->LocalScale().x, 1.25f, 1e-5);
  World::Step(0.6f);  // the clip ended: back to idle, the scale restored
  World::Step(0.01f);
  EXPECT_TRUE(anim->IsInState("Pomu_A_Idle"));
  EXPECT_NEAR(o->GetTransform()->LocalScale().x, 1, 1e-5);
}

TEST_F(AnimTest, ControllersLoadAsResourcesAndBadOnesAreErrors) {
  const fs::path root = fs::temp_directory_path() / ("mb_anim_" + std::to_string(::getpid()));
  fs::create_directories(root / "Resources/Anim");
  std::ofstream(root / "Resources/Anim/Pomu.json") << kPomu;
  // Valid JSON, so this one must be refused for its content and not for its syntax.
  std::ofstream(root / "Resources/Anim/Broken.json") << R"({"type": "AnimatorController", "states": [{"name": "A"}],
      "transitions": [{"from": "A", "to": "Nowhere", "trigger": "Go"}]})";
  std::ofstream(root / "Resources/Anim/Truncated.json") << R"({"type": "AnimatorController", "states": [)";
  Paths::SetAssetRoot(root);
  auto pomu = Resources::Load<AnimatorController>("Anim/Pomu");
  ASSERT_TRUE(pomu);
  EXPECT_EQ(pomu->states.size(), 3u);
  LogCapture log;
  EXPECT_FALSE(Resources::Load<AnimatorController>("Anim/Broken"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown state 'Nowhere'"));
  EXPECT_FALSE(Resources::Load<AnimatorController>("Anim/Truncated"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid JSON"));
  Paths::Reset();
  fs::remove_all(root);
}

TEST_F(AnimTest, ParticlesPlayStopAndDie) {
  auto* o = World::CreateObject("sparkle");
  auto* fx = o->AddComponent<ParticleEffect>();
  EXPECT_TRUE(fx->IsPlaying());  // plays on awake by default
  fx->Stop(true);
  fx->emissionRate = 100;
  fx->duration = 0.5f;
  fx->startLifetime = 0.3f;
  fx->burst = 5;
  EXPECT_FALSE(fx->IsPlaying());
  fx->Play();
  // The burst is there as soon as Play returns, before any step.
  EXPECT_EQ(fx->Particles().size(), 5u);
  // 100 per second for 0.1 s adds 10 to the burst of 5, and none has reached its lifetime of 0.3
  // s.
  World::Step(0.1f);
  EXPECT_TRUE(fx->IsEmitting());
  EXPECT_EQ(fx->Particles().size(), 15u);
  int drawn = 0;
  ParticleEffect::ForEachVisible([&](const ParticleEffect&, const Particle&) { ++drawn; });
  EXPECT_EQ(drawn, 15);
  World::Step(0.5f);  // emission time is over
  EXPECT_FALSE(fx->IsEmitting());
  EXPECT_TRUE(fx->IsPlaying());  // the last particles still live
  // At 1.0 s even a particle born at 0.5 s is past its end at 0.8 s.
  World::Step(0.4f);
  EXPECT_FALSE(fx->IsPlaying());

  fx->loop = true;
  fx->Play();
  // Four times the duration, so only looping can keep the emission going.
  World::Step(2);
  EXPECT_TRUE(fx->IsEmitting());
  fx->Stop(true);
  EXPECT_FALSE(fx->IsPlaying());
}

}  // namespace
