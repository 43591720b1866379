// Plays many children at once against one or more school server instances on loopback for a
// fixed time, then reads every child's record back and compares it with the last save the
// server acknowledged. Prints requests per second, latency percentiles per kind of request,
// errors and lost saves, and writes the same figures (and each child's acknowledged progress
// saves, for a check against the database) as JSON. school_load.py starts the servers and the
// database around it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "bench/school_load/simulated_child.h"

namespace {

using MbLoad::Clock;
using MbLoad::Kind;
using nlohmann::json;

// Printed to standard output for --help, and after the error message when main catches an
// exception. The defaults quoted here are plain text: the values used are the ones LoadSettings
// starts with, so change both together.
constexpr const char* kUsage = R"(Usage: school_load_client --ports P1[,P2...] --accounts FILE [options]
  --host ADDRESS          the instances' loopback address (default 127.0.0.1)
  --children N            simulated children (default 500; at most the accounts given)
  --seconds S             length of the timed run (default 60)
  --ramp S                logins spread over the first S seconds (default 20)
  --think-ms M            mean pause between a child's actions (default 200)
  --signal-seconds S      the session signal's interval (default 10)
  --source-addresses N    bind to 127.0.0.2 ... 127.0.0.(1+N); 0: do not bind (default 16)
  --json FILE             write the figures and each child's acknowledged saves here
The accounts file holds one "login password" pair a line.
)";

// Times are in milliseconds. With no samples all three stay 0, which then means "nothing
// measured", not "instant".
struct Percentiles {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, p999 = 0;
};

// Sorts the caller's vector in place, so the order in which samples were merged is lost. Samples
// come in as microseconds.
Percentiles Measure(std::vector<std::uint32_t>& micros) {
  Percentiles p;
  p.count = micros.size();
  if (micros.empty()) return p;
  std::sort(micros.begin(), micros.end());
  // Nearest rank: the result is always a measured sample, never an interpolated one. With 250
  // samples, q = 0.99 gives ceil(247.5) = 248, so index 247; q = 0.999 gives ceil(249.75) = 250,
  // the largest sample. The clamp keeps the rank from 1 to the sample count, so the subtraction
  // cannot wrap.
  auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(micros.size())));
    return micros[std::clamp<std::size_t>(i, 1, micros.size()) - 1] / 1000.0;
  };
  p.p50 = at(0.50);
  p.p99 = at(0.99);
  p.p999 = at(0.999);
  return p;
}

// Splits at commas, so "8001,8002" gives two instances. An empty item, as in "8001,,8002", or a
// word becomes 0 in atoi and is refused by the range check; an empty text yields no items and is
// refused after the loop.
std::vector<int> Ports(const std::string& text) {
  std::vector<int> ports;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    int port = std::atoi(item.c_str());
    if (port <= 0 || port > 65535) throw std::runtime_error("bad port \"" + item + "\"");
    ports.push_back(port);
  }
  if (ports.empty()) throw std::runtime_error("no ports given");
  return ports;
}

json Figures(const Percentiles& p, std::int64_t errors) {
  return json{{"requests", p.count}, {"errors", errors}, {"p50_ms", p.p50}, {"p99_ms", p.p99}, {"p999_ms", p.p999}};
}

// Goes through options, accounts, timed run, read-back, merge and report, in that order. Bad input
// throws before the first thread starts, so main can simply print the message; the return value is
// the process exit code.
int Run(int argc, char** argv) {
  MbLoad::LoadSettings settings;
  std::string accountsFile, jsonFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Except for --help, each option takes exactly one value, so this check covers the read of
    // argv[++i] for all the branches below.
    if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--ports") settings.ports = Ports(value);
    else if (arg == "--host") settings.host = value;
    else if (arg == "--accounts") accountsFile = value;
    else if (arg == "--children") settings.children = std::stoi(value);
    else if (arg == "--seconds") settings.seconds = std::stod(value);
    else if (arg == "--ramp") settings.rampSeconds = std::stod(value);
    else if (arg == "--think-ms") settings.thinkMilliseconds = std::stoi(value);
    else if (arg == "--signal-seconds") settings.signalSeconds = std::stod(value);
    else if (arg == "--source-addresses") settings.sourceAddresses = std::stoi(value);
    else if (arg == "--json") jsonFile = value;
    else throw std::runtime_error("unknown option " + arg);
  }
  if (settings.ports.empty() || accountsFile.empty()) throw std::runtime_error("--ports and --accounts are needed");
  // Bounded in count and time whatever is asked: this is a measurement, not a flood.
  if (settings.children < 1 || settings.children > 5000) throw std::runtime_error("--children must be 1 to 5000");
  if (settings.seconds <= 0 || settings.seconds > 600) throw std::runtime_error("--seconds must be above 0 and at most 600");
  if (settings.thinkMilliseconds < 1) throw std::runtime_error("--think-ms must be at least 1");
  if (settings.sourceAddresses < 0 || settings.sourceAddresses > 250) throw std::runtime_error("--source-addresses must be 0 to 250");
  if (settings.signalSeconds <= 0) throw std::runtime_error("--signal-seconds must be above 0");
  // A run shorter than the ramp pulls the ramp in: --seconds 10 with a ramp of 20 gives 10. This
  // has to follow the check on seconds, because std::clamp needs its lower bound not to exceed the
  // upper one.
  settings.rampSeconds = std::clamp(settings.rampSeconds, 0.0, settings.seconds);

  std::vector<std::pair<std::string, std::string>> accounts;
  std::ifstream in(accountsFile);
  // Reading stops as soon as there is one account per child. Lines with fewer than two words are
  // skipped, and words after the second are ignored.
  for (std::string line; std::getline(in, line) && accounts.size() < static_cast<std::size_t>(settings.children);) {
    std::istringstream words(line);
    std::string login, password;
    if (words >> login >> password) accounts.emplace_back(login, password);
  }
  if (accounts.size() < static_cast<std::size_t>(settings.children))
    throw std::runtime_error("the accounts file holds " + std::to_string(accounts.size()) + " accounts for " +
                             std::to_string(settings.children) + " children");

  // The children outlive both groups of threads, since Check and the merge below use what Play
  // recorded. The vector must not grow once threads run: they hold references to its elements.
  std::vector<std::unique_ptr<MbLoad::SimulatedChild>> children;
  for (int i = 0; i < settings.children; ++i)
    children.push_back(std::make_unique<MbLoad::SimulatedChild>(settings, i, accounts[i].first, accounts[i].second));

  // The common start lies 100 ms ahead, so thread creation can get under way before the timed
  // period begins. All children share the same start and end.
  const auto start = Clock::now() + std::chrono::milliseconds(100);
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.seconds));
  std::cout << "timed run started: " << settings.children << " children, " << settings.ports.size() << " instance(s), "
            << settings.seconds << " s" << std::endl;
  std::vector<std::thread> threads;
  // The lambda captures a reference to the vector's element, not to a loop variable that ends with
  // each pass, so it stays valid after the loop.
  for (auto& child : children) threads.emplace_back([&child, start, end] { child->Play(start, end); });
  for (std::thread& t : threads) t.join();
  // Taken once the last child is done, so requests that run past the planned end lengthen the time
  // they are divided by. The 100 ms before the start are not counted.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << "timed run over after " << elapsed << " s; reading every record back" << std::endl;
  // Clearing is allowed only because all threads are joined; destroying a joinable std::thread
  // ends the program. The joins also mean that no child is still saving when the first record is
  // read back.
  threads.clear();
  for (auto& child : children) threads.emplace_back([&child] { child->Check(); });
  for (std::thread& t : threads) t.join();

  // Merge the tallies.
  constexpr std::size_t kKinds = MbLoad::Tally::kKinds;
  // From here on a single thread reads the tallies, after the joins, so no locks are needed.
  std::array<std::vector<std::uint32_t>, kKinds> micros;
  std::array<std::int64_t, kKinds> errors{};
  std::vector<std::uint32_t> all, steady;
  // One slot per started second and one more for answers after the end: 60 s gives 61 slots, 2.5 s
  // gives 4. Anything a child counted beyond that is dropped in the merge.
  std::vector<std::int64_t> perSecond(static_cast<std::size_t>(std::ceil(settings.seconds)) + 1, 0);
  std::int64_t failovers = 0, busy = 0, inDoubt = 0, resolved = 0, loggedIn = 0, lost = 0, checked = 0;
  std::vector<std::string> samples;
  json perChild = json::array();
  for (auto& child : children) {
    const MbLoad::Tally& t = child->tally;
    for (std::size_t k = 0; k < kKinds; ++k) {
      micros[k].insert(micros[k].end(), t.micros[k].begin(), t.micros[k].end());
      // Read-back requests run after elapsed was taken, so including them would raise the rate and
      // mix untimed latencies into the overall percentiles.
      if (k != static_cast<std::size_t>(Kind::Verify)) all.insert(all.end(), t.micros[k].begin(), t.micros[k].end());
      errors[k] += t.errors[k];
    }
    steady.insert(steady.end(), t.steadyMicros.begin(), t.steadyMicros.end());
    for (std::size_t s = 0; s < t.perSecond.size() && s < perSecond.size(); ++s) perSecond[s] += t.perSecond[s];
    failovers += t.failovers;
    busy += t.busyRetries;
    inDoubt += t.inDoubt;
    resolved += t.staleResolved;
    // The limit of 20 is shared by all children and by the lost-save messages, so the report stays
    // short even if every child fails. The counters are not limited.
    for (const std::string& s : t.errorSamples)
      if (samples.size() < 20) samples.push_back(child->outcome.login + " " + s);
    const MbLoad::ChildOutcome& o = child->outcome;
    loggedIn += o.loggedIn;
    checked += o.checked;
    if (o.lost) {
      ++lost;
      if (samples.size() < 20) samples.push_back(o.login + " lost save: " + o.lostWhy);
    }
    // Written for every child, including those that never logged in.
    perChild.push_back({{"login", o.login},
                        {"loggedIn", o.loggedIn},
                        {"ackedProgress", o.ackedProgress},
                        {"inDoubtProgress", o.inDoubtProgress},
                        {"lastGrade", o.lastGrade},
                        {"lastStage", o.lastStage},
                        {"lastProgressCertain", o.lastProgressCertain},
                        {"ackedRevision", o.ackedRevision},
                        {"lost", o.lost}});
  }
  // Read-back errors are left out here as they are from the latencies; they show in their own row
  // and under "kinds".
  std::int64_t timedErrors = 0;
  for (std::size_t k = 0; k < kKinds; ++k)
    if (k != static_cast<std::size_t>(Kind::Verify)) timedErrors += errors[k];
  Percentiles overall = Measure(all);
  // Only answered requests count: 30000 answers in 60 s are 500 per second, however many attempts
  // failed.
  const double rps = static_cast<double>(overall.count) / elapsed;
  Percentiles afterLogins = Measure(steady);

  std::printf("%-16s %9s %7s %9s %9s %9s\n", "request", "answered", "errors", "p50 ms", "p99 ms", "p99.9 ms");
  json kinds = json::object();
  for (std::size_t k = 0; k < kKinds; ++k) {
    Percentiles p = Measure(micros[k]);
    std::printf("%-16s %9zu %7lld %9.2f %9.2f %9.2f\n", MbLoad::kKindNames[k], p.count, static_cast<long long>(errors[k]), p.p50,
                p.p99, p.p999);
    kinds[MbLoad::kKindNames[k]] = Figures(p, errors[k]);
  }
  std::printf("%-16s %9zu %7lld %9.2f %9.2f %9.2f\n", "all timed", overall.count, static_cast<long long>(timedErrors), overall.p50,
              overall.p99, overall.p999);
  // The errors column is blank because steadyMicros holds latencies only; the JSON puts 0 in the
  // same place.
  std::printf("%-16s %9zu %7s %9.2f %9.2f %9.2f\n", "after the logins", afterLogins.count, "", afterLogins.p50, afterLogins.p99,
              afterLogins.p999);
  std::printf("requests per second: %.0f over %.1f s (%lld of %d children logged in)\n", rps, elapsed, static_cast<long long>(loggedIn),
              settings.children);
  std::printf("attempts without an answer, sent on: %lld (in doubt: %lld; saves found stored on the next try: %lld); busy retries: %lld\n",
              static_cast<long long>(failovers), static_cast<long long>(inDoubt), static_cast<long long>(resolved),
              static_cast<long long>(busy));
  std::printf("errors: %lld; records read back: %lld, acknowledged saves lost: %lld\n", static_cast<long long>(timedErrors),
              static_cast<long long>(checked), static_cast<long long>(lost));
  for (const std::string& s : samples) std::printf("  %s\n", s.c_str());
  std::fflush(stdout);

  if (!jsonFile.empty()) {
    json out = {{"children", settings.children},
                {"instances", settings.ports.size()},
                {"seconds", elapsed},
                {"thinkMs", settings.thinkMilliseconds},
                {"sourceAddresses", settings.sourceAddresses},
                {"requestsPerSecond", rps},
                {"all", Figures(overall, timedErrors)},
                {"kinds", kinds},
                {"afterLogins", Figures(afterLogins, 0)},
                {"perSecond", perSecond},
                {"loggedIn", loggedIn},
                {"failovers", failovers},
                {"inDoubt", inDoubt},
                {"staleResolved", resolved},
                {"busyRetries", busy},
                {"errors", timedErrors},
                {"checked", checked},
                {"lostSaves", lost},
                {"errorSamples", samples},
                {"perChild", perChild}};
    // The temporary stream is flushed and closed at the end of this statement, before the exit
    // code is returned.
    std::ofstream(jsonFile) << out.dump(1) << "\n";
  }
  // 0 needs all three: no timed errors, no lost saves and every child logged in. Otherwise 1, with
  // the full report already printed; 2 is left to main for runs stopped by an exception.
  return timedErrors == 0 && lost == 0 && loggedIn == settings.children ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "school_load_client: " << e.what() << "\n\n" << kUsage;
    return 2;
  }
}
