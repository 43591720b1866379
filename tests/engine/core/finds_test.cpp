// The finds by type keep their results between changes of the hierarchy. Over long random runs
// of every kind of change, each kept result must equal a fresh walk of the hierarchy, both after
// each change and from inside the callbacks a change runs.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "engine/core/world.h"

using namespace Engine;

namespace {

// MarkMore and Probe are Marks and WideTransform is a Transform, so adding one component can
// change the results of several types at once.
struct Mark : Behaviour {};
struct MarkMore : Mark {};
struct Plain : Component {};
struct WideTransform : Transform {};

// Mismatches are gathered here instead of being asserted on the spot, because many comparisons run
// inside engine callbacks, where the seed and step are not known. The test looks at the list after
// each change.
std::vector<std::string>& Mismatches() {
  static std::vector<std::string> m;
  return m;
}

template <class T>
std::string Names(const std::vector<T*>& list) {
  std::string out;
  for (T* t : list) out += (out.empty() ? "" : " ") + (t->Owner() ? t->Owner()->Path() : std::string("?"));
  return out;
}

// Compares the kept list with a fresh walk, pointer by pointer and in order, once without and once
// with inactive objects. The single find must give the first of the walked list, or null when that
// is empty.
template <class T>
void CompareType(const char* type, const std::string& where) {
  for (bool inactive : {false, true}) {
    const std::vector<T*> walked = World::WalkObjectsOfType<T>(inactive);
    const std::vector<T*> found = World::FindObjectsOfType<T>(inactive);
    T* first = World::FindObjectOfType<T>(inactive);
    if (found != walked || first != (walked.empty() ? nullptr : walked.front()))
      Mismatches().push_back(where + ": " + type + (inactive ? " (inactive too)" : "") + " found [" + Names(found) +
                             "] walked [" + Names(walked) + "]");
  }
}

// Declared ahead because CompareAll names Probe, while Probe's callbacks call CompareAll.
struct Probe;

void CompareAll(const std::string& where) {
  CompareType<Transform>("Transform", where);
  CompareType<WideTransform>("WideTransform", where);
  CompareType<Mark>("Mark", where);
  CompareType<MarkMore>("MarkMore", where);
  CompareType<Plain>("Plain", where);
  CompareType<Probe>("Probe", where);
}

// Finds from inside the callbacks, where the change that runs them is half done.
struct Probe : Mark {
  void Awake() override { CompareAll("Awake"); }
  void OnEnable() override { CompareAll("OnEnable"); }
  void OnDisable() override { CompareAll("OnDisable"); }
  void OnDestroy() override { CompareAll("OnDestroy"); }
};

// Makes random trees and random changes to them. All choices are drawn from _rng, so a seed fixes
// the whole run, and adding or moving a draw changes every run after it.
class FindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    Mismatches().clear();
    // Stands in for loading a file: the scene's old objects are cleared and three new trees built
    // under the scene's name. It captures this, so TearDown must take it out before the fixture is
    // gone.
    World::SetSceneLoader([this](const std::string& name) {
      World::ClearEngineScene();
      for (int i = 0; i < 3; ++i) Build(name + std::to_string(i), nullptr);
      return true;
    });
  }
  void TearDown() override {
    World::Reset();
    World::SetSceneLoader(nullptr);
  }

  // Gives 0 to n - 1, so n must be at least 1. Chance(30) is true for the draws 0 to 29.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
  bool Chance(int percent) { return Pick(100) < percent; }

  void AddSome(SceneObject* o) {
    switch (Pick(5)) {
      case 0: o->AddComponent<Mark>(); break;
      case 1: o->AddComponent<MarkMore>(); break;
      case 2: o->AddComponent<Plain>(); break;
      case 3: o->AddComponent<Probe>(); break;
      // One draw in five adds nothing, so bare objects occur as well.
      default: break;
    }
  }

  // A detached object, inactive at times, with a component or two and maybe a child.
  std::unique_ptr<SceneObject> Detached(const std::string& name) {
    auto o = World::CreateDetached(name, Chance(20) ? std::make_unique<WideTransform>() : nullptr);
    o->SetActiveSelfDetached(!Chance(25));
    AddSome(o.get());
    AddSome(o.get());
    // Calls itself for the child, which may get a child of its own; at 30 percent a level the
    // chains stay short, three levels below the root in about 3 of 100 trees.
    if (Chance(30)) o->AdoptDetached(Detached(name + "c"));
    return o;
  }

  // Finds may run while a template tree is made, before it goes into the scene.
  SceneObject* Build(const std::string& name, SceneObject* parent) {
    auto tree = Detached(name);
    // The new tree exists but is in no scene yet, so neither the finds nor the walk may be upset
    // by it.
    if (Chance(50)) CompareAll("before attaching");
    return World::Attach(std::move(tree), parent, nullptr, Chance(50) ? -1 : Pick(3));
  }

  // Every object in a scene, inactive and marked ones included.
  static std::vector<SceneObject*> Objects() {
    std::vector<SceneObject*> all;
    World::ForEachObject(
        [&](SceneObject& o) {
          all.push_back(&o);
          return true;
        },
        true);
    return all;
  }

  // One random change; returns what it did, for the failure message.
  std::string Change() {
    // Listed anew for each change, since the one before may have destroyed objects and left old
    // pointers dangling.
    const auto all = Objects();
    SceneObject* o = all.empty() ? nullptr : all[static_cast<size_t>(Pick(static_cast<int>(all.size())))];
    // May turn out to be o itself or one of its descendants, so impossible parents are tried too.
    SceneObject* other = all.empty() ? nullptr : all[static_cast<size_t>(Pick(static_cast<int>(all.size())))];
    const std::string name = "o" + std::to_string(_next++);
    const int kind = Pick(20);
    // With no object left, attaching is the only change possible, whatever kind was drawn.
    if (!o || kind == 0) {
      Build(name, Chance(50) ? o : nullptr);
      return "attach " + name;
    }
    // Taken before the change, because o may no longer exist when the message is built.
    const std::string path = o->Path();
    switch (kind) {
      case 1: World::CreateObject(name, Chance(70) ? o : nullptr); return "create " + name;
      case 2:
        o->GetTransform()->SetParent(Chance(20) ? nullptr : other->GetTransform(), Chance(50));
        return "set parent of " + path;
      case 3: {
        // Gives -1 to 2, so both -1 and real positions are passed.
        const int index = Pick(4) - 1;
        o->SetParentObject(Chance(20) ? nullptr : other, index);
        return "reparent " + path + " at " + std::to_string(index);
      }
      case 4: o->SetSiblingIndex(Pick(5)); return "sibling index of " + path;
      case 5:
      case 6: o->SetActive(!o->ActiveSelf()); return "toggle active " + path;
      case 7: AddSome(o); return "add a component to " + path;
      case 8:
      case 9: {
        const auto& comps = o->Components();
        // The first component is never picked. With three components Pick(2) gives 0 or 1, hence
        // index 1 or 2; with fewer than two, Pick would be called with 0.
        if (comps.size() < 2) return "nothing";
        Component* c = comps[1 + static_cast<size_t>(Pick(static_cast<int>(comps.size()) - 1))].get();
        if (kind == 8) {
          c->SetEnabled(!c->Enabled());
          return "toggle enabled on " + path;
        }
        // Destroy only marks the component, which leaves it in place for the comparison that
        // follows; DestroyImmediate takes it out at once.
        if (Chance(50)) {
          World::Destroy(c);
          return "mark a component of " + path;
        }
        World::DestroyImmediate(c);
        return "destroy a component of " + path;
      }
      case 10: World::Destroy(o); return "mark " + path;
      case 11: World::DestroyImmediate(o); return "destroy " + path;
      case 12:
      case 13: World::Step(0.016f); return "frame";
      case 14: World::DontDestroyOnLoad(o); return "keep " + path;
      case 15:
        if (Chance(30)) {
          World::LoadSceneNow("L" + name);
          return "load a scene";
        }
        if (Chance(30)) {
          World::LoadScene("M" + name);
          // LoadScene waits for the end of a frame, so without this step the load would fall into
          // some later change.
          World::Step(0.016f);
          return "load a scene at the end of a frame";
        }
        return "nothing";
      case 16:
        if (Chance(20)) {
          World::ClearEngineScene();
          return "clear the engine scene";
        }
        return "nothing";
      case 17:
        o->ReplaceTransform(Chance(50) ? std::make_unique<WideTransform>() : std::make_unique<Transform>());
        return "replace the transform of " + path;
      case 18:
        // Kept rare, under 1 change in 300, because a reset empties the World and the run has to
        // grow its trees again.
        if (Chance(5)) {
          World::Reset();
          return "reset";
        }
        if (Chance(50)) {
          auto child = Detached(name);
          // Compares while the child is made but not adopted, then the adoption must show in the
          // next comparison.
          CompareAll("before adopting");
          o->AdoptDetached(std::move(child));
          return "adopt " + name + " under " + path;
        }
        return "nothing";
      default: Build(name, o); return "attach " + name + " under " + path;
    }
  }

  std::mt19937 _rng;
  // Counts on over all seeds, so no two changes in a test share a name.
  int _next = 0;
};

TEST_F(FindsTest, KeptResultsEqualAWalkThroughEveryKindOfChange) {
  // 12 seeds of 400 steps make 4800 changes, each followed by a comparison of all six types.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    World::Reset();
    _rng.seed(seed);
    for (int i = 0; i < 8; ++i) Build("r" + std::to_string(i), nullptr);
    std::vector<std::string> done;
    for (int step = 0; step < 400; ++step) {
      done.push_back(Change());
      CompareAll("after");
      if (!Mismatches().empty()) {
        std::ostringstream trail;
        // Shows the last 8 changes at most: with 20 done it starts at index 12, with 5 done at 0.
        for (size_t i = done.size() > 8 ? done.size() - 8 : 0; i < done.size(); ++i) trail << "\n  " << done[i];
        FAIL() << "seed " << seed << ", step " << step << ": " << Mismatches().front() << "\nlast changes:" << trail.str();
      }
    }
  }
}

TEST_F(FindsTest, AFindIsNotAWalkWhileNothingChanges) {
  SceneObject* a = World::CreateObject("A");
  a->AddComponent<Mark>();
  // This first find fills the kept result before the version is noted.
  EXPECT_EQ(World::ObjectsOfType<Mark>().size(), 1u);
  const auto version = World::StructureVersion();
  World::Step(0.016f);
  World::Step(0.016f);
  EXPECT_EQ(World::StructureVersion(), version) << "frames that change nothing keep the finds";
  a->AddComponent<Mark>();
  // The version must move when a component is added, or the next find would return the old list of
  // one.
  EXPECT_NE(World::StructureVersion(), version);
  EXPECT_EQ(World::ObjectsOfType<Mark>().size(), 2u);
}

}  // namespace
