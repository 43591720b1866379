/*
 * Exercises components attached to world objects: identity, movement, rotation, parenting, delayed
 * calls and the find-or-create singleton. Objects are made through the engine's world and not
 * deleted by the tests, since the fixture's world reset clears them. That same reset, run before
 * each test, is what lets exact ids and singleton counts be expected. Positions and angles are
 * compared with small tolerances because they come out of float and quaternion arithmetic.
 */
#include "engine/core/world.h"
#include "fixture.h"
#include "framework/core/k_engine_base.h"
#include "framework/core/k_object.h"
#include "framework/core/k_singleton.h"

using namespace Kavo;
using Engine::Vec3;

namespace Kavo {
class MbWindow_QuizPlay : public KObject {};
class KPlainProbe : public KSingleton<KPlainProbe> {};
class KWindowManagerProbe : public KSingleton<KWindowManagerProbe> {
 public:
  int awakeCalls = 0;

 protected:
  // Looking itself up while still being created is the risky moment: if the instance could not be
  // found yet, the lookup would create another one. The test expects awakeCalls to stay at 1.
  void Awake() override {
    ++awakeCalls;
    Instance();  // a lookup from Awake finds this one instead of making another
  }
};
}  // namespace Kavo

namespace {
class ObjectTest : public FrameworkTest {
 protected:
  KObject* Make(const char* name = "O") { return Engine::World::CreateObject(name)->AddComponent<KObject>(); }
};
}  // namespace

TEST_F(ObjectTest, IdsStartAt1001AndLogTagIsTheSimpleClassName) {
  EXPECT_EQ(Make()->Guid(), 1001);
  EXPECT_EQ(Make()->Guid(), 1002);
  auto* w = Engine::World::CreateObject("W")->AddComponent<MbWindow_QuizPlay>();
  EXPECT_EQ(w->LogTag(), "MbWindow_QuizPlay");
  w->SetLogTag("Custom");
  EXPECT_EQ(w->LogTag(), "Custom");
  EXPECT_EQ(w->EntityGuid(), w->Guid());
}

TEST_F(ObjectTest, MoveTowardsArrivalCases) {
  struct Case {
    Vec3 from, target;
    float movement, checkDist;
    bool xz;
    bool arrived;
    Vec3 end;
  };
  // The XZ variant ignores height only when it decides on arrival; the step itself runs along the
  // full 3D direction. In the last case the distance is sqrt(9 + 81 + 16) = sqrt(106), so a step
  // of 1 ends at the target divided by that. In the case before it the horizontal distance is 0,
  // so the object lands 50 units up although the step is 1.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 5.0f, 0.0f, false, true, {1, 0, 0}},      // overshoot lands on the target
      {{1, 0, 0}, {1, 0, 0}, 1.0f, 0.1f, false, true, {1, 0, 0}},      // already there
      {{0, 0, 0}, {10, 0, 0}, 1.0f, 0.1f, false, false, {1, 0, 0}},    // one step on the way
      {{0, 0, 0}, {0, 50, 0}, 1.0f, 0.01f, true, true, {0, 50, 0}},    // straight above: arrived in XZ
      {{0, 0, 0}, {3, 9, 4}, 1.0f, 0.01f, true, false, Vec3(3, 9, 4) / std::sqrt(106.0f)},
  };
  for (const auto& c : cases) {
    auto* k = Make();
    k->SetLocalPosition(c.from);
    const bool arrived = c.xz ? k->MoveTowardsXZ(c.target, c.movement, false, c.checkDist)
                              : k->MoveTowards(c.target, c.movement, false, c.checkDist);
    EXPECT_EQ(arrived, c.arrived);
    EXPECT_NEAR(glm::length(k->LocalPosition() - c.end), 0.0f, 1e-4f);
  }
}

TEST_F(ObjectTest, TurningAndAngles) {
  auto* k = Make();
  k->SetRotationY(30);
  const auto before = k->Rotation();
  k->LookAt(k->Position(), false, 1);  // same position: unchanged
  // The dot product of two unit quaternions is 1 when they are the same rotation.
  EXPECT_NEAR(glm::dot(before, k->Rotation()), 1.0f, 1e-6f);
  k->SetRotation(Engine::Quat(1, 0, 0, 0));
  // Angles are signed around the vertical axis and start from +Z: +X is 90 degrees, -X is -90.
  EXPECT_NEAR(k->GetAngleFromForward(Vec3(1, 0, 0)), 90.0f, 1e-4f);
  EXPECT_NEAR(k->GetAngleFromForward(Vec3(-1, 0, 0)), -90.0f, 1e-4f);
  k->LookAt(Vec3(0, 0, -5), false, 1);
  EXPECT_NEAR(k->RotationY(), 180.0f, 1e-3f);
  // Reading the angle back gives it within one turn: 450 - 360 = 90.
  k->SetLocalRotationY(450);
  EXPECT_NEAR(k->LocalRotationY(), 90.0f, 1e-3f);
  k->SetForwardDirection(Vec3(1, 0, 0));
  EXPECT_NEAR(glm::length(k->ForwardDirection() - Vec3(1, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(ObjectTest, ResetTransformAndParenting) {
  auto* parent = Make("P");
  parent->SetPosition(Vec3(5, 0, 0));
  auto* child = Make("C");
  child->SetPosition(Vec3(1, 1, 1));
  child->GetTransform()->SetLocalScale(Vec3(2));
  child->SetParent(parent->Owner());
  EXPECT_NEAR(glm::length(child->Position() - Vec3(1, 1, 1)), 0.0f, 1e-5f);  // world placement kept
  EXPECT_EQ(child->ParentTransform(), parent->GetTransform());
  // Reset clears the local placement, not the world one, so the child lands on its parent at (5,
  // 0, 0). The flag decides whether the scale goes back to 1 too.
  child->ResetTransform(false);
  EXPECT_NEAR(glm::length(child->Position() - Vec3(5, 0, 0)), 0.0f, 1e-5f);
  EXPECT_EQ(child->GetTransform()->LocalScale(), Vec3(2));
  child->ResetTransform(true);
  EXPECT_EQ(child->GetTransform()->LocalScale(), Vec3(1));
}

TEST_F(ObjectTest, DelayRunStopsWithItsObject) {
  auto* a = Make("A");
  auto* b = Make("B");
  int calls = 0;
  a->DelayRun(0.5f, [&] { ++calls; });
  b->DelayRun(0.5f, [&] { calls += 10; });
  // Four steps of 0.2 pass the 0.5 delay for both objects, but the inactive one must not run its
  // call; if it did, the total would be 11.
  b->Owner()->SetActive(false);
  for (int i = 0; i < 4; ++i) Engine::World::Step(0.2f);
  EXPECT_EQ(calls, 1);
}

TEST_F(ObjectTest, SingletonFindsOrCreatesOnePersistentInstance) {
  auto* first = KWindowManagerProbe::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner()->Name(), "Kavo.KWindowManagerProbe");
  EXPECT_TRUE(first->Owner()->GetScene()->IsPersistent());
  EXPECT_EQ(KWindowManagerProbe::Instance(), first);
  EXPECT_EQ(first->awakeCalls, 1);
  EXPECT_EQ(Engine::World::FindObjectsOfType<KWindowManagerProbe>().size(), 1u);

  // Two loaded instances: the first is used and the error is logged.
  auto* x = Engine::World::CreateObject("X")->AddComponent<KPlainProbe>();
  Engine::World::CreateObject("Y")->AddComponent<KPlainProbe>();
  EXPECT_EQ(KPlainProbe::Instance(), x);
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "There is more than one KPlainProbe in the scene."));

  // After quitting, lookups answer none without creating anything; the reset clears that.
  Engine::World::Quit();
  // Destroying the instance found earlier makes sure the next lookup cannot simply answer with it.
  Engine::World::DestroyImmediate(x->Owner());
  EXPECT_EQ(KPlainProbe::Instance(), nullptr);
  Engine::World::Reset();
  EXPECT_NE(KPlainProbe::Instance(), nullptr);
}

TEST_F(ObjectTest, EngineSettings) {
  EXPECT_EQ(KEngineBase::TempDataPath, "Assets/Zandle/Data");
  KEngineBase::ContentServerUrl = "https://content.school.test";
  EXPECT_EQ(KEngineBase::ContentServerApiUrl(), "https://content.school.test/api");
  // The URL is shared static state, so it is reset here. The API address must follow whatever URL
  // is then set, not keep the one from before.
  ResetFrameworkState();
  EXPECT_EQ(KEngineBase::ContentServerApiUrl(), KEngineBase::ContentServerUrl + "/api");
}
