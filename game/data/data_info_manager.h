#pragma once
// DataInfoManager: the scene component that loads the quiz questions of grades 3-6 and the
// furniture recipes once per process and keeps them for the rest of the run. The quiz play
// window looks questions up by id, the furniture windows look recipes up by furniture id.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/data/csv_parser.h"
#include "game/data/data_info_records.h"
#include "game/data/table_dictionary.h"

namespace Kavo::Mossbrick {

using QuizDictionary = TableDictionary<int, std::shared_ptr<DataInfo_Quiz>>;
using FurnitureDictionary = TableDictionary<std::string, std::shared_ptr<DataInfo_Furniture>>;

class DataInfoManager : public Engine::Behaviour {
 public:
  // The manager other screens use: the first one created.
  static DataInfoManager* Instance() { return s_instance.Get(); }
  // True once the tables have been loaded in this process.
  static bool IsLoad() { return s_is_load; }

  // Loads "Q3".."Q6" and "Furnitures" from the data folder, once per process. A missing table
  // is skipped; a table error (CsvParseError) stops the load there and reaches the caller.
  virtual void LoadDatas();

  // Creates a manager when there is none (for use outside the scene) and loads the tables.
  static DataInfoManager* Initialize();

  // The question of grade, stage and number (0-24), or null.
  const DataInfo_Quiz* FindQuiz(int grade, int stage, int number) const;

  template <class K, class V>
  static void AddCSV(TableDictionary<K, V>& dict, const K& key, V new_value) {
    dict.Set(key, std::move(new_value));
  }
  template <class K, class V>
  static bool RemoveCSV(TableDictionary<K, V>& dict, const K& key) {
    return dict.Remove(key);
  }
  // Writing tables back is an editor task; the game does nothing here.
  template <class K, class V>
  static void SaveCSV(const TableDictionary<K, V>&, const std::vector<std::string>&, const std::string&,
                      const std::string&, const std::string&) {}

  QuizDictionary _quiz_dic;
  FurnitureDictionary _furniture_dic;

  static void Reset();

  BOOST_DESCRIBE_CLASS(DataInfoManager, (), (), (), ())

 protected:
  void Awake() override;

 private:
  std::string _rootpath = "03. Data/";

  static inline Engine::Ref<DataInfoManager> s_instance;
  static inline bool s_is_load = false;
};

}  // namespace Kavo::Mossbrick
