#include "game/data/data_info_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(DataInfoManager, "Kavo.Mossbrick.DataInfoManager");

void DataInfoManager::Awake() {
  if (!s_instance) s_instance = this;
  LoadDatas();
}

void DataInfoManager::LoadDatas() {
  if (s_is_load) return;
  s_is_load = true;
  // Each table stands on its own: a broken row ends the loading of its own table (the rows
  // before it stay) and is logged, and the tables after it still load, so one damaged file
  // does not take the furniture or the other grades' questions with it.
  auto load = [](const char* table, auto&& read) {
    try {
      read();
    } catch (const std::exception& e) {
      Engine::Log::Error(std::string("DataInfoManager: table ") + table + " was read only up to its error: " + e.what());
    }
  };
  for (const char* table : {"Q3", "Q4", "Q5", "Q6"})
    load(table, [&] { CsvParser::Load(_quiz_dic, table, _rootpath, false, false); });
  load("Furnitures", [&] { CsvParser::Load(_furniture_dic, "Furnitures", _rootpath, false, false); });
}

DataInfoManager* DataInfoManager::Initialize() {
  if (!s_instance) {
    auto* object = Engine::World::CreateObject("DataInfoManager");
    // Awake registers the new manager and loads the tables.
    auto* manager = object->AddComponent<DataInfoManager>();
    if (!s_instance) s_instance = manager;
  }
  s_instance->LoadDatas();
  return s_instance.Get();
}

const DataInfo_Quiz* DataInfoManager::FindQuiz(int grade, int stage, int number) const {
  auto* found = _quiz_dic.Find(grade * 10000 + stage * 1000 + number);
  return found ? found->get() : nullptr;
}

void DataInfoManager::Reset() {
  s_instance.Reset();
  s_is_load = false;
}

}  // namespace Kavo::Mossbrick
