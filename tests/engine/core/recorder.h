/*
 * Each callback goes through Note, which appends "name:callback" to the journal and then runs the
 * optional reaction, so a test can read the order of calls and also step in during one.
 */
#pragma once
// A component that records its lifecycle calls, shared by the engine core tests.
#include <functional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"

namespace EngineTest {

// The static of an inline function is one object in the whole program, so all test files share
// this journal.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> j;
  return j;
}

class Recorder : public Engine::Behaviour {
 public:
  std::string label;
  Engine::Ref<Engine::SceneObject> target;
  Engine::Ref<Recorder> peer;
  std::vector<int> numbers;
  // Optional reactions, keyed by the callback name.
  std::function<void(Recorder&, const std::string&)> react;

  void Ping(int times) { Journal().push_back(Name() + ":Ping" + std::to_string(times)); }

  std::string Name() const { return label.empty() ? ObjectName() : label; }

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  void Note(const std::string& what) {
    // Written before react runs, so the entry stands even if the reaction throws.
    Journal().push_back(Name() + ":" + what);
    if (react) react(*this, what);
  }

  // react is not in the list, so reflection does not see it.
  BOOST_DESCRIBE_CLASS(Recorder, (Engine::Behaviour), (label, target, peer, numbers, Ping), (), ())
};

}  // namespace EngineTest
