#pragma once
// KWebListener: the framework's embedded HTTP server. It listens on one port (the loopback
// address unless the prefix setting names another), answers each request on a worker, and leaves
// GET and POST handling to two overridable operations that return the status to send; the answer's
// body is the status's name. Request bodies, headers and requests in flight are capped, and the
// listener can be stopped.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/task.h"
#include "framework/net/k_web_types.h"

namespace httplib {
class Server;
}

namespace Kavo {

// One request and the answer being built for it.
struct KListenerContext {
  struct RequestData {
    std::string Method;
    std::string Path;
    std::string Query;
    KHeaderList Headers;
    std::string Body;
    std::string RemoteAddress;
    std::string Header(std::string_view name) const;
  } Request;
  struct ResponseData {
    int StatusCode = 200;
    KHeaderList Headers;  // extra headers a handler adds; the body is written by the listener
  } Response;
};

class KWebListener {
 public:
  // A label derived classes may put beside their handler operations.
  struct Document {
    explicit Document(std::string name) : Name(std::move(name)) {}
    std::string Name;
  };

  struct Settings {
    // "{0}" stands for the port. "http://*:{0}/" (every address) must be asked for explicitly.
    std::string Prefix = "http://127.0.0.1:{0}/";
    std::size_t MaxBodyBytes = 1u << 20;
    std::size_t MaxConcurrentRequests = 8;
    std::size_t MaxQueuedConnections = 64;
    int ReadTimeoutSeconds = 5;
    int WriteTimeoutSeconds = 5;
    // How long a POST handler may take before the request is answered 503.
    int HandlerTimeoutSeconds = 30;
  };

  KWebListener();
  virtual ~KWebListener();
  KWebListener(const KWebListener&) = delete;
  KWebListener& operator=(const KWebListener&) = delete;

  Settings Config;

  // Starts listening; false (with the failure logged) when the port cannot be taken. Port 0 takes
  // any free port (see Port()).
  bool StartHttpListener(int port);
  // Stops accepting, lets requests in flight finish, and joins the accept loop.
  void Stop();
  bool IsListening() const;
  int Port() const { return _port; }

  // The name a status is answered with ("OK", "NotFound"); the number itself when unnamed.
  static std::string StatusName(int status);

 protected:
  virtual int ReadDataGet(KListenerContext& ctx);
  virtual Engine::Task<int> ReadDataPost(KListenerContext& ctx);

  std::unique_ptr<httplib::Server> _http_listener;

 private:
  void Handle(KListenerContext& ctx);
  std::thread _acceptLoop;
  int _port = 0;
};

}  // namespace Kavo
