// Requests per second of the framework's web client against a loopback server, next to a plain
// libcurl loop making the same requests on one reused handle. The "ratio" counter is the client's
// rate over the plain loop's (goal: at least 0.8).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/net/k_web_client.h"

#include <cstdio>

namespace {

double g_ratio = -1;

struct LoopbackServer {
  httplib::Server http;
  std::thread thread;
  int port = 0;
  LoopbackServer() {
    http.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
    http.set_keep_alive_max_count(1000000);
    http.set_tcp_nodelay(true);
    http.set_keep_alive_timeout(1);
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    http.stop();
    thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/ping"; }
};

LoopbackServer& Server() {
  static LoopbackServer s;
  return s;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// Seconds for `requests` plain blocking libcurl requests on one reused handle.
double PlainSeconds(CURL* e, int requests) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < requests; ++i) curl_easy_perform(e);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits the way a frame loop does, by looking at the task, so that the figure is the client's
// and not a condition variable's wake-up.
bool GetOnce(const std::string& url) {
  auto task = Kavo::KWebClient::GetAsync(url);
  while (!task.IsDone()) std::this_thread::yield();
  return task.Result() != nullptr;
}

// Batches of the client's requests alternate with batches of the plain loop, so that both see
// the same load on the machine.
void BM_KWebClientGet(benchmark::State& state) {
  const std::string url = Server().Url();
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  GetOnce(url);  // opens the connections
  PlainSeconds(e, 1);
  constexpr int kBatch = 20;
  double plain = 0, ours = 0;
  int batches = 0;
  for (auto _ : state) {
    plain += PlainSeconds(e, kBatch);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(GetOnce(url));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++batches;
  }
  curl_easy_cleanup(e);
  state.counters["requests_per_s"] = batches * kBatch / ours;
  state.counters["plain_requests_per_s"] = batches * kBatch / plain;
  state.counters["ratio"] = plain / ours;
  g_ratio = plain / ours;
}
BENCHMARK(BM_KWebClientGet)->MinTime(0.5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio >= 0) std::printf("%s = %.4g (%s)\n", "ratio client requests per second / plain libcurl requests per second", g_ratio, "goal >= 0.8");
  return 0;
}
