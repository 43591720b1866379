// A cached sprite load from the resource cache against the first load of the same path (which
// reads and decodes the file). The "ratio" counter is cached time over first-load time.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/core/world.h"
#include "engine/resources/resources.h"
#include "framework/assets/resource_manager.h"

#include <cstdio>

namespace {

double g_ratio = -1;

const std::string kPath = "01. Texture/PuzzleBlock/Block2";

double FirstLoadSeconds(int rounds) {
  double total = 0;
  for (int i = 0; i < rounds; ++i) {
    Kavo::ResourceManager::ResetAll();
    Engine::Resources::Reset();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Kavo::ResourceManager::LoadSprite(kPath));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / rounds;
}

void BM_CachedSpriteLoad(benchmark::State& state) {
  const double first = FirstLoadSeconds(20);
  Kavo::ResourceManager::LoadSprite(kPath);
  long long calls = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Kavo::ResourceManager::LoadSprite(kPath));
    ++calls;
  }
  const double cached = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
  state.counters["first_load_us"] = first * 1e6;
  state.counters["cached_load_us"] = cached * 1e6;
  state.counters["ratio"] = cached / first;
  g_ratio = cached / first;
}
BENCHMARK(BM_CachedSpriteLoad);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio >= 0) std::printf("%s = %.4g (%s)\n", "ratio cached load / first load", g_ratio, "goal << 1");
  return 0;
}
