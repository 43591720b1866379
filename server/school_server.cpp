#include "server/school_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "server/game_api.h"
#include "server/http_gate.h"
#include "server/teacher_site.h"

namespace MbServer {

namespace {

// A request the gate has read whole, served to the HTTP library as if it came off the socket;
// the answer is collected and written out at once.
class GateStream : public httplib::Stream {
public:
  explicit GateStream(const GateRequest& request) : _request(request) {}

  bool is_readable() const override { return _read < _request.bytes.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, _request.bytes.size() - _read);
    std::memcpy(ptr, _request.bytes.data() + _read, n);
    _read += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    _answer.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = _request.peerAddress;
    port = _request.peerPort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (::getsockname(_request.fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return;
    if (ss.ss_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }
  socket_t socket() const override { return _request.fd; }

  const std::string& Answer() const { return _answer; }

private:
  const GateRequest& _request;
  size_t _read = 0;
  std::string _answer;
};

// The routes, with the HTTP library's parsing and answer writing, fed by the gate.
class HttpServer : public httplib::Server {
public:
  bool Serve(const GateRequest& original) {
    // The library refuses form bodies over 8 KiB by their content type alone, in code compiled
    // into it. A record save may be larger (the gate has capped it already) and is read by our
    // own form parser, so the copy handed to the library names the body by a type of our own
    // that the library leaves alone; the route reads the same bytes either way.
    const GateRequest* request = &original;
    GateRequest widened;
    if (original.bytes.compare(0, kRecordSaveLine.size(), kRecordSaveLine) == 0) {
      const std::size_t headEnd = original.bytes.find("\r\n\r\n");
      const std::size_t type = original.bytes.find(kFormType);
      if (headEnd != std::string::npos && type != std::string::npos && type < headEnd) {
        widened = original;
        widened.bytes.replace(type, kFormType.size(), kRecordType);
        request = &widened;
      }
    }
    GateStream stream(*request);
    bool closed = false;
    const bool ok = process_request(stream, request->last, closed, nullptr);
    const bool written = HttpGate::WriteAll(*request, stream.Answer(), kWriteMilliseconds);
    return ok && written && !closed;
  }

private:
  static constexpr int kWriteMilliseconds = 5000;
  static constexpr std::string_view kRecordSaveLine = "POST /api/game/record/save ";
  static constexpr std::string_view kFormType = "Content-Type: application/x-www-form-urlencoded\r\n";
  static constexpr std::string_view kRecordType = "Content-Type: application/vnd.mossbrick.record-form\r\n";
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

struct TlsContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// The TLS context of a certificate and its key; null when they cannot be used together.
std::unique_ptr<SSL_CTX, TlsContextFree> MakeTlsContext(const std::string& certFile, const std::string& keyFile) {
  std::unique_ptr<SSL_CTX, TlsContextFree> context(SSL_CTX_new(TLS_server_method()));
  if (!context) return nullptr;
  // Tablets of the last years all speak TLS 1.2 or later; nothing older is offered.
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  const bool usable = SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) == 1 &&
                      SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                      SSL_CTX_check_private_key(context.get()) == 1;
  ERR_clear_error();
  if (!usable) return nullptr;
  return context;
}

} // namespace

struct SchoolServer::Impl {
  std::unique_ptr<SchoolDb> db;
  std::unique_ptr<GameApi> api;
  std::unique_ptr<TeacherStore> teachers;
  std::unique_ptr<TeacherSite> site;
  HttpServer http;
  std::unique_ptr<SSL_CTX, TlsContextFree> tls;
  std::unique_ptr<HttpGate> gate;
  std::thread prepare;
  int port = 0;
  std::function<void(std::string_view)> log;
  std::function<void()> onRequestWaits;

  // The database, opened before the listener starts or, with openInBackground, on `opener`
  // while requests already come in. Until it is open every request waits; once it has failed
  // every request is answered that the server cannot serve.
  std::thread opener;
  std::mutex opening;
  std::condition_variable opened;
  bool open = false;
  std::string openFailure;
  std::atomic<bool> openDone{false};

  // The slow preparation (the logins' stand-in hash, the work of PrepareInBackground) and
  // whether it is still held back (holdPreparation) or the server is stopping.
  std::thread preparer;
  std::mutex preparing;
  std::condition_variable prepared;
  bool busy = false;
  bool held = false;
  bool stopping = false;

  // A game request needs what is prepared, so one that comes in lets held preparation go.
  void WaitPrepared() {
    std::unique_lock lock(preparing);
    if (held) {
      held = false;
      prepared.notify_all();
    }
    prepared.wait(lock, [this] { return !busy; });
  }

  void LetGo() {
    {
      std::lock_guard lock(preparing);
      if (!held) return;
      held = false;
    }
    prepared.notify_all();
  }

  // False when the server stops before held preparation was let go: it is then not done.
  bool MayPrepare() {
    std::unique_lock lock(preparing);
    prepared.wait(lock, [this] { return !held || stopping; });
    return !held;
  }

  ~Impl() {
    {
      std::lock_guard lock(preparing);
      stopping = true;
    }
    prepared.notify_all();
    for (std::thread* t : {&opener, &preparer, &prepare})
      if (t->joinable()) t->join();
  }

  // True once the database is open; false when it could not be opened. `request`: a request
  // waits, which tests may hear of.
  bool WaitOpen(bool request = false) {
    if (openDone.load(std::memory_order_acquire)) return open;
    // Whoever waits needs the database now, so an opening still held back goes ahead.
    LetGo();
    if (request && onRequestWaits) onRequestWaits();
    std::unique_lock lock(opening);
    opened.wait(lock, [this] { return open || !openFailure.empty(); });
    return open;
  }

  void FinishOpen(std::string failure, bool report = true) {
    {
      std::lock_guard lock(opening);
      if (failure.empty()) {
        open = true;
      } else {
        openFailure = std::move(failure);
        if (log && report) log(openFailure);
      }
      openDone.store(true, std::memory_order_release);
    }
    opened.notify_all();
  }

  // The database and everything that answers from it, with the routes; an empty text when all
  // is well, else why not. Runs before any request is served.
  std::string Open(const ServerOptions& options);
};

std::string SchoolServer::Impl::Open(const ServerOptions& options) {
  try {
    db = std::make_unique<SchoolDb>(options.dbPath, options.db);
  } catch (const std::exception& e) {
    return std::string("school server: ") + e.what();
  }
  api = std::make_unique<GameApi>(*db, options.log);
  try {
    teachers = std::make_unique<TeacherStore>(options.dbPath, *db, options.db);
  } catch (const std::exception& e) {
    return std::string("school server: ") + e.what();
  }

  // The gate has checked the length already; this is the library's own guard behind it.
  http.set_payload_max_length(kMaxRecordBody);
  GameApi* game = api.get();
  Impl* state = this;
  http.Post(R"(/api/(game/login|game/userInfo|game/prog/save|game/over|game/record/load|game/record/save|game/ranking))",
            [game, state](const httplib::Request& req, httplib::Response& res) {
              state->WaitPrepared();
              try {
                res.set_content(game->Handle(req.matches[1].str(), req.body, req.remote_addr),
                                "application/json; charset=utf-8");
              } catch (const SaveBusyError&) {
                // Nothing was stored: an error status makes the game keep the save and send it again.
                res.status = 503;
                res.set_header("Retry-After", "2");
                res.set_content(GameApi::Busy(), "application/json; charset=utf-8");
              }
            });
  site = std::make_unique<TeacherSite>(*db, *teachers, TeacherSite::Options{tls != nullptr, options.log});
  site->Register(http);
  // For a load balancer in front of several instances: this instance is fit to serve exactly
  // when its database answers.
  SchoolDb* store = db.get();
  http.Get("/healthz", [store](const httplib::Request&, httplib::Response& res) {
    const bool up = store->Ping();
    res.status = up ? 200 : 503;
    res.set_content(up ? "ok\n" : "the database does not answer\n", "text/plain; charset=utf-8");
  });
  // GameApi answers every failure itself; this is the last guard, and still a game answer
  // rather than a 500 the game would retry.
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 200;
    res.set_content(GameApi::InternalError(), "application/json; charset=utf-8");
  });
  prepare = std::thread([store, state] {
    if (state->MayPrepare()) store->PrepareLogins();
  });
  return {};
}

std::unique_ptr<SchoolServer> SchoolServer::Start(const ServerOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->log = options.log;
  impl->onRequestWaits = options.onRequestWaits;
  impl->held = options.holdPreparation;
  auto fail = [&](const std::string& why) -> std::unique_ptr<SchoolServer> {
    if (options.log) options.log(why);
    return nullptr;
  };

  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
    return fail("school server: a TLS certificate needs its key and a key its certificate");
  }
  if (!options.tlsCertFile.empty()) {
    impl->tls = MakeTlsContext(options.tlsCertFile, options.tlsKeyFile);
    if (!impl->tls) {
      return fail("school server: cannot use the certificate " + options.tlsCertFile + " with the key " +
                  options.tlsKeyFile + " (unreadable, not PEM, or not a pair)");
    }
    // The TLS library writes to sockets without asking to be spared the signal of a peer
    // that has gone; that must end one connection, never the server.
    std::signal(SIGPIPE, SIG_IGN);
  }
  if (!options.openInBackground) {
    if (std::string why = impl->Open(options); !why.empty()) return fail(why);
    impl->open = true;
    impl->openDone.store(true, std::memory_order_release);
  }

  Impl* state = impl.get();
  // While no request comes in, write the batched session activity within a second.
  auto idle = [state] {
    if (!state->openDone.load(std::memory_order_acquire) || !state->open) return;
    try {
      state->db->Flush();
    } catch (const std::exception& e) {
      if (state->log) state->log(std::string("school server: ") + e.what());
    }
  };
  GateLimits limits = options.limits;
  limits.maxBody = kMaxBody;
  limits.largerBodies.emplace_back("/api/game/record/save", kMaxRecordBody);
  limits.threads = options.threads;
  impl->gate = std::make_unique<HttpGate>(
      limits,
      [state](const GateRequest& request) {
        if (state->WaitOpen(true)) return state->http.Serve(request);
        // Nothing can be answered without the database; the client hears so rather than waiting.
        static constexpr std::string_view kUnavailable =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 31\r\n"
            "Connection: close\r\n\r\nthe database could not be used\n";
        HttpGate::WriteAll(request, kUnavailable, 5000);
        return false;
      },
      idle, options.log, impl->tls.get());
  const int port = impl->gate->Bind(options.host, options.port);
  if (port <= 0) {
    return fail("school server: cannot listen on " + options.host + ":" + std::to_string(options.port) +
                WhyNoListen(options.host, options.port));
  }
  impl->port = port;
  impl->gate->Start();
  if (options.openInBackground) {
    impl->opener = std::thread([state, options] {
      // Held back with the rest of the preparation until the first frame or the first request.
      if (!state->MayPrepare()) {
        state->FinishOpen("school server: stopped before its database was opened", false);
        return;
      }
      if (options.beforeOpen) options.beforeOpen();
      state->FinishOpen(state->Open(options));
    });
  }
  if (options.log) {
    options.log("school server database: " + ShownAddress(options.dbPath));
    options.log(std::string("school server listening on ") + (impl->tls ? "https://" : "http://") + options.host + ":" +
                std::to_string(port));
  }
  return std::unique_ptr<SchoolServer>(new SchoolServer(std::move(impl)));
}

SchoolServer::SchoolServer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SchoolServer::~SchoolServer() { Stop(); }

int SchoolServer::Port() const { return _impl->port; }

bool SchoolServer::IsTls() const { return _impl->tls != nullptr; }

bool SchoolServer::WaitOpen(std::string* why) {
  if (_impl->WaitOpen()) return true;
  if (why) *why = _impl->openFailure;
  return false;
}

std::optional<std::string> SchoolServer::OpenFailure() const {
  if (!_impl->openDone.load(std::memory_order_acquire) || _impl->open) return std::nullopt;
  return _impl->openFailure;
}

SchoolDb& SchoolServer::Db() {
  if (!_impl->WaitOpen()) throw std::runtime_error(_impl->openFailure);
  return *_impl->db;
}

TeacherStore& SchoolServer::Teachers() {
  if (!_impl->WaitOpen()) throw std::runtime_error(_impl->openFailure);
  return *_impl->teachers;
}

void SchoolServer::PrepareInBackground(std::function<void(SchoolDb&)> work) {
  if (_impl->preparer.joinable()) _impl->preparer.join();
  {
    std::lock_guard lock(_impl->preparing);
    _impl->busy = true;
  }
  Impl* state = _impl.get();
  _impl->preparer = std::thread([state, work = std::move(work)] {
    // A database that could not be opened answers no game request, so there is nothing to
    // prepare for.
    if (state->MayPrepare() && state->WaitOpen()) {
      try {
        work(*state->db);
      } catch (const std::exception& e) {
        if (state->log) state->log(std::string("school server: ") + e.what());
      }
    }
    {
      std::lock_guard lock(state->preparing);
      state->busy = false;
    }
    state->prepared.notify_all();
  });
}

void SchoolServer::ReleasePreparation() { _impl->LetGo(); }

void SchoolServer::Stop() {
  {
    std::lock_guard lock(_impl->preparing);
    _impl->stopping = true;
  }
  _impl->prepared.notify_all();
  if (_impl->opener.joinable()) _impl->opener.join();
  if (_impl->preparer.joinable()) _impl->preparer.join();
  if (_impl->gate) _impl->gate->Stop();
  if (_impl->prepare.joinable()) _impl->prepare.join();
}

} // namespace MbServer
