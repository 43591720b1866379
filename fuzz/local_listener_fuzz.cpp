// Requests to the framework's local HTTP listener, as any program on the device could send
// them: every byte sequence is answered or refused, and the listener keeps answering.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "framework/net/k_web_listener.h"
#include "fuzz/fuzz_support.h"

namespace {

// Reads every part of the request the way a handler of the game would.
class ReadingListener : public Kavo::KWebListener {
 protected:
  int ReadDataGet(Kavo::KListenerContext& ctx) override {
    const auto& r = ctx.Request;
    if (r.Header("Content-Type").empty() && r.Query.find("fail") != std::string::npos) return 400;
    ctx.Response.Headers.emplace_back("X-Path-Length", std::to_string(r.Path.size()));
    return r.Path == "/" ? 200 : 404;
  }
  Engine::Task<int> ReadDataPost(Kavo::KListenerContext& ctx) override {
    co_return ctx.Request.Body.empty() ? 400 : 201;
  }
};

std::unique_ptr<ReadingListener> s_listener;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  s_listener = std::make_unique<ReadingListener>();
  s_listener->Config.ReadTimeoutSeconds = 1;
  s_listener->Config.WriteTimeoutSeconds = 1;
  s_listener->Config.MaxBodyBytes = 64 * 1024;
  if (!s_listener->StartHttpListener(0)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A closing request after the input ends the connection once the input's own requests are
  // answered; an input that leaves a request open is cut off after a short silence.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes += "\r\n\r\nGET /last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  FuzzSupport::Exchange(s_listener->Port(), bytes, 20);
  // Still listening, and still answering a plain request. On a loaded machine one try may find
  // every worker busy for a moment; a listener that stays silent a second time has stopped.
  const std::string plain = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (int attempt = 0;; ++attempt) {
    const std::string answer = FuzzSupport::Exchange(s_listener->Port(), plain);
    if (answer.rfind("HTTP/1.1 200", 0) == 0) break;
    std::fprintf(stderr, "the listener answered (try %d): %s\n", attempt + 1, answer.substr(0, 200).c_str());
    if (attempt == 1) __builtin_trap();
  }
  return 0;
}
