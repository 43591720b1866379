// 1,000 running tweens advanced per frame, against a plain interpolation loop that computes the
// same eased values into the same floats. The "ratio" counter is tween time / plain time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/core/world.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

using namespace Engine;

namespace {

constexpr int kCount = 1000;
constexpr float kDt = 1.0f / 60.0f;
// Long enough that no tween finishes while measured.
constexpr float kDuration = 1e6f;

struct Plain {
  float start, end, elapsed, duration;
  float* target;
};

void StartTweens(std::vector<float>& values) {
  World::Reset();
  for (int i = 0; i < kCount; ++i) {
    float* v = &values[i];
    Tween::To([v] { return *v; }, [v](float x) { *v = x; }, static_cast<float>(i + 1), kDuration);
  }
}

std::vector<Plain> StartPlain(std::vector<float>& values) {
  std::vector<Plain> plain;
  plain.reserve(kCount);
  for (int i = 0; i < kCount; ++i) plain.push_back({0, static_cast<float>(i + 1), 0, kDuration, &values[i]});
  return plain;
}

// The loop one would write by hand with the engine's ease curves (any ease, chosen at run time).
void PlainStep(std::vector<Plain>& plain, Ease ease = Ease::OutQuad) {
  for (auto& p : plain) {
    p.elapsed += kDt;
    const float t = p.elapsed >= p.duration ? 1 : p.elapsed / p.duration;
    *p.target = p.start + (p.end - p.start) * EaseEvaluate(ease, t);
  }
}

// The same loop with out-quad written in place: the floor no general mechanism can reach.
void InlinedStep(std::vector<Plain>& plain) {
  for (auto& p : plain) {
    p.elapsed += kDt;
    const float t = p.elapsed >= p.duration ? 1 : p.elapsed / p.duration;
    *p.target = p.start + (p.end - p.start) * (-t * (t - 2));
  }
}

void BM_Tweens1000(benchmark::State& state) {
  std::vector<float> values(kCount, 0);
  StartTweens(values);
  for (auto _ : state) {
    Tweens::Update(kDt, kDt);
    benchmark::DoNotOptimize(values.data());
  }
  World::Reset();
}
BENCHMARK(BM_Tweens1000);

void BM_PlainLoop1000(benchmark::State& state) {
  std::vector<float> values(kCount, 0);
  auto plain = StartPlain(values);
  for (auto _ : state) {
    PlainStep(plain);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_PlainLoop1000);

// Both in one run, interleaved, so the ratio compares like with like.
void BM_TweenRatio(benchmark::State& state) {
  std::vector<float> tweenValues(kCount, 0), plainValues(kCount, 0), inlinedValues(kCount, 0);
  StartTweens(tweenValues);
  auto plain = StartPlain(plainValues);
  auto inlined = StartPlain(inlinedValues);
  using Clock = std::chrono::steady_clock;
  Clock::duration tweenTime{}, plainTime{}, inlinedTime{};
  for (auto _ : state) {
    auto a = Clock::now();
    Tweens::Update(kDt, kDt);
    auto b = Clock::now();
    PlainStep(plain);
    auto c = Clock::now();
    InlinedStep(inlined);
    auto d = Clock::now();
    benchmark::DoNotOptimize(tweenValues.data());
    benchmark::DoNotOptimize(plainValues.data());
    benchmark::DoNotOptimize(inlinedValues.data());
    tweenTime += b - a;
    plainTime += c - b;
    inlinedTime += d - c;
  }
  auto ratio = [&](Clock::duration base) {
    return base.count() > 0 ? static_cast<double>(tweenTime.count()) / static_cast<double>(base.count()) : 0.0;
  };
  state.counters["ratio"] = ratio(plainTime);
  state.counters["ratio_vs_inlined"] = ratio(inlinedTime);
  World::Reset();
}
BENCHMARK(BM_TweenRatio);

}  // namespace

BENCHMARK_MAIN();
