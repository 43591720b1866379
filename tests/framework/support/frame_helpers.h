#pragma once
// Shared helpers of the framework tests: a fixture that resets engine and framework state, and
// bounded waits that step the frame loop while background I/O finishes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "framework/core/k_framework_state.h"

namespace Kavo::Test {

class FrameworkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    Engine::MainThread::MarkMainThread();
  }
  void TearDown() override { Engine::World::Reset(); }
};

// Steps frames (1/60 s each) until `done` is true or `maxMs` of wall time has passed; network and
// file work on other threads need real time, so each frame also yields a millisecond.
template <class Pred>
bool StepUntil(Pred done, int maxMs = 5000) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs)) return false;
    Engine::World::Step(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class T>
T AwaitTask(const Engine::Task<T>& task, int maxMs = 5000) {
  EXPECT_TRUE(StepUntil([&] { return task.IsDone(); }, maxMs)) << "task did not finish in time";
  if constexpr (!std::is_void_v<T>) return task.Result();
  else task.Result();
}

inline void StepFrames(int n, float dt = 1.0f / 60.0f) {
  for (int i = 0; i < n; ++i) Engine::World::Step(dt);
}

}  // namespace Kavo::Test
