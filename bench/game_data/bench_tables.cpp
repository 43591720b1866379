// Loading the shipped quiz and furniture tables through the resource layer and the table loader,
// against reading the same files' bytes. The "ratio" counter is the load's time over the read's,
// both measured in this run; the goal is 3 or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/resources/resources.h"
#include "game/data/csv_parser.h"
#include "game/data/data_info_records.h"

using namespace Kavo::Mossbrick;

namespace {

const char* const kQuizTables[] = {"Q3", "Q4", "Q5", "Q6"};

std::vector<std::filesystem::path> TableFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* name : kQuizTables) files.push_back(Engine::Paths::FindResource(std::string("03. Data/") + name, {".txt"}));
  files.push_back(Engine::Paths::FindResource("03. Data/Furnitures", {".txt"}));
  return files;
}

std::size_t ReadBytes(const std::vector<std::filesystem::path>& files) {
  std::size_t total = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    total += text.str().size();
  }
  return total;
}

struct Tables {
  TableDictionary<int, std::shared_ptr<DataInfo_Quiz>> quiz;
  TableDictionary<std::string, std::shared_ptr<DataInfo_Furniture>> furniture;
};

void LoadTables(Tables& tables) {
  for (const char* name : kQuizTables) CsvParser::Load(tables.quiz, name, std::string("03. Data/"));
  CsvParser::Load(tables.furniture, "Furnitures", std::string("03. Data/"));
}

// Freeing leaves the allocator work it does later, at the next large requests (merging and
// sorting the freed pieces), and may hand pages back that the next request must map again. Both
// would land in whichever timed part comes next, so the read could pay for the previous load's
// records. A large request made here does that work outside both timings, and freed memory stays
// with the process, so the read and the load write into memory that is already mapped.
void SettleHeap() {
#if defined(__GLIBC__)
  static const bool s_kept = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
  benchmark::DoNotOptimize(s_kept);
  void* large = std::malloc(64 * 1024);
  benchmark::DoNotOptimize(large);
  std::free(large);
#endif
}

void BM_ReadTableBytes(benchmark::State& state) {
  const auto files = TableFiles();
  for (auto _ : state) benchmark::DoNotOptimize(ReadBytes(files));
}
BENCHMARK(BM_ReadTableBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadTables(benchmark::State& state) {
  const auto files = TableFiles();
  std::size_t records = 0;
  double loading = 0, reading = 0;
  for (auto _ : state) {
    // The baseline is measured beside each load, so both see the same machine; freeing the
    // records afterwards is not part of the load.
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadBytes(files));
    auto t1 = std::chrono::steady_clock::now();
    auto tables = std::make_unique<Tables>();
    LoadTables(*tables);
    auto t2 = std::chrono::steady_clock::now();
    reading += std::chrono::duration<double>(t1 - t0).count();
    loading += std::chrono::duration<double>(t2 - t1).count();
    records = tables->quiz.size() + tables->furniture.size();
    benchmark::DoNotOptimize(records);
    tables.reset();
    SettleHeap();
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["ratio"] = reading > 0 ? loading / reading : 0;
  state.counters["read_us"] = reading * 1e6 / static_cast<double>(state.iterations());
  state.counters["load_us"] = loading * 1e6 / static_cast<double>(state.iterations());
  state.counters["goal"] = 3;
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMicrosecond);

// The resource layer's part of the load: finding and reading the five text resources.
void BM_ResourceReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const char* name : kQuizTables)
      if (auto text = CsvParser::ReadTable(name, std::string("03. Data/"))) total += text->Text().size();
    if (auto text = CsvParser::ReadTable("Furnitures", std::string("03. Data/"))) total += text->Text().size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ResourceReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
