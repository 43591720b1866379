// World::Reset returns the tables' class-wide state (header store, manager instances, loaded
// flags) to the start, so each test begins with nothing loaded.
#include "engine/core/world.h"
#include "game/data/csv_parser.h"
#include "game/data/data_info_manager.h"
#include "game/data/star_data_manager.h"

namespace Kavo::Mossbrick {
namespace {

struct GameDataReset : Engine::EngineService {
  GameDataReset() { Engine::World::AddService(this); }
  void Reset() override {
    CsvParser::Reset();
    DataInfoManager::Reset();
    StarDataManager::Reset();
  }
} s_gameDataReset;

}  // namespace
}  // namespace Kavo::Mossbrick
