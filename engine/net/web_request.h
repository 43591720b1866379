#pragma once
// HTTP requests advanced by the frame loop (frame step 7) through libcurl's multi interface, so
// the game never blocks on the network. A `WebRequest` is a shared handle: the request goes on
// when handles are dropped, and routines and tasks can `co_await` it. Server certificates are
// always verified; only http and https are spoken.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/web_form.h"

namespace Engine {

enum class WebResult {
  InProgress,
  Success,
  ConnectionError,      // no answer: refused, unreachable, time-out, TLS failure
  ProtocolError,        // the server answered with an error status (400 and above)
  DataProcessingError,  // the answer could not be taken in (larger than the cap)
};
const char* WebResultName(WebResult result);

class WebRequest {
 public:
  struct State;

  WebRequest() = default;

  static WebRequest Get(std::string url);
  // A form post: URL-encoded, or multipart when the form carries files.
  static WebRequest Post(std::string url, const WebForm& form);
  static WebRequest PostMultipart(std::string url, const WebForm& form);
  // A raw body with its content type.
  static WebRequest Post(std::string url, std::string body, std::string contentType);
  static WebRequest Put(std::string url, std::string body, std::string contentType = "application/octet-stream");

  // Settings, before Send.
  WebRequest& SetRequestHeader(const std::string& name, const std::string& value);
  WebRequest& SetTimeout(float seconds);         // the whole exchange; 0 = the default (60 s)
  WebRequest& SetConnectTimeout(float seconds);  // 0 = the default (10 s)
  WebRequest& SetMaxResponseBytes(std::int64_t bytes);  // 0 = the default (16 MiB)
  // Redirects are not followed unless asked; then only to the same scheme, host and port (see
  // engine/net/redirects.h). A redirect that is not followed ends as a ProtocolError.
  WebRequest& SetFollowRedirects(bool follow);

  // Starts the request (once); returns the handle so it can be awaited at once.
  WebRequest& Send();
  void Abort();

  bool Valid() const { return static_cast<bool>(_state); }
  bool IsDone() const;
  WebResult Result() const;
  bool Succeeded() const { return Result() == WebResult::Success; }
  // The HTTP status (0 when there was no answer).
  long ResponseCode() const;
  const std::string& Error() const;
  const std::string& Text() const;
  // Response headers by lower-case name (the last one wins for repeated names).
  std::string GetResponseHeader(const std::string& name) const;
  const std::map<std::string, std::string>& ResponseHeaders() const;
  const std::string& Url() const;
  const std::string& Method() const;

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> h) const;
    WebResult await_resume() const noexcept;
  };
  Awaiter operator co_await() const noexcept { return Awaiter{_state}; }

 private:
  explicit WebRequest(std::shared_ptr<State> s) : _state(std::move(s)) {}
  std::shared_ptr<State> _state;
};

// The runner of requests in flight.
class WebRequests {
 public:
  // Advances transfers without waiting (the frame loop calls this in its web-request phase).
  static void Update();
  // Waits up to `milliseconds` for network activity, then advances (tests and idle loops).
  static void Poll(int milliseconds);
  static int InFlight();
  // The certificate authorities (a PEM file) to verify servers against instead of the system's,
  // for a school server with an authority of its own; empty: the system's. Verification itself
  // is never turned off.
  static void SetCaFile(std::string path);
  static void Reset();
};

}  // namespace Engine
