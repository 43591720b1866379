// A game data table from outside (a hand-edited or cut-off resource): the loader takes its rows
// or stops with CsvParseError naming the table and line, never crashes or reads past a row. The
// table is loaded the ways the game does (question tables by number key, the furniture table by
// text key), and by header name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/resources/resources.h"
#include "fuzz/fuzz_support.h"
#include "game/data/csv_parser.h"
#include "game/data/data_info_manager.h"
#include "game/data/data_info_records.h"

using namespace Kavo::Mossbrick;

namespace {

// The game's data folder, where the tables are looked up.
const std::string kFolder = "03. Data/";

const std::filesystem::path& Table() {
  static const std::filesystem::path file = FuzzSupport::Scratch() / "Resources" / "03. Data" / "Fuzz.txt";
  return file;
}

template <class K, class T>
void LoadAs(bool autoParse) {
  TableDictionary<K, std::shared_ptr<T>> dict;
  std::vector<std::string> keys;
  try {
    CsvParser::Load(dict, keys, "Fuzz", kFolder, autoParse);
  } catch (const CsvParseError&) {
    // The rows before the faulty one stay.
  }
  if (!autoParse && keys.size() != dict.size()) __builtin_trap();
  for (auto& [key, record] : dict) {
    if (!record) __builtin_trap();
    record->DeepClone();
    record->FieldTexts();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  Engine::Paths::SetOverlayRoot(FuzzSupport::Scratch());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzSupport::WriteFile(Table(), std::string_view(reinterpret_cast<const char*>(data), size));
  Engine::Resources::Reset();
  CsvParser::Reset();
  LoadAs<int, DataInfo_Quiz>(false);
  LoadAs<std::string, DataInfo_Furniture>(false);
  LoadAs<int, DataInfo_Quiz>(true);
  LoadAs<std::string, DataInfo_Furniture>(true);
  std::shared_ptr<DataInfo_Furniture> single;
  try {
    CsvParser::Load(single, "Fuzz", kFolder, false);
  } catch (const CsvParseError&) {
  }
  return 0;
}
