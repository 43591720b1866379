#include "server/school_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include "server/game_api.h"
#include "server/teacher_site.h"

namespace MbServer {

namespace {

// httplib's own pool queues without bound. This one holds at most maxQueued accepted
// connections; when full, the accepting thread waits, so further clients wait in the
// system's listen backlog instead of piling up in memory.
class BoundedPool : public httplib::TaskQueue {
public:
  BoundedPool(int threads, int maxQueued, std::function<void()> idle)
      : _maxQueued(static_cast<size_t>(std::max(1, maxQueued))), _idle(std::move(idle)) {
    for (int i = 0; i < std::max(1, threads); ++i) _workers.emplace_back([this] { Work(); });
  }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(_mutex);
    _roomLeft.wait(lock, [this] { return _jobs.size() < _maxQueued || _shutdown; });
    _jobs.push_back(std::move(fn));
    _hasWork.notify_one();
  }

  void on_idle() override { _idle(); }

  void shutdown() override {
    {
      std::lock_guard lock(_mutex);
      _shutdown = true;
    }
    _hasWork.notify_all();
    _roomLeft.notify_all();
    for (std::thread& t : _workers) t.join();
  }

private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(_mutex);
        _hasWork.wait(lock, [this] { return !_jobs.empty() || _shutdown; });
        // Queued connections are still served on shutdown: each job also closes its socket.
        if (_jobs.empty()) return;
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
      _roomLeft.notify_one();
      job();
    }
  }

  const size_t _maxQueued;
  std::function<void()> _idle;
  std::vector<std::thread> _workers;
  std::deque<std::function<void()>> _jobs;
  std::mutex _mutex;
  std::condition_variable _hasWork;
  std::condition_variable _roomLeft;
  bool _shutdown = false;
};

// httplib listens with a backlog of 5, so a class of tablets connecting at once would see
// dropped connection attempts, retried by their systems only a second later. Widen it.
template <class Base>
class Listener : public Base {
public:
  using Base::Base;
  void WidenBacklog() {
    socket_t sock = this->svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
  }
};

// Names the reason a bind failed, found by trying the same address once more on a socket of
// our own (the listener does not keep errno): most often another server holds the port.
std::string WhyNoListen(const std::string& host, int port) {
  if (port <= 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const std::string ip = host == "localhost" ? "127.0.0.1" : host;
  if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return {};
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return {};
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  std::string why;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    why = errno == EADDRINUSE ? std::string(": the port is already in use (is another server running?)")
                              : std::string(": ") + std::strerror(errno);
  }
  ::close(sock);
  return why;
}

using HttpServer = Listener<httplib::Server>;
using HttpsServer = Listener<httplib::SSLServer>;

} // namespace

struct SchoolServer::Impl {
  std::unique_ptr<SchoolDb> db;
  std::unique_ptr<GameApi> api;
  std::unique_ptr<TeacherStore> teachers;
  std::unique_ptr<TeacherSite> site;
  std::unique_ptr<httplib::Server> http;
  std::function<void()> widenBacklog;
  bool tls = false;
  std::thread listener;
  int port = 0;
  std::function<void(std::string_view)> log;
};

std::unique_ptr<SchoolServer> SchoolServer::Start(const ServerOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->log = options.log;
  auto fail = [&](const std::string& why) -> std::unique_ptr<SchoolServer> {
    if (options.log) options.log(why);
    return nullptr;
  };
  try {
    impl->db = std::make_unique<SchoolDb>(options.dbPath, options.db);
  } catch (const std::exception& e) {
    return fail(std::string("school server: ") + e.what());
  }
  impl->api = std::make_unique<GameApi>(*impl->db, options.log);
  try {
    impl->teachers = std::make_unique<TeacherStore>(options.dbPath, *impl->db, options.db);
  } catch (const std::exception& e) {
    return fail(std::string("school server: ") + e.what());
  }

  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
    return fail("school server: a TLS certificate needs its key and a key its certificate");
  }
  if (!options.tlsCertFile.empty()) {
    auto https = std::make_unique<HttpsServer>(options.tlsCertFile.c_str(), options.tlsKeyFile.c_str());
    if (!https->is_valid()) {
      return fail("school server: cannot use the certificate " + options.tlsCertFile + " with the key " +
                  options.tlsKeyFile + " (unreadable, not PEM, or not a pair)");
    }
    // Tablets of the last years all speak TLS 1.2 or later; nothing older is offered.
    SSL_CTX_set_min_proto_version(https->ssl_context(), TLS1_2_VERSION);
    HttpsServer* raw = https.get();
    impl->widenBacklog = [raw] { raw->WidenBacklog(); };
    impl->http = std::move(https);
    impl->tls = true;
  } else {
    auto plain = std::make_unique<HttpServer>();
    HttpServer* raw = plain.get();
    impl->widenBacklog = [raw] { raw->WidenBacklog(); };
    impl->http = std::move(plain);
  }
  httplib::Server& http = *impl->http;
  int threads = options.threads;
  int maxQueued = options.maxQueued;
  SchoolDb* db = impl->db.get();
  auto log = options.log;
  // While no request comes in, write the batched session activity within a second.
  auto idle = [db, log] {
    try {
      db->Flush();
    } catch (const std::exception& e) {
      if (log) log(std::string("school server: ") + e.what());
    }
  };
  http.new_task_queue = [threads, maxQueued, idle] { return new BoundedPool(threads, maxQueued, idle); };
  http.set_idle_interval(1, 0);
  http.set_payload_max_length(kMaxBody);
  // Short timeouts keep a worker from being held by a client that went quiet.
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  http.set_keep_alive_timeout(2);
  // Answers are small; do not hold them back waiting for the client's acknowledgement.
  http.set_tcp_nodelay(true);
  GameApi* api = impl->api.get();
  http.Post(R"(/api/(game/login|game/userInfo|game/prog/save|game/over))",
            [api](const httplib::Request& req, httplib::Response& res) {
              res.set_content(api->Handle(req.matches[1].str(), req.body), "application/json; charset=utf-8");
            });
  impl->site = std::make_unique<TeacherSite>(*impl->db, *impl->teachers, TeacherSite::Options{impl->tls, options.log});
  impl->site->Register(http);
  // GameApi answers every failure itself; this is the last guard, and still a game answer
  // rather than a 500 the game would retry.
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 200;
    res.set_content(GameApi::InternalError(), "application/json; charset=utf-8");
  });

  // httplib's default also sets SO_REUSEPORT, which lets a second server start on the same
  // port and silently take half of the requests. Only reuse the address of a closed server.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  int port = options.port;
  if (port == 0) {
    port = http.bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!http.bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port <= 0) {
    return fail("school server: cannot listen on " + options.host + ":" + std::to_string(options.port) +
                WhyNoListen(options.host, options.port));
  }
  impl->port = port;
  impl->widenBacklog();
  impl->listener = std::thread([&http] { http.listen_after_bind(); });
  // stop() only acts on a running server, so wait until the listener runs before handing out
  // a server that may be stopped at once.
  for (int i = 0; i < 5000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (options.log) {
    options.log(std::string("school server listening on ") + (impl->tls ? "https://" : "http://") + options.host + ":" +
                std::to_string(port));
  }
  return std::unique_ptr<SchoolServer>(new SchoolServer(std::move(impl)));
}

SchoolServer::SchoolServer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SchoolServer::~SchoolServer() { Stop(); }

int SchoolServer::Port() const { return _impl->port; }

bool SchoolServer::IsTls() const { return _impl->tls; }

SchoolDb& SchoolServer::Db() { return *_impl->db; }

TeacherStore& SchoolServer::Teachers() { return *_impl->teachers; }

void SchoolServer::Stop() {
  if (!_impl->listener.joinable()) return;
  _impl->http->stop();
  _impl->listener.join();
}

} // namespace MbServer
