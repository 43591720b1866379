#pragma once
// Tables written into a temporary overlay resources root, a temporary data folder, and a clean
// engine and framework state for every test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"
#include "engine/storage/stored_settings.h"

namespace MbTest {

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    _root = std::filesystem::temp_directory_path() /
            ("mb_tables_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_root);
    std::filesystem::create_directories(_root / "Resources");
    std::filesystem::create_directories(_root / "data");
    Engine::Paths::SetOverlayRoot(_root);
    Engine::Paths::SetDataDir(_root / "data");
    Engine::World::Reset();
    Engine::Resources::Reset();
    Engine::StoredSettings::Reset();
  }
  void TearDown() override {
    Engine::World::Reset();
    Engine::Resources::Reset();
    Engine::StoredSettings::Reset();
    Engine::Paths::Reset();
    std::filesystem::remove_all(_root);
  }
  // Writes <overlay>/Resources/<path>.txt with exactly these bytes.
  void WriteTable(const std::string& path, const std::string& text) {
    auto file = _root / "Resources" / (path + ".txt");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    Engine::Resources::Reset();
  }
  std::filesystem::path _root;
};

}  // namespace MbTest
