#pragma once
// One reset for every piece of the framework's class-wide state (event tables, the scheduler
// instance, singletons, counters, caches, settings). Engine::World::Reset() runs it through an
// engine service, after the scenes are torn down; test fixtures may also call it directly.
#include <functional>

namespace Kavo {

// Returns all class-wide framework state to its start.
void ResetFrameworkState();

class KFrameworkState {
 public:
  // Adds a step to ResetFrameworkState; used by class templates (singletons) and later modules.
  static void AddReset(std::function<void()> reset);
};

}  // namespace Kavo
