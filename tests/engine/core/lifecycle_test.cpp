/*
 * Drives small object trees through creation, activation, frames, destruction and cloning, and
 * compares what their components report with an expected sequence. Recorder components append
 * "name:callback" strings to one shared Journal, so clearing it after the set-up leaves just the
 * events under test. Some components also carry a reaction that changes the tree from inside a
 * callback. The world and the journal are process-wide, which is why both are reset before a test.
 * The later tests cover handles, logged exceptions, look-ups and parenting.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene_io/scene_files.h"
#include "tests/engine/core/recorder.h"

using namespace Engine;
using EngineTest::Journal;
using EngineTest::Recorder;

namespace {

class LifecycleTest : public ::testing::Test {
 protected:
  // Reset comes first, so that anything written while leftover objects are torn down is cleared as
  // well.
  void SetUp() override {
    World::Reset();
    Journal().clear();
  }
  void TearDown() override { World::Reset(); }

  // Sets the active flag and adds the component while the object is still detached, so nothing is
  // journalled before Attach. Attach takes over ownership; the returned raw pointer is good for as
  // long as the world keeps the object.
  static Recorder* Make(const std::string& name, SceneObject* parent = nullptr, bool active = true) {
    auto detached = World::CreateDetached(name);
    detached->SetActiveSelfDetached(active);
    auto* r = detached->AddComponent<Recorder>();
    World::Attach(std::move(detached), parent);
    return r;
  }
};

// One scenario: expected is the whole journal after act has run, so an extra entry fails just as a
// missing one does.
struct Case {
  const char* name;
  std::function<void()> act;
  std::vector<std::string> expected;
};

TEST_F(LifecycleTest, OrderOfNotifications) {
  const std::vector<Case> cases = {
      {"active object: Awake and OnEnable at creation, Start and Update in the next frame",
       [] {
         Make("A");
         World::Step(0.016f);
       },
       {"A:Awake", "A:OnEnable", "A:Start", "A:Update"}},
      {"inactive object runs nothing until activated",
       [] {
         auto* a = Make("A", nullptr, false);
         World::Step(0.016f);
         // The marker splits the journal: an entry ahead of "--" would mean the inactive object
         // was called during the frame.
         Journal().push_back("--");
         a->Owner()->SetActive(true);
       },
       {"--", "A:Awake", "A:OnEnable"}},
      {"activating a parent walks parent first, children in order, skipping inactive children",
       [] {
         auto* p = Make("P", nullptr, false);
         // C1 and C3 are active themselves but hang under an inactive parent, so they stay silent
         // until P is activated. C2 is held back by its own flag even then.
         Make("C1", p->Owner());
         Make("C2", p->Owner(), false);
         Make("C3", p->Owner());
         p->Owner()->SetActive(true);
       },
       {"P:Awake", "P:OnEnable", "C1:Awake", "C1:OnEnable", "C3:Awake", "C3:OnEnable"}},
      {"deactivation walks the same way with OnDisable",
       [] {
         auto* p = Make("P");
         Make("C1", p->Owner());
         Make("C2", p->Owner());
         Journal().clear();
         p->Owner()->SetActive(false);
       },
       {"P:OnDisable", "C1:OnDisable", "C2:OnDisable"}},
      {"disabling and enabling a component: no second Awake, no second Start",
       [] {
         auto* a = Make("A");
         World::Step(0.016f);
         a->SetEnabled(false);
         a->SetEnabled(true);
         // Start was used up in the first frame, so this one adds Update alone.
         World::Step(0.016f);
       },
       {"A:Awake", "A:OnEnable", "A:Start", "A:Update", "A:OnDisable", "A:OnEnable", "A:Update"}},
      {"a disabled component gets Awake but neither OnEnable nor Start",
       [] {
         auto o = World::CreateDetached("A");
         auto* r = o->AddComponent<Recorder>();
         // Done before Attach, so the component is already disabled when Awake reaches it.
         r->SetEnabled(false);
         World::Attach(std::move(o));
         World::Step(0.016f);
       },
       {"A:Awake"}},
      {"an Awake that deactivates its object skips the rest of the walk below it",
       [] {
         auto* p = Make("P", nullptr, false);
         p->react = [](Recorder& r, const std::string& what) {
           // Note journals before it reacts, so "P:Awake" is there. OnEnable has not run at this
           // point, so deactivating gives no OnDisable either, and C never wakes.
           if (what == "Awake") r.Owner()->SetActive(false);
         };
         Make("C", p->Owner());
         p->Owner()->SetActive(true);
       },
       {"P:Awake"}},
      {"an OnEnable that destroys a later sibling: the sibling is skipped",
       [] {
         auto* p = Make("P", nullptr, false);
         auto* c1 = Make("C1", p->Owner());
         auto* c2 = Make("C2", p->Owner());
         c1->react = [c2](Recorder&, const std::string& what) {
           // Destruction is deferred, yet the walk that is still under way must already pass over
           // C2.
           if (what == "OnEnable") World::Destroy(c2->Owner());
         };
         p->Owner()->SetActive(true);
       },
       {"P:Awake", "P:OnEnable", "C1:Awake", "C1:OnEnable"}},
      {"destroy during Update: the others still update, OnDisable and OnDestroy at the end of the frame",
       [] {
         auto* a = Make("A");
         Make("B");
         World::Step(0.016f);
         Journal().clear();
         a->react = [](Recorder& r, const std::string& what) {
           // In the second frame A destroys itself, B still updates, and A's closing callbacks
           // follow; the third frame shows B alone. The test on the name matters because react is
           // called for OnDisable and OnDestroy too.
           if (what == "Update") World::Destroy(r.Owner());
         };
         World::Step(0.016f);
         World::Step(0.016f);
       },
       {"A:Update", "B:Update", "A:OnDisable", "A:OnDestroy", "B:Update"}},
      {"destroying a parent takes the children, OnDestroy only where Awake ran",
       [] {
         auto* p = Make("P");
         Make("C", p->Owner());
         Make("Sleeping", p->Owner(), false);
         Journal().clear();
         // OnDisable goes through the whole tree before the first OnDestroy. Sleeping never woke,
         // so it gets neither.
         World::DestroyImmediate(p->Owner());
       },
       {"P:OnDisable", "C:OnDisable", "P:OnDestroy", "C:OnDestroy"}},
      {"a component added to an active object wakes at once",
       [] {
         auto* a = Make("A");
         Journal().clear();
         auto* r2 = a->Owner()->AddComponent<Recorder>();
         r2->label = "A2";
         // Both Starts come before the first Update: a frame runs phase by phase, not object by
         // object.
         World::Step(0.016f);
       },
       // The label is set after AddComponent returned, so Awake and OnEnable carry the object name.
       {"A:Awake", "A:OnEnable", "A:Start", "A2:Start", "A:Update", "A2:Update"}},
      {"Instantiate of an active template under an active parent runs Awake and OnEnable inside the call",
       [] {
         auto tmpl = World::CreateDetached("T");
         // The label is copied along with the component, so the entries read "copy" although the
         // object is named "T".
         tmpl->AddComponent<Recorder>()->label = "copy";
         auto* parent = Make("P");
         Journal().clear();
         // The detached template journals nothing itself. P has not seen a frame yet, so its Start
         // also falls after the marker.
         Instantiate(*tmpl, parent->Owner());
         Journal().push_back("--");
         World::Step(0.016f);
       },
       {"copy:Awake", "copy:OnEnable", "--", "P:Start", "copy:Start", "P:Update", "copy:Update"}},
      {"Instantiate of an inactive template runs nothing",
       [] {
         auto tmpl = World::CreateDetached("T");
         tmpl->SetActiveSelfDetached(false);
         tmpl->AddComponent<Recorder>()->label = "copy";
         // The copy takes over the template's inactive flag and so stays silent through the frame,
         // until SetActive.
         SceneObject* copy = Instantiate(*tmpl);
         World::Step(0.016f);
         Journal().push_back("--");
         copy->SetActive(true);
       },
       {"--", "copy:Awake", "copy:OnEnable"}},
      {"quitting tells every component that woke",
       [] {
         Make("A");
         Make("B", nullptr, false);
         Journal().clear();
         World::Quit();
       },
       {"A:Quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each scenario needs its own empty world and journal.
    World::Reset();
    Journal().clear();
    c.act();
    EXPECT_EQ(Journal(), c.expected);
  }
}

TEST_F(LifecycleTest, RefsEmptyAfterDestructionAndIdsNeverReused) {
  auto* a = Make("A");
  Ref<Recorder> ref(a);
  Ref<SceneObject> obj(a->Owner());
  const ObjectId id = a->Owner()->Id();
  World::Destroy(a->Owner());
  EXPECT_TRUE(ref) << "deferred destruction keeps the object until the end of the frame";
  World::Step(0.016f);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(obj);
  // The handle keeps its number after the object is gone. Ids grow, so that number cannot turn up
  // again on B.
  EXPECT_EQ(obj.Id(), id);
  World::Destroy(obj.Get());  // destroying twice is harmless
  auto* b = Make("B");
  EXPECT_GT(b->Owner()->Id(), id);
  EXPECT_FALSE(obj) << "a new object never revives an old handle";
}

TEST_F(LifecycleTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
  LogCapture log;
  auto* a = Make("A");
  a->react = [](Recorder&, const std::string& what) {
    // "A:Update" is journalled before the throw. B updates after A, so its entry shows that the
    // frame went on past the exception.
    if (what == "Update") throw std::runtime_error("boom");
  };
  Make("B");
  Journal().clear();
  World::Step(0.016f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_TRUE(log.Contains("on 'A'"));
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "B:Update"), Journal().end());
}

TEST_F(LifecycleTest, FindsAndPersistentScene) {
  auto* root = Make("Root");
  auto* child = Make("Child", root->Owner());
  Make("Hidden", child->Owner(), false);
  auto* keep = Make("Keeper");
  World::DontDestroyOnLoad(keep->Owner());

  EXPECT_EQ(World::Find("Child"), child->Owner());
  EXPECT_EQ(World::Find("Root/Child"), child->Owner());
  EXPECT_EQ(World::Find("Hidden"), nullptr) << "finds by name see active objects only";
  EXPECT_NE(root->Owner()->FindChild("Child/Hidden"), nullptr);
  // Root, Child and Keeper are active, which makes 3; passing true adds the inactive Hidden, which
  // makes 4.
  EXPECT_EQ(World::FindObjectsOfType<Recorder>().size(), 3u);
  EXPECT_EQ(World::FindObjectsOfType<Recorder>(true).size(), 4u);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), root);
  // The search begins at the object itself, and true lets it accept an inactive one, so the answer
  // is Hidden and not Child.
  EXPECT_EQ(child->Owner()->FindChild("Hidden")->GetComponentInParent<Recorder>(true)->Name(), "Hidden");

  World::ClearEngineScene();
  EXPECT_EQ(World::Find("Root"), nullptr);
  EXPECT_EQ(World::Find("Keeper"), keep->Owner()) << "the persistent scene survives scene loads";
}

// Look-ups remember the dynamic types a cast to a class failed for; a type that is not one class
// must still be found as another, as its base and through an interface, every time.
struct Touchable {
  // A virtual member makes the type polymorphic, which the dynamic_cast from Touchable below
  // requires.
  virtual ~Touchable() = default;
};
struct Plain : Component {};
// Touchable is unrelated to Component, so finding it means casting across from one base to the
// other.
struct Marked : Recorder, Touchable {};
struct MarkedMore : Marked {};

TEST_F(LifecycleTest, LookUpsByClassAreTheSameEveryTime) {
  SceneObject* a = World::CreateObject("A");
  auto* plain = a->AddComponent<Plain>();
  auto* marked = a->AddComponent<Marked>();
  SceneObject* b = World::CreateObject("B");
  auto* more = b->AddComponent<MarkedMore>();
  // Repeated so that later rounds meet whatever the first one remembered: a failed cast to
  // MarkedMore on A must not hide Marked there, nor MarkedMore on B.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(a->GetComponent<MarkedMore>(), nullptr);
    EXPECT_EQ(a->GetComponent<Marked>(), marked);
    EXPECT_EQ(a->GetComponent<Plain>(), plain);
    EXPECT_EQ(b->GetComponent<Plain>(), nullptr);
    EXPECT_EQ(b->GetComponent<Marked>(), more);
    EXPECT_EQ(dynamic_cast<MarkedMore*>(b->GetComponent<Touchable>()), more);
    EXPECT_EQ(a->GetComponents<Touchable>().size(), 1u);
    EXPECT_EQ(World::FindObjectsOfType<Recorder>().size(), 2u);
    EXPECT_EQ(World::FindObjectsOfType<MarkedMore>().size(), 1u);
    EXPECT_EQ(World::FindObjectOfType<Plain>(), plain);
  }
}

TEST_F(LifecycleTest, SetParentKeepsWorldPlacementByDefault) {
  auto* a = Make("A");
  auto* b = Make("B");
  a->GetTransform()->SetPosition({1, 2, 3});
  b->GetTransform()->SetPosition({10, 0, 0});
  b->GetTransform()->SetEulerAngles({0, 90, 0});
  // B sits at (10, 0, 0) turned by 90 degrees, so keeping A at (1, 2, 3) gives it the local
  // position (-3, 2, -9).
  a->GetTransform()->SetParent(b->GetTransform());
  EXPECT_NEAR(glm::distance(a->GetTransform()->Position(), Vec3(1, 2, 3)), 0, 1e-4);
  // With false the local numbers are kept and the world position follows from them, so
  // TransformPoint of the local position must give the world position after the second call.
  a->GetTransform()->SetParent(nullptr, false);
  a->GetTransform()->SetParent(b->GetTransform(), false);
  const Vec3 local = a->GetTransform()->LocalPosition();
  EXPECT_NEAR(glm::distance(a->GetTransform()->Position(), b->GetTransform()->TransformPoint(local)), 0, 1e-4);
}

}  // namespace
