// "game/over" posts per second from 8 concurrent loopback clients against the school server,
// next to the same clients against a cpp-httplib server that answers a constant. The ratio
// shows what the form reading, the session check and the SQLite write cost on top of HTTP.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/school_db.h"
#include "server/school_server.h"

namespace {

// Also the number of worker threads given to both servers, so each kept-alive client can have a
// worker to itself. One run is 8 times 250, or 2000 posts.
constexpr int kClients = 8;
constexpr int kPostsPerClient = 250;

// Filled by the benchmarks and read by main once they have finished. A key is missing when its
// benchmark did not run.
std::map<std::string, double> g_rates;

// Runs kClients threads that each post its own form kPostsPerClient times; returns posts/s.
double RunClients(int port, const std::vector<std::string>& forms, std::atomic<int>& failures) {
  // The clock starts before the threads do, so starting them and opening the connections are part
  // of the measured time.
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The index is captured by value because the loop changes it while the threads run. The
    // references stay valid because all threads are joined before the function returns.
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      for (int i = 0; i < kPostsPerClient; ++i) {
        auto res = client.Post("/api/game/over", forms[static_cast<size_t>(c)], "application/x-www-form-urlencoded");
        // No answer, another status or a body without code 1 counts as a failure. Failed posts
        // still count in the rate, so a rate means little unless the failures counter is 0.
        if (!res || res->status != 200 || res->body.find("\"code\":1") == std::string::npos) ++failures;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return kClients * kPostsPerClient / seconds;
}

void Report(benchmark::State& state, const char* name, double totalRate, int iterations, int failures) {
  // The mean of the rates of the single runs: 3000 and 5000 posts/s give 4000.
  double rate = totalRate / iterations;
  g_rates[name] = rate;
  state.counters["posts_per_s"] = rate;
  state.counters["failures"] = failures;
}

void BM_GameOverSchoolServer(benchmark::State& state) {
  // mkdtemp writes the final name over the X characters, so it needs a buffer it may change. The
  // server lives in the inner block so that it is gone before the directory is removed.
  std::string pattern = (std::filesystem::temp_directory_path() / "mb-bench-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(pattern.data());
  {
    MbServer::ServerOptions options;
    options.dbPath = (dir / "school.db").string();
    options.threads = kClients;
    options.db.fastHashForTests = true;
    auto server = MbServer::SchoolServer::Start(options);
    if (!server) {
      state.SkipWithError("server did not start");
      return;
    }
    MbServer::SchoolDb& db = server->Db();
    db.AddSchool("벤치 초등학교");
    std::vector<std::string> forms;
    // Each client gets its own student and session. All of this happens before the timed loop, so
    // the cost of creating students and logging in does not enter the rate.
    for (int c = 0; c < kClients; ++c) {
      std::string login = "kid" + std::to_string(c);
      db.AddStudent(login, "pw", {"벤치 초등학교", "학생", 4, c + 1});
      std::string uuid = db.Login(login, "pw").value();
      forms.push_back("userNo=" + db.UserInfo(uuid)->userNo + "&gameNo=13&uuid=" + uuid);
    }
    std::atomic<int> failures{0};
    double total = 0;
    int iterations = 0;
    for (auto _ : state) {
      double rate = RunClients(server->Port(), forms, failures);
      // Turns the rate back into seconds for the manual timer: 2000 posts at 4000 posts/s are 0.5
      // s.
      state.SetIterationTime(kClients * kPostsPerClient / rate);
      total += rate;
      ++iterations;
    }
    Report(state, "school", total, iterations, failures);
  }
  std::filesystem::remove_all(dir);
}
// The iteration count is fixed, so the library does not repeat the 2000 posts until a time goal is
// met.
BENCHMARK(BM_GameOverSchoolServer)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same listen backlog as the school server's, so both see the same connection handling.
class ConstantServer : public httplib::Server {
public:
  // Calling listen again on the bound socket changes its backlog. The subclass is there to reach
  // the socket member, and the call needs a socket that is already bound.
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

void BM_GameOverConstantServer(benchmark::State& state) {
  ConstantServer http;
  // The server takes ownership of the pool returned here and deletes it.
  http.new_task_queue = [] { return new httplib::ThreadPool(kClients); };
  http.set_payload_max_length(MbServer::SchoolServer::kMaxBody);
  http.set_keep_alive_timeout(2);
  http.set_tcp_nodelay(true);
  http.Post("/api/game/over", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"code":1,"error":""})", "application/json; charset=utf-8");
  });
  int port = http.bind_to_any_port("127.0.0.1");
  http.WidenBacklog();
  // listen_after_bind blocks until stop is called, so it needs a thread of its own. The wait below
  // keeps clients from being timed before the server runs.
  std::thread listener([&] { http.listen_after_bind(); });
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The handler looks at nothing in the request, so one made-up form serves all clients.
  std::vector<std::string> forms(kClients, "userNo=0123456789abcdef0123456789abcdef&gameNo=13&uuid=0123456789abcdef0123456789abcdef");
  std::atomic<int> failures{0};
  double total = 0;
  int iterations = 0;
  for (auto _ : state) {
    double rate = RunClients(port, forms, failures);
    state.SetIterationTime(kClients * kPostsPerClient / rate);
    total += rate;
    ++iterations;
  }
  Report(state, "constant", total, iterations, failures);
  // stop makes the listener return; the join must follow before http is destroyed, because the
  // thread uses it by reference.
  http.stop();
  listener.join();
}
BENCHMARK(BM_GameOverConstantServer)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// A wrong password for an unknown login against one for a known login, with the real Argon2id
// limits, alternating so both see the same load: the ratio should stay near 1.
void BM_UnknownLoginVsWrongPassword(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mb-bench-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(pattern.data());
  {
    MbServer::SchoolDb db((dir / "school.db").string());
    db.AddSchool("벤치 초등학교");
    db.AddStudent("kid1", "pw-one", {"벤치 초등학교", "학생", 4, 1});
    // Done before the loop so that its work is not charged to the first login measured.
    db.PrepareLogins();
    std::chrono::duration<double> known{0}, unknown{0};
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      // DoNotOptimize keeps the otherwise unused result from being optimized away.
      benchmark::DoNotOptimize(db.Login("kid1", "wrong"));
      auto middle = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(db.Login("nobody", "wrong"));
      auto end = std::chrono::steady_clock::now();
      known += middle - start;
      unknown += end - middle;
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Dividing the two durations gives a plain number: 1.2 s for unknown against 1.0 s for known
    // is 1.2. Summing over all iterations evens out single slow logins.
    if (known.count() > 0) g_rates["login_ratio"] = unknown / known;
    state.counters["ratio"] = g_rates["login_ratio"];
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UnknownLoginVsWrongPassword)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The count tests come first because indexing a map adds a missing key. With a filter that runs
  // only one of the two servers, no ratio is printed.
  if (g_rates.count("school") && g_rates.count("constant") && g_rates["constant"] > 0) {
    std::printf("ratio game/over school server vs constant server: %.2f (%.0f vs %.0f posts/s, goal >= 0.5)\n",
                g_rates["school"] / g_rates["constant"], g_rates["school"], g_rates["constant"]);
  }
  if (g_rates.count("login_ratio")) {
    std::printf("ratio unknown login vs wrong password: %.2f (goal 0.5 to 2)\n", g_rates["login_ratio"]);
  }
  // The goals are only printed; missing one does not change the exit code.
  return 0;
}
