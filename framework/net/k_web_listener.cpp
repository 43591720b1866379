/*
 * Runs a small HTTP server whose replies consist of a status code, headers and the status name as
 * text. StartHttpListener configures and binds the server, then runs its accept loop on a thread
 * of its own; connections pass through a BoundedTaskQueue to request threads. There each request
 * is copied into a KListenerContext, and Handle passes it to ReadDataPost or ReadDataGet for the
 * status. Stop ends the loop, joins the thread and only then frees the server, after which the
 * listener can start again.
 */
#include "framework/net/k_web_listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <unordered_map>

#include "framework/core/k_format.h"
#include "framework/core/k_logger.h"

namespace Kavo {
namespace {

// A fixed set of request threads with a bounded queue: when the queue is full the accept loop
// waits, so a flood of connections waits in the kernel's backlog instead of in our memory.
class BoundedTaskQueue final : public httplib::TaskQueue {
 public:
  // maxQueued must be at least 1, otherwise enqueue finds no space until shutdown. Jobs being run
  // do not count: 4 threads with a limit of 8 hold up to 12 jobs.
  BoundedTaskQueue(size_t threads, size_t maxQueued) : _maxQueued(maxQueued) {
    for (size_t i = 0; i < threads; ++i) _threads.emplace_back([this] { Work(); });
  }
  ~BoundedTaskQueue() override = default;

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(_mutex);
    // Blocks the calling thread while the queue is full. Shutdown also ends the wait, and the job
    // is then dropped.
    _spaceFree.wait(lock, [&] { return _shutdown || _jobs.size() < _maxQueued; });
    if (_shutdown) return;
    _jobs.push_back(std::move(fn));
    _jobReady.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(_mutex);
      _shutdown = true;
    }
    // Wakes every waiting thread, not just one, because each has to see the flag before join can
    // return.
    _jobReady.notify_all();
    _spaceFree.notify_all();
    for (auto& t : _threads) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(_mutex);
        // Jobs still queued at shutdown are run first; a thread leaves only once the queue is
        // empty.
        _jobReady.wait(lock, [&] { return _shutdown || !_jobs.empty(); });
        if (_jobs.empty()) return;  // shut down and drained
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
      // The slot is free as soon as the job is taken, so a blocked enqueue need not wait for the
      // job to finish.
      _spaceFree.notify_one();
      job();
    }
  }

  size_t _maxQueued;
  // Guards _jobs and _shutdown; both condition variables wait on it.
  std::mutex _mutex;
  std::condition_variable _jobReady, _spaceFree;
  std::deque<std::function<void()>> _jobs;
  std::vector<std::thread> _threads;
  bool _shutdown = false;
};

// "http://127.0.0.1:{0}/" -> "127.0.0.1"; "*" and "+" mean every address.
std::string HostOfPrefix(const std::string& prefix) {
  std::string rest = prefix;
  if (auto p = rest.find("://"); p != std::string::npos) rest = rest.substr(p + 3);
  std::string host;
  // An IPv6 host is bracketed because it contains colons itself: "[::1]:8080" gives "::1", where
  // the cut at the first colon below would fail.
  if (!rest.empty() && rest[0] == '[') {
    host = rest.substr(1, rest.find(']') - 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/"));
  }
  if (host == "*" || host == "+") return "0.0.0.0";
  if (host == "localhost") return "127.0.0.1";
  return host;
}

}  // namespace

// Returns the first match, compared without case. A missing header and an empty one both give an
// empty string.
std::string KListenerContext::RequestData::Header(std::string_view name) const {
  for (const auto& [n, v] : Headers)
    if (EqualsIgnoreCase(n, name)) return v;
  return {};
}

KWebListener::KWebListener() = default;

// Stop joins the accept thread; destroying a std::thread that is still joinable would end the
// process.
KWebListener::~KWebListener() { Stop(); }

std::string KWebListener::StatusName(int status) {
  static const std::unordered_map<int, const char*> names = {
      {100, "Continue"}, {101, "SwitchingProtocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "NonAuthoritativeInformation"}, {204, "NoContent"}, {205, "ResetContent"}, {206, "PartialContent"},
      {300, "MultipleChoices"}, {301, "MovedPermanently"}, {302, "Found"}, {303, "SeeOther"}, {304, "NotModified"},
      {305, "UseProxy"}, {307, "TemporaryRedirect"}, {308, "PermanentRedirect"}, {400, "BadRequest"},
      {401, "Unauthorized"}, {402, "PaymentRequired"}, {403, "Forbidden"}, {404, "NotFound"},
      {405, "MethodNotAllowed"}, {406, "NotAcceptable"}, {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "LengthRequired"},
      {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"}, {414, "RequestUriTooLong"},
      {415, "UnsupportedMediaType"}, {416, "RequestedRangeNotSatisfiable"}, {417, "ExpectationFailed"},
      {426, "UpgradeRequired"}, {429, "TooManyRequests"}, {431, "RequestHeaderFieldsTooLarge"},
      {500, "InternalServerError"}, {501, "NotImplemented"}, {502, "BadGateway"}, {503, "ServiceUnavailable"},
      {504, "GatewayTimeout"}, {505, "HttpVersionNotSupported"}};
  auto it = names.find(status);
  // A code outside the table is named by its number: 299 gives "299".
  return it != names.end() ? it->second : std::to_string(status);
}

int KWebListener::ReadDataGet(KListenerContext&) { return 200; }

Engine::Task<int> KWebListener::ReadDataPost(KListenerContext&) {
  co_await Engine::SwitchToWorker{};
  co_return 200;
}

// Runs on a request thread. A POST handler is a coroutine, so this thread blocks until it
// completes or the time limit passes; every other method is answered directly.
void KWebListener::Handle(KListenerContext& ctx) {
  if (ctx.Request.Method == "POST") {
    auto task = ReadDataPost(ctx);
    // Shared with the callback, so the promise still exists if the task completes after the wait
    // has given up.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    task.OnDone([done] { done->set_value(); });
    if (future.wait_for(std::chrono::seconds(Config.HandlerTimeoutSeconds)) != std::future_status::ready) {
      ctx.Response.StatusCode = 503;
      return;
    }
    ctx.Response.StatusCode = task.Result();
  } else {
    ctx.Response.StatusCode = ReadDataGet(ctx);
  }
}

bool KWebListener::StartHttpListener(int port) {
  if (_http_listener) {
    KLogger::Write("Server Start Fail.");
    KLogger::Write("Please check administrator rights or port numbers.");
    KLogger::Write("KWebListener: this listener is already listening on port " + std::to_string(_port) + ".");
    return false;
  }
  auto server = std::make_unique<httplib::Server>();
  // A copy, because the queue factory below runs later on the accept thread and should see the
  // settings of this start.
  const Settings cfg = Config;
  server->new_task_queue = [cfg] { return new BoundedTaskQueue(cfg.MaxConcurrentRequests, cfg.MaxQueuedConnections); };
  server->set_payload_max_length(cfg.MaxBodyBytes);
  server->set_read_timeout(cfg.ReadTimeoutSeconds, 0);
  server->set_write_timeout(cfg.WriteTimeoutSeconds, 0);
  // An open connection occupies a request thread even while idle, so both the requests per
  // connection and the idle seconds are kept low.
  server->set_keep_alive_max_count(20);
  server->set_keep_alive_timeout(2);
  server->set_tcp_nodelay(true);
  // Only reuse the address of a closed server: a second listener must not share a live port.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  auto answer = [this](const httplib::Request& req, httplib::Response& res) {
    KListenerContext ctx;
    ctx.Request.Method = req.method;
    ctx.Request.Path = req.path;
    ctx.Request.Body = req.body;
    ctx.Request.RemoteAddress = req.remote_addr;
    for (const auto& [n, v] : req.headers) ctx.Request.Headers.emplace_back(n, v);
    // The query is cut from the raw target and stays percent-encoded: "/a?x=%31" gives "x=%31".
    auto q = req.target.find('?');
    if (q != std::string::npos) ctx.Request.Query = req.target.substr(q + 1);
    // A handler's exception is logged and answered with 500 instead of leaving this callback.
    try {
      Handle(ctx);
    } catch (const std::exception& e) {
      KLogger::WriteError("KWebListener: a request handler failed: " + std::string(e.what()));
      ctx.Response.StatusCode = 500;
    }
    int status = ctx.Response.StatusCode;
    // Keeps the status line to three digits; a handler's 0 or 1000 goes out as 500.
    if (status < 100 || status > 999) status = 500;
    res.status = status;
    for (const auto& [n, v] : ctx.Response.Headers) res.set_header(n, v);
    res.set_content(StatusName(status), "text/plain; charset=utf-8");
  };
  // Every method reaches the handlers; the method's spelling decides (only "POST" is a post).
  static const char* kAll = ".*";
  server->Get(kAll, answer);
  server->Post(kAll, answer);
  server->Put(kAll, answer);
  server->Delete(kAll, answer);
  server->Patch(kAll, answer);
  server->Options(kAll, answer);

  // Binding happens here, before the thread starts, so a taken port can be reported through the
  // return value.
  const std::string host = HostOfPrefix(cfg.Prefix);
  int bound = port;
  std::string failure;
  if (port == 0) {
    // Port 0 lets the system choose; the chosen number ends up in _port.
    bound = server->bind_to_any_port(host);
    if (bound < 0) failure = "cannot bind any port on " + host;
  } else if (!server->bind_to_port(host, port)) {
    failure = "cannot listen on " + host + ":" + std::to_string(port) + " (the port is taken or needs rights)";
  }
  // No member has been changed yet, so a failed start leaves the listener ready for another try.
  if (!failure.empty()) {
    KLogger::Write("Server Start Fail.");
    KLogger::Write("Please check administrator rights or port numbers.");
    KLogger::Write("KHttpListenerException: " + failure);
    return false;
  }
  _port = bound;
  _http_listener = std::move(server);
  // The thread gets a plain pointer, which stays valid because Stop joins it before releasing the
  // server.
  httplib::Server* raw = _http_listener.get();
  _acceptLoop = std::thread([raw] { raw->listen_after_bind(); });
  // stop() only acts on a running server, so wait until the accept loop runs.
  for (int i = 0; i < 2000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

bool KWebListener::IsListening() const { return _http_listener && _http_listener->is_running(); }

// Does nothing when not started, so repeated calls are fine. It must not be called from a request
// handler: the accept loop waits for the request threads, and this call waits for the accept loop.
void KWebListener::Stop() {
  if (!_http_listener) return;
  _http_listener->stop();
  if (_acceptLoop.joinable()) _acceptLoop.join();
  _http_listener.reset();
  _port = 0;
}

}  // namespace Kavo
