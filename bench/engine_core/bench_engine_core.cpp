// One frame over 10,000 behaviours against a plain loop calling the same 10,000 callbacks, and
// Instantiate of a 100-object template. Each benchmark reports its ratio to the baseline measured
// in the same run (the "ratio" counter of the engine benchmarks).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include <boost/describe.hpp>

#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "engine/scene_io/scene_files.h"

namespace BenchEngine {

inline long long g_counter = 0;

class Counter : public Engine::Behaviour {
 public:
  int step = 1;
  void Work() { g_counter += step; }

 protected:
  void Update() override { Work(); }

 private:
  BOOST_DESCRIBE_CLASS(Counter, (Engine::Behaviour), (step), (), ())
};

}  // namespace BenchEngine

MB_REGISTER_TYPE(BenchEngine::Counter, "BenchEngine.Counter");

namespace {

using namespace Engine;
constexpr int kBehaviours = 10000;

// The baseline calls the same work on the same 10,000 components from a plain loop of callbacks.
double PlainLoopSeconds(const std::vector<BenchEngine::Counter*>& counters, int iterations) {
  std::vector<std::function<void()>> callbacks;
  for (auto* c : counters) callbacks.emplace_back([c] { c->Work(); });
  const auto start = std::chrono::steady_clock::now();
  for (int it = 0; it < iterations; ++it)
    for (auto& cb : callbacks) cb();
  benchmark::DoNotOptimize(BenchEngine::g_counter);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / iterations;
}

void BM_FrameOver10000Behaviours(benchmark::State& state) {
  World::Reset();
  std::vector<BenchEngine::Counter*> counters;
  for (int i = 0; i < kBehaviours; ++i) counters.push_back(World::CreateObject("B")->AddComponent<BenchEngine::Counter>());
  World::Step(0.016f);  // Start, and the idle LateUpdates drop out of the list
  World::Step(0.016f);
  long long frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    World::Step(0.016f);
    ++frames;
  }
  const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
  const double baseline = PlainLoopSeconds(counters, 500);
  state.counters["ratio"] = perFrame / baseline;
  state.counters["goal"] = 1.5;
  World::Reset();
}
BENCHMARK(BM_FrameOver10000Behaviours)->Unit(benchmark::kMicrosecond);

std::unique_ptr<SceneObject> MakeTemplate() {
  auto root = World::CreateDetached("Root");
  SceneObject* parent = root.get();
  for (int i = 1; i < 100; ++i) {
    auto child = World::CreateDetached("Item" + std::to_string(i));
    child->AddComponent<BenchEngine::Counter>()->step = i;
    SceneObject* raw = child.get();
    parent->AdoptDetached(std::move(child));
    if (i % 10 == 0) parent = raw;
  }
  return root;
}

void BM_Instantiate100ObjectTemplate(benchmark::State& state) {
  World::Reset();
  auto tmpl = MakeTemplate();
  // Baseline: building the same tree by hand, without copying fields through the registry.
  const auto startBase = std::chrono::steady_clock::now();
  const int baseIterations = 200;
  for (int i = 0; i < baseIterations; ++i) {
    auto t = MakeTemplate();
    World::Attach(std::move(t));
    World::ClearEngineScene();
  }
  const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - startBase).count() / baseIterations;
  long long n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Instantiate(*tmpl);
    World::ClearEngineScene();
    ++n;
  }
  const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
  state.counters["ratio"] = per / base;
  World::Reset();
}
BENCHMARK(BM_Instantiate100ObjectTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
