#pragma once
// Every framework-core test starts from a clean engine and framework.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/k_framework_state.h"

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    log = std::make_unique<Engine::LogCapture>();
  }
  void TearDown() override {
    log.reset();
    Engine::World::Reset();
  }
  std::unique_ptr<Engine::LogCapture> log;
};
