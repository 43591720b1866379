#pragma once
// KEngineWebRequest: the web-message layer over the engine's own web request (advanced by the
// frame loop, completing on the main thread). EngineWebRequestAwaiter makes an engine request
// awaitable with the completion protocol of the framework's awaiters.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/task.h"
#include "engine/net/web_request.h"
#include "framework/net/k_web_base.h"
#include "framework/net/k_web_types.h"

namespace Kavo {

class EngineWebRequestAwaiter {
 public:
  explicit EngineWebRequestAwaiter(Engine::WebRequest operation);
  Engine::WebRequest asyncOp;
  std::function<void()> continuation;

  bool IsCompleted() const { return asyncOp.IsDone(); }
  void OnCompleted(std::function<void()> c);
  void GetResult() const {}

  bool await_ready() const { return IsCompleted(); }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const {}
};

struct KWebRequestExtensions {
  static EngineWebRequestAwaiter GetAwaiter(Engine::WebRequest operation) { return EngineWebRequestAwaiter(std::move(operation)); }
};

class KEngineWebRequest {
 public:
  using Section = Engine::WebForm::Field;
  // What the data forms accept as their first argument: form pairs or multipart sections for a
  // post, a text or bytes for a put.
  using Data = std::variant<std::monostate, std::map<std::string, std::string>, std::vector<Section>, std::string,
                            std::vector<std::uint8_t>>;

  // The body text of a finished request (also for error statuses), or none after a connection
  // failure or an answer over the size cap (logged).
  static Engine::Task<std::optional<std::string>> SendWebRequest(Engine::WebRequest req);

  static Engine::Task<std::string> SendWebMessageText(eWebRequestMethod method_type, std::string method_name,
                                                      std::vector<std::string> parameters);
  static Engine::Task<std::optional<std::string>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                 std::vector<std::string> parameters);
  template <class T>
  static Engine::Task<KWebBase::WebJsonResponse<T>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                   std::vector<std::string> parameters) {
    Engine::Task<std::string> send = SendWebMessageText(method_type, std::move(method_name), std::move(parameters));
    auto awaiter = send.operator co_await();
    std::string text = co_await awaiter;
    co_return KWebBase::ParseWebResponse<T>(text);
  }

  static Engine::Task<std::string> SendWebMessageText(eWebRequestMethod method_type, std::string method_name, Data data1,
                                                      std::optional<std::vector<std::uint8_t>> data2 = std::nullopt);
  static Engine::Task<std::optional<std::string>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                 Data data1,
                                                                 std::optional<std::vector<std::uint8_t>> data2 = std::nullopt);
  template <class T>
  static Engine::Task<KWebBase::WebJsonResponse<T>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                   Data data1,
                                                                   std::optional<std::vector<std::uint8_t>> data2 = std::nullopt) {
    Engine::Task<std::string> send =
        SendWebMessageText(method_type, std::move(method_name), std::move(data1), std::move(data2));
    auto awaiter = send.operator co_await();
    std::string text = co_await awaiter;
    co_return KWebBase::ParseWebResponse<T>(text);
  }
};

}  // namespace Kavo
