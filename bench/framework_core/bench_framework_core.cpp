// Framework core costs against baselines measured in the same run: a global event raise against a
// hash-map lookup calling the same std::functions (goal <= 1.2x) and against Boost.Signals2 (goal:
// faster), with direct calls for information; one scheduler pass over 10,000 active events against
// a plain loop over 10,000 callbacks (goal <= 2x); the composite formatter against fmt::format.
#include <benchmark/benchmark.h>

#include <boost/signals2.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_format.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_scheduler.h"

namespace {

// Every handler and callback of the event and scheduler benchmarks adds to this one total. Handing
// it to DoNotOptimize after each loop makes the total count as used, so the additions can't be
// dropped as dead work.
int g_sink = 0;
// Not inlined, so each event variant pays for a real call here and the timings differ only in how
// that call is reached.
__attribute__((noinline)) void Handler(int v) { g_sink += v; }

// The library may call a benchmark function several times, to settle the iteration count and for
// each repetition. The reset therefore comes first: handlers left from an earlier call would add
// to the range(0) registered here.
void BM_Event_Kavo(benchmark::State& state) {
  Kavo::ResetFrameworkState();
  for (int i = 0; i < state.range(0); ++i)
    Kavo::KEventHandler::RegisterEvent("SetQuizCurrentScore", Kavo::KHandler<int>([](const int& v) { Handler(v); }));
  // A second name, so the lookup doesn't run against a table holding a single event. The hash-map
  // variants add the same name.
  Kavo::KEventHandler::RegisterEvent("OtherEvent", Kavo::KHandler<>([] {}));
  for (auto _ : state) Kavo::KEventHandler::ExecuteEvent("SetQuizCurrentScore", 20);
  benchmark::DoNotOptimize(g_sink);
}

// The is_transparent tag, together with std::equal_to<>, lets find() take a string_view directly.
// Without it each lookup would first build a std::string from the 19-character name, and the
// baseline would be charged for that copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

void BM_Event_HashMap(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<std::function<void(const int&)>>, NameHash, std::equal_to<>> table;
  for (int i = 0; i < state.range(0); ++i) table["SetQuizCurrentScore"].push_back([](const int& v) { Handler(v); });
  // operator[] inserts the missing key with an empty vector, which is all that is wanted here.
  table["OtherEvent"];
  for (auto _ : state) {
    auto it = table.find(std::string_view("SetQuizCurrentScore"));
    if (it != table.end())
      for (const auto& f : it->second) f(20);
  }
  benchmark::DoNotOptimize(g_sink);
}

// The raise and the hash-map lookup timed alternately in one run, a batch of raises each, so both
// see the same load: timed apart, a raise of 20 ns moves with whatever else the core runs.
void BM_EventRatio(benchmark::State& state) {
  // Clock reads surround a whole batch, not a single raise. At about 20 ns a raise, 256 of them
  // last some 5 µs, so the cost of reading the clock is spread thin.
  constexpr int kBatch = 256;
  Kavo::ResetFrameworkState();
  std::unordered_map<std::string, std::vector<std::function<void(const int&)>>, NameHash, std::equal_to<>> table;
  for (int i = 0; i < state.range(0); ++i) {
    Kavo::KEventHandler::RegisterEvent("SetQuizCurrentScore", Kavo::KHandler<int>([](const int& v) { Handler(v); }));
    table["SetQuizCurrentScore"].push_back([](const int& v) { Handler(v); });
  }
  Kavo::KEventHandler::RegisterEvent("OtherEvent", Kavo::KHandler<>([] {}));
  table["OtherEvent"];
  using Clock = std::chrono::steady_clock;
  Clock::duration raise{}, lookup{};
  for (auto _ : state) {
    const auto a = Clock::now();
    for (int k = 0; k < kBatch; ++k) Kavo::KEventHandler::ExecuteEvent("SetQuizCurrentScore", 20);
    // This one reading ends the raise interval and starts the lookup interval. The time the
    // library prints for this benchmark covers both batches, so only the ratio counter compares
    // them.
    const auto b = Clock::now();
    for (int k = 0; k < kBatch; ++k) {
      auto it = table.find(std::string_view("SetQuizCurrentScore"));
      if (it != table.end())
        for (const auto& f : it->second) f(20);
    }
    const auto c = Clock::now();
    raise += b - a;
    lookup += c - b;
  }
  benchmark::DoNotOptimize(g_sink);
  // With no lookup time measured the counter is left out instead of dividing by zero, and main
  // then finds no entry to print.
  if (lookup.count() > 0) state.counters["ratio"] = static_cast<double>(raise.count()) / static_cast<double>(lookup.count());
  Kavo::ResetFrameworkState();
}

// The signal is local, so its slots vanish with it and no reset is needed. A default signal also
// locks a mutex on each raise, work the hash-map variant doesn't do.
void BM_Event_Signals2(benchmark::State& state) {
  boost::signals2::signal<void(int)> signal;
  for (int i = 0; i < state.range(0); ++i) signal.connect([](int v) { Handler(v); });
  for (auto _ : state) signal(20);
  benchmark::DoNotOptimize(g_sink);
}

// The floor for the event variants: the same n calls with no lookup and no std::function in
// between.
void BM_Event_Direct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < n; ++i) Handler(20);
  benchmark::DoNotOptimize(g_sink);
}

constexpr int kEvents = 10000;

void BM_Scheduler_Pass(benchmark::State& state) {
  Engine::World::Reset();
  Kavo::KScheduler* s = Kavo::KScheduler::Instance();
  // Holds the event handles for the whole run; they are released before the closing World reset.
  std::vector<Kavo::KScheduler::EventPtr> keep;
  for (int i = 0; i < kEvents; ++i) keep.push_back(s->Repeat(0.01f, [] { ++g_sink; }));  // every event fires each pass
  for (auto _ : state) s->Advance(0.01f);
  benchmark::DoNotOptimize(g_sink);
  keep.clear();
  Engine::World::Reset();
}

// The usual pass: events that are advancing but not due this frame.
void BM_Scheduler_PassNotDue(benchmark::State& state) {
  Engine::World::Reset();
  Kavo::KScheduler* s = Kavo::KScheduler::Instance();
  std::vector<Kavo::KScheduler::EventPtr> keep;
  // At 0.01 a pass, a period of 1e9 needs about 1e11 passes to elapse, so the pass measures only
  // the bookkeeping of waiting events.
  for (int i = 0; i < kEvents; ++i) keep.push_back(s->Repeat(1e9f, [] { ++g_sink; }));
  for (auto _ : state) s->Advance(0.01f);
  benchmark::DoNotOptimize(g_sink);
  keep.clear();
  Engine::World::Reset();
}

void BM_Scheduler_PlainLoop(benchmark::State& state) {
  std::vector<std::function<void()>> callbacks(kEvents, [] { ++g_sink; });
  // Walks from last to first. The test reads i before decrementing it, so the body sees 9999 down
  // to 0 and an empty vector is never indexed.
  for (auto _ : state)
    for (size_t i = callbacks.size(); i-- > 0;) callbacks[i]();
  benchmark::DoNotOptimize(g_sink);
}

// The pass and the plain loop timed alternately in one run, so both see the same load and the
// same state of the caches the machine shares. Argument 1: every event fires; 0: none is due.
void BM_SchedulerRatio(benchmark::State& state) {
  Engine::World::Reset();
  Kavo::KScheduler* s = Kavo::KScheduler::Instance();
  // The period equals the 0.01 step given to Advance, or is far beyond any run, which selects
  // between the two cases.
  const float period = state.range(0) ? 0.01f : 1e9f;
  std::vector<Kavo::KScheduler::EventPtr> keep;
  for (int i = 0; i < kEvents; ++i) keep.push_back(s->Repeat(period, [] { ++g_sink; }));
  std::vector<std::function<void()>> callbacks(kEvents, [] { ++g_sink; });
  using Clock = std::chrono::steady_clock;
  Clock::duration pass{}, plain{};
  for (auto _ : state) {
    const auto a = Clock::now();
    s->Advance(0.01f);
    const auto b = Clock::now();
    for (size_t i = callbacks.size(); i-- > 0;) callbacks[i]();
    const auto c = Clock::now();
    pass += b - a;
    plain += c - b;
  }
  benchmark::DoNotOptimize(g_sink);
  if (plain.count() > 0) state.counters["ratio"] = static_cast<double>(pass.count()) / static_cast<double>(plain.count());
  keep.clear();
  Engine::World::Reset();
}

void BM_Format_Kavo(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Kavo::KFormat::Format("{0}({1:0.0}, {2:0.0}, {3:0.0})", "Door", 1.0f, 2.26f, -3.0f));
    benchmark::DoNotOptimize(Kavo::KFormat::Format("X {0}", 15));
    benchmark::DoNotOptimize(Kavo::KFormat::Format("{0:D2}:{1:D2}", 1, 5));
  }
}

// Format strings paired one for one with those of BM_Format_Kavo. These give "Door(1.0, 2.3,
// -3.0)", "X 15" and "01:05"; change both lists together or the ratio compares different work.
void BM_Format_Fmt(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt::format("{}({:.1f}, {:.1f}, {:.1f})", "Door", 1.0f, 2.26f, -3.0f));
    benchmark::DoNotOptimize(fmt::format("X {}", 15));
    benchmark::DoNotOptimize(fmt::format("{:02d}:{:02d}", 1, 5));
  }
}

// Repetitions with medians keep the ratios steady on a busy machine.
BENCHMARK(BM_Event_Kavo)->Arg(1)->Arg(10)->Repetitions(5)->ReportAggregatesOnly(true);
// Each Arg becomes a name suffix, as in "BM_Event_HashMap/10". main looks results up by these
// names, so changing an argument or renaming a function silently removes its ratio line.
BENCHMARK(BM_Event_HashMap)->Arg(1)->Arg(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Event_Signals2)->Arg(1)->Arg(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Event_Direct)->Arg(1)->Arg(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EventRatio)->Arg(1)->Arg(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scheduler_Pass)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scheduler_PassNotDue)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scheduler_PlainLoop)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SchedulerRatio)->Arg(1)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Format_Kavo)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Format_Fmt)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's time per iteration so the ratios can be printed after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      std::string name = r.run_name.str();
      // Repetitions(5) appends to the name, so "BM_Event_Kavo/1/repeats:5" is cut back to
      // "BM_Event_Kavo/1", the key main uses.
      if (auto pos = name.find("/repeats:"); pos != std::string::npos) name.resize(pos);
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // A median always overwrites. A single run's time is kept only when nothing is stored yet,
      // which covers runs without repetitions; the mean and deviation rows are ignored.
      if (median) times[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !times.count(name)) times[name] = r.GetAdjustedRealTime();
      // Aggregate rows carry the counter's own statistic, so the stddev row holds the spread of
      // the ratio, not a ratio. With rows in the order mean, median, stddev, the mean is stored
      // first, the median replaces it and the stddev is refused because an entry exists.
      if (auto it = r.counters.find("ratio"); it != r.counters.end() && (median || !ratios.count(name)))
        ratios[name] = it->second.value;
    }
    // The base class still prints the usual table; the override only collects on the way.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  // The "ratio" counters of benchmarks that time their baseline themselves.
  std::map<std::string, double> ratios;
};

// Prints nothing when either benchmark has no stored time, for example when a command-line filter
// left it out, or when the divisor isn't positive. Both times must be in the same unit, which
// holds while the benchmarks keep the default one.
void PrintRatio(const RatioReporter& rep, const std::string& a, const std::string& b, const char* goal) {
  auto ia = rep.times.find(a), ib = rep.times.find(b);
  if (ia == rep.times.end() || ib == rep.times.end() || ib->second <= 0) return;
  std::printf("ratio %s / %s = %.2f (%s)\n", a.c_str(), b.c_str(), ia->second / ib->second, goal);
}

}  // namespace

int main(int argc, char** argv) {
  Engine::Log::SetConsoleEnabled(false);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  // Fills rep's maps as the runs finish, so every ratio below has to be printed after this call.
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (const char* n : {"1", "10"}) {
    const std::string k = std::string("BM_Event_Kavo/") + n;
    PrintRatio(rep, k, std::string("BM_Event_HashMap/") + n, "goal <= 1.2");
    PrintRatio(rep, k, std::string("BM_Event_Signals2/") + n, "goal < 1");
    PrintRatio(rep, k, std::string("BM_Event_Direct/") + n, "information");
  }
  // Reads the ratios map, not times: the time of an interleaved benchmark is the sum of both sides
  // and says nothing about their proportion.
  for (const char* name : {"BM_EventRatio/1", "BM_EventRatio/10"})
    if (auto it = rep.ratios.find(name); it != rep.ratios.end())
      std::printf("ratio %s (raise / hash-map lookup, interleaved) = %.2f (goal <= 1.2)\n", name, it->second);
  PrintRatio(rep, "BM_Scheduler_Pass", "BM_Scheduler_PlainLoop", "goal <= 2, every event fires");
  PrintRatio(rep, "BM_Scheduler_PassNotDue", "BM_Scheduler_PlainLoop", "information, no event due");
  for (const auto& [name, goal] : {std::pair{"BM_SchedulerRatio/1", "goal <= 2, every event fires"},
                                   std::pair{"BM_SchedulerRatio/0", "information, no event due"}})
    if (auto it = rep.ratios.find(name); it != rep.ratios.end())
      std::printf("ratio %s (pass / plain loop, interleaved) = %.2f (%s)\n", name, it->second, goal);
  PrintRatio(rep, "BM_Format_Kavo", "BM_Format_Fmt", "information");
  benchmark::Shutdown();
  return 0;
}
