/*
 * Reads HTTP requests from many sockets on one thread and passes on complete ones only, so a
 * client still sending its request holds no worker. Impl::Loop polls; Accept takes connections in,
 * Read fills a connection's buffer, Examine judges it with CheckHead, and Dispatch posts a whole
 * request to the WorkerPool, where the serve callback answers it. While a request is at a worker
 * the loop neither polls nor expires its connection, so one thread at a time uses the socket and
 * its TLS session. Workers hand the socket back through a locked list and an eventfd. The order of
 * calls is Bind, Start, Stop.
 */
#include "server/http_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace MbServer {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs posted jobs on a fixed set of threads. The queue needs no bound of its own: each open
// connection has at most one request at a worker, and connections are capped.
class WorkerPool {
public:
  // At least one thread runs even when the setting is 0 or less; otherwise posted jobs would wait
  // forever.
  explicit WorkerPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) _threads.emplace_back([this] { Work(); });
  }
  ~WorkerPool() { Shutdown(); }

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(_mutex);
      _jobs.push_back(std::move(job));
    }
    _hasWork.notify_one();
  }

  // Runs what is queued, then ends the threads.
  void Shutdown() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _hasWork.notify_all();
    for (std::thread& t : _threads) {
      if (t.joinable()) t.join();
    }
  }

private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(_mutex);
        _hasWork.wait(lock, [this] { return _stop || !_jobs.empty(); });
        // An empty queue here means the stop flag woke the thread. Jobs still queued are run
        // first, so requests already handed over are served before the threads end.
        if (_jobs.empty()) return;
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
      // Runs outside the lock so that other workers can fetch jobs. A job must not let an
      // exception out: it would leave the thread's function and end the process, which is why
      // Dispatch catches everything.
      job();
    }
  }

  std::vector<std::thread> _threads;
  std::deque<std::function<void()>> _jobs;
  std::mutex _mutex;
  std::condition_variable _hasWork;
  bool _stop = false;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const char* Reason(int status) {
  switch (status) {
  case 400: return "Bad Request";
  case 408: return "Request Timeout";
  case 411: return "Length Required";
  case 413: return "Payload Too Large";
  case 415: return "Unsupported Media Type";
  case 417: return "Expectation Failed";
  case 431: return "Request Header Fields Too Large";
  case 503: return "Service Unavailable";
  }
  return "Error";
}

std::string Refusal(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A few bytes to a connection that has room for them (a fresh or idle one); never waits.
void SendNow(int fd, SSL* tls, std::string_view data) {
  if (tls) {
    // Before the handshake is done there is no session to write the text into, so nothing is sent.
    if (SSL_is_init_finished(tls)) (void)SSL_write(tls, data.data(), static_cast<int>(data.size()));
    // OpenSSL keeps its error queue per thread, and the gate's thread serves many connections; an
    // entry left behind could make SSL_get_error misjudge the next one.
    ERR_clear_error();
    return;
  }
  (void)::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// What a request's head says, checked before any of its body is read.
struct HeadCheck {
  int refuse = 0; // the status to refuse the request with; 0 when it may be read
  std::size_t bodyBytes = 0;
  bool expectContinue = false;
  // The Expect line, which the gate answers itself and cuts before the head is passed on.
  std::size_t expectBegin = 0;
  std::size_t expectEnd = 0;
};

HeadCheck CheckHead(std::string_view head, const GateLimits& limits) {
  // The short returns such as {400} fill the first member, so refuse must stay the first one in
  // HeadCheck.
  HeadCheck c;
  std::size_t pos = 0;
  std::size_t lines = 0;
  bool hasLength = false;
  std::string method;
  std::size_t maxBody = limits.maxBody;
  bool first = true;
  while (pos < head.size()) {
    const std::size_t begin = pos;
    std::size_t eol = head.find('\n', pos);
    if (eol == std::string_view::npos) eol = head.size();
    std::string_view line = head.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t space = line.find(' ');
      if (space == std::string_view::npos || space == 0) return {400};
      method = line.substr(0, space);
      // A few paths carry larger bodies (the child's whole record); the rest keep the small cap.
      std::string_view target = line.substr(space + 1);
      target = target.substr(0, target.find(' '));
      // The whole target must match, query string included, and a listed cap can raise the general
      // one but never lower it.
      for (const auto& [path, cap] : limits.largerBodies)
        if (target == path) maxBody = std::max(maxBody, cap);
      continue;
    }
    if (line.empty()) break;
    if (++lines > limits.maxHeaderLines) return {431};
    const std::size_t colon = line.find(':');
    // No name, whitespace before the colon, or a folded continuation line: not a header line.
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t' ||
        line[colon - 1] == ' ' || line[colon - 1] == '\t') {
      return {400};
    }
    const std::string name = Lower(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "transfer-encoding") return {411}; // the game always sends a length
    if (name == "content-encoding" && Lower(value) != "identity") return {415};
    if (name == "content-length") {
      // Eighteen digits stay below 10^18, so the sum cannot overflow a 64-bit size. Signs, inner
      // spaces and lists such as "5, 5" are refused.
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return {400};
      }
      std::size_t n = 0;
      for (char ch : value) n = n * 10 + static_cast<std::size_t>(ch - '0');
      // A repeated Content-Length passes if it gives the same number; two different ones would
      // leave the end of the body open to two readings.
      if (hasLength && n != c.bodyBytes) return {400};
      hasLength = true;
      c.bodyBytes = n;
    }
    if (name == "expect") {
      if (Lower(value) != "100-continue") return {417};
      c.expectContinue = true;
      // The range runs from the first byte of the line to just past its line end, so cutting it
      // leaves no blank line that would end the head early.
      c.expectBegin = begin;
      c.expectEnd = pos;
    }
  }
  if (hasLength && c.bodyBytes > maxBody) return {413};
  // Without a length the gate could not tell where the body ends. Other methods may leave it out
  // and count as having no body.
  if (!hasLength && (method == "POST" || method == "PUT" || method == "PATCH")) return {411};
  return c;
}

struct Connection {
  int fd = -1;
  SSL* tls = nullptr;
  // The TLS layer needs to write (a handshake answer) before it can read on.
  bool wantsWrite = false;
  std::string address;
  int port = 0;
  std::string buffer;
  // The moment from which Expire closes the connection: the limit for the request, for idling
  // between requests or for lingering, whichever applies now.
  Clock::time_point deadline;
  int served = 0;
  bool atWorker = false;
  // Refused: what the client still sends is read and dropped for a moment, so that it sees the
  // refusal instead of a reset connection.
  bool lingering = false;
  std::size_t drained = 0;
  // The request being read.
  bool started = false;
  std::size_t scanned = 0;  // bytes already searched for the end of the head
  std::size_t newlines = 0; // line ends among them
  std::size_t headEnd = 0;  // 0 until the head is complete
  HeadCheck head;
  bool continueSent = false;

  // Resets what belongs to one request and leaves the buffer, which may already hold the start of
  // the next.
  void NextRequest() {
    started = false;
    scanned = newlines = headEnd = 0;
    head = {};
    continueSent = false;
  }
};

std::string AddressOf(const sockaddr_storage& ss, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  return text;
}

constexpr std::size_t kMaxDrained = 64 * 1024;
constexpr int kLingerMilliseconds = 1000;

} // namespace

struct HttpGate::Impl {
  Impl(GateLimits l, Serve s, std::function<void()> i, Log lg, SSL_CTX* t)
      : limits(l), serve(std::move(s)), idle(std::move(i)), log(std::move(lg)), tlsContext(t) {}

  const GateLimits limits;
  const Serve serve;
  const std::function<void()> idle;
  const Log log;
  SSL_CTX* const tlsContext;

  int listenFd = -1;
  int wakeFd = -1;
  std::thread thread;
  std::unique_ptr<WorkerPool> pool;
  std::atomic<bool> stopping{false};
  // Set while an idle job is queued or running, so that slow ones do not pile up.
  std::atomic<bool> idlePending{false};

  // Owned by the gate's thread (and by Stop once that thread has ended).
  std::unordered_map<int, Connection> connections;
  std::unordered_map<std::string, int> perAddress;
  Clock::time_point logWindow;
  int logLines = 0;
  int quietRefusals = 0;

  // Handed back by workers.
  std::mutex returnedMutex;
  std::vector<std::pair<int, bool>> returned;

  void Note(const std::string& line) {
    if (!log) return;
    // A flood of refusals must not become a flood of log lines.
    const auto now = Clock::now();
    // Up to ten lines are written in a window of one second. With 25 refusals in that time, 15 are
    // only counted, and the first note after it reports them.
    if (now - logWindow >= std::chrono::seconds(1)) {
      if (quietRefusals > 0) log("school server: " + std::to_string(quietRefusals) + " more connections refused");
      logWindow = now;
      logLines = 0;
      quietRefusals = 0;
    }
    if (++logLines <= 10) log(line);
    else ++quietRefusals;
  }

  // Adding to the eventfd makes poll return at once, so an answered connection or a stop does not
  // wait for the timeout.
  void Wake() {
    const std::uint64_t one = 1;
    (void)::write(wakeFd, &one, sizeof one);
  }

  void Close(int fd) {
    auto it = connections.find(fd);
    if (it == connections.end()) return;
    auto count = perAddress.find(it->second.address);
    if (count != perAddress.end() && --count->second <= 0) perAddress.erase(count);
    if (SSL* tls = it->second.tls) {
      // A polite close where the peer can take it at once; never waited for.
      if (SSL_is_init_finished(tls)) SSL_shutdown(tls);
      SSL_free(tls);
      ERR_clear_error();
    }
    ::close(fd);
    connections.erase(it);
  }

  // With TLS the connection is closed and erased here, so c is no longer valid after the call and
  // callers return at once. A plain one only stops sending and lingers.
  void Refuse(Connection& c, int status, const char* why) {
    Note("school server: refused a request from " + c.address + " (" + std::to_string(status) + ", " + why + ")");
    SendNow(c.fd, c.tls, Refusal(status));
    if (c.tls) {
      // A TLS connection cannot be half closed underneath its session; end it now.
      return Close(c.fd);
    }
    ::shutdown(c.fd, SHUT_WR);
    c.lingering = true;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    c.deadline = Clock::now() + milliseconds(kLingerMilliseconds);
  }

  void Accept() {
    for (;;) {
      // At the cap new clients stay in the kernel's backlog; Loop also stops polling the listening
      // socket then.
      if (static_cast<int>(connections.size()) >= limits.maxConnections) return;
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE) Note("school server: out of file descriptors; connections wait");
        return;
      }
      int port = 0;
      std::string address = AddressOf(ss, port);
      int& open = perAddress[address];
      if (open >= limits.maxConnectionsPerAddress) {
        Note("school server: " + address + " has " + std::to_string(open) + " connections open; one more was refused");
        // On a TLS port no handshake has taken place yet, so a plain HTTP answer would be
        // unreadable to the client.
        if (!tlsContext) SendNow(fd, nullptr, Refusal(503));
        ::close(fd);
        continue;
      }
      ++open;
      const int yes = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      Connection c;
      c.fd = fd;
      c.address = std::move(address);
      c.port = port;
      if (tlsContext) {
        c.tls = SSL_new(tlsContext);
        if (!c.tls || SSL_set_fd(c.tls, fd) != 1) {
          if (c.tls) SSL_free(c.tls);
          ERR_clear_error();
          ::close(fd);
          --open;
          continue;
        }
        SSL_set_accept_state(c.tls);
      }
      // The first request has the request deadline from the moment of connecting: a client
      // that connects and sends nothing is closed as soon as one that sends slowly.
      c.deadline = Clock::now() + milliseconds(limits.requestMilliseconds);
      connections.emplace(fd, std::move(c));
    }
  }

  void Read(int fd) {
    auto it = connections.find(fd);
    if (it == connections.end()) return;
    Connection& c = it->second;
    char chunk[8192];
    // Enough to decide on any request; whatever else the client sends waits in the kernel.
    std::size_t largest = limits.maxBody;
    for (const auto& larger : limits.largerBodies) largest = std::max(largest, larger.second);
    const std::size_t enough = limits.maxHeadBytes + largest + 1;
    c.wantsWrite = false;
    for (;;) {
      ssize_t n = 0;
      if (c.tls) {
        const int got = SSL_read(c.tls, chunk, sizeof chunk);
        if (got <= 0) {
          const int error = SSL_get_error(c.tls, got);
          ERR_clear_error();
          if (error == SSL_ERROR_WANT_READ) break;
          if (error == SSL_ERROR_WANT_WRITE) {
            c.wantsWrite = true;
            break;
          }
          return Close(fd);
        }
        n = got;
      } else {
        n = ::recv(fd, chunk, sizeof chunk, 0);
      }
      if (n > 0) {
        if (c.lingering) {
          c.drained += static_cast<std::size_t>(n);
          if (c.drained > kMaxDrained) return Close(fd);
          continue;
        }
        if (!c.started) {
          c.started = true;
          // Set at the first byte and not moved by later ones, so sending one byte at a time gains
          // no extra time.
          c.deadline = Clock::now() + milliseconds(limits.requestMilliseconds);
        }
        c.buffer.append(chunk, static_cast<std::size_t>(n));
        if (c.buffer.size() >= enough) break;
        continue;
      }
      if (n == 0) return Close(fd);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Close(fd);
    }
    if (!c.lingering) Examine(c);
  }

  // Decides on the buffered bytes: wait for more, refuse, or hand a complete request over.
  void Examine(Connection& c) {
    if (c.headEnd == 0) {
      // Empty lines before a request line are allowed and skipped.
      if (c.scanned == 0) {
        const std::size_t skip = c.buffer.find_first_not_of("\r\n");
        c.buffer.erase(0, skip == std::string::npos ? c.buffer.size() : skip);
        if (c.buffer.empty()) return;
      }
      std::size_t end = std::string::npos;
      std::size_t endLength = 0;
      // Goes on where the last search stopped, so a head that trickles in is not searched again
      // from its start each time. Looking back from a line end still finds a blank line split
      // between two reads.
      for (std::size_t i = c.scanned; i < c.buffer.size(); ++i) {
        if (c.buffer[i] != '\n') continue;
        ++c.newlines;
        if (i >= 1 && c.buffer[i - 1] == '\n') {
          end = i - 1;
          endLength = 2;
          break;
        }
        // In "GET / HTTP/1.1\r\n\r\n" the line ends are at 15 and 17; at i = 17 this gives end =
        // 15 and headEnd = 15 + 3 = 18, where the body would begin.
        if (i >= 2 && c.buffer[i - 1] == '\r' && c.buffer[i - 2] == '\n') {
          end = i - 2;
          endLength = 3;
          break;
        }
      }
      if (end == std::string::npos) {
        c.scanned = c.buffer.size();
        if (c.buffer.size() > limits.maxHeadBytes) return Refuse(c, 431, "head too large");
        // The one extra line is the request line. This stops a head that has too many lines before
        // its end has arrived.
        if (c.newlines > limits.maxHeaderLines + 1) return Refuse(c, 431, "too many header lines");
        return;
      }
      c.headEnd = end + endLength;
      if (c.headEnd > limits.maxHeadBytes) return Refuse(c, 431, "head too large");
      c.head = CheckHead(std::string_view(c.buffer).substr(0, c.headEnd), limits);
      switch (c.head.refuse) {
      case 0: break;
      case 411: return Refuse(c, 411, "a body without a Content-Length");
      case 413: return Refuse(c, 413, "body over the cap");
      case 415: return Refuse(c, 415, "a compressed body");
      case 431: return Refuse(c, 431, "too many header lines");
      default: return Refuse(c, c.head.refuse, "malformed head");
      }
    }
    const std::size_t need = c.headEnd + c.head.bodyBytes;
    if (c.buffer.size() < need) {
      // Sent only when the body has not fully arrived, and once per request; a client that sent
      // the body along gets no interim answer.
      if (c.head.expectContinue && !c.continueSent) {
        c.continueSent = true;
        SendNow(c.fd, c.tls, "HTTP/1.1 100 Continue\r\n\r\n");
      }
      return;
    }
    Dispatch(c, need);
  }

  void Dispatch(Connection& c, std::size_t need) {
    GateRequest r;
    r.fd = c.fd;
    r.tls = c.tls;
    r.peerAddress = c.address;
    r.peerPort = c.port;
    const std::string_view all(c.buffer);
    if (c.head.expectContinue) {
      r.bytes.reserve(need);
      // Joins the parts before and after the Expect line. need counts from the start of the
      // buffer, so the second part is need - expectEnd bytes long.
      r.bytes.append(all.substr(0, c.head.expectBegin));
      r.bytes.append(all.substr(c.head.expectEnd, need - c.head.expectEnd));
    } else {
      r.bytes.assign(all.substr(0, need));
    }
    // Bytes past this request stay buffered: they begin the next one, which TakeReturned examines
    // once this answer is done.
    c.buffer.erase(0, need);
    ++c.served;
    r.last = c.served >= limits.maxRequestsPerConnection || stopping;
    c.NextRequest();
    c.atWorker = true;
    pool->Post([this, r = std::move(r)] {
      bool keep = false;
      try {
        keep = serve(r);
      } catch (...) {
        keep = false;
      }
      {
        // The job touches no Connection, only its own copy of the request. Wake comes after the
        // entry is in the list, so the loop finds it when it looks.
        std::lock_guard lock(returnedMutex);
        returned.emplace_back(r.fd, keep && !r.last);
      }
      Wake();
    });
  }

  void TakeReturned() {
    std::vector<std::pair<int, bool>> back;
    {
      std::lock_guard lock(returnedMutex);
      back.swap(returned);
    }
    const auto now = Clock::now();
    for (auto [fd, keep] : back) {
      auto it = connections.find(fd);
      if (it == connections.end()) continue;
      Connection& c = it->second;
      c.atWorker = false;
      if (!keep || stopping) {
        Close(fd);
      } else if (!c.buffer.empty()) {
        // The client sent its next request before the answer to the last one.
        c.started = true;
        c.deadline = now + milliseconds(limits.requestMilliseconds);
        Examine(c);
      } else {
        c.deadline = now + milliseconds(limits.keepAliveMilliseconds);
      }
    }
  }

  void Expire(Clock::time_point now) {
    std::vector<int> late;
    // Collected first because Close erases from the map this loop walks.
    for (auto& [fd, c] : connections) {
      if (!c.atWorker && c.deadline <= now) late.push_back(fd);
    }
    for (int fd : late) {
      Connection& c = connections.at(fd);
      // A client that was part way through a request is told 408; one idle between requests, or
      // silent since it connected, is closed without an answer.
      if (c.started && !c.lingering) {
        Note("school server: closed a connection from " + c.address + " that sent its request too slowly");
        SendNow(fd, c.tls, Refusal(408));
      }
      Close(fd);
    }
  }

  void Loop() {
    auto lastIdle = Clock::now();
    std::vector<pollfd> fds;
    while (!stopping) {
      TakeReturned();
      fds.clear();
      // The first two places are fixed and the connections follow from index 2. poll skips a
      // descriptor of -1, which is how accepting pauses at the cap.
      fds.push_back({wakeFd, POLLIN, 0});
      const bool room = static_cast<int>(connections.size()) < limits.maxConnections;
      fds.push_back({room ? listenFd : -1, POLLIN, 0});
      auto next = lastIdle + std::chrono::seconds(1);
      for (auto& [fd, c] : connections) {
        if (c.atWorker) continue;
        fds.push_back({fd, static_cast<short>(c.wantsWrite ? POLLIN | POLLOUT : POLLIN), 0});
        next = std::min(next, c.deadline);
      }
      const auto wait = std::chrono::duration_cast<milliseconds>(next - Clock::now()).count();
      // The cast drops fractions, so 1 is added: with 0.4 ms left a timeout of 0 would spin until
      // the deadline. The upper bound of 1000 keeps the idle tick going.
      const int timeout = static_cast<int>(std::clamp<long long>(wait + 1, 0, 1000));
      const int n = ::poll(fds.data(), fds.size(), timeout);
      if (n < 0 && errno != EINTR) {
        Note(std::string("school server: poll failed: ") + std::strerror(errno));
        std::this_thread::sleep_for(milliseconds(10));
        continue;
      }
      if (n > 0) {
        if (fds[0].revents) {
          std::uint64_t count = 0;
          (void)::read(wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) Accept();
        for (std::size_t i = 2; i < fds.size(); ++i) {
          // Errors and hang-ups also go to Read, where the read itself shows what happened.
          if (fds[i].revents) Read(fds[i].fd);
        }
      }
      const auto now = Clock::now();
      Expire(now);
      if (now - lastIdle >= std::chrono::seconds(1)) {
        lastIdle = now;
        // exchange sets the flag and returns the old value, so a tick is skipped while the last
        // idle job is unfinished.
        if (idle && !idlePending.exchange(true)) {
          pool->Post([this] {
            idle();
            idlePending = false;
          });
        }
      }
    }
  }
};

HttpGate::HttpGate(GateLimits limits, Serve serve, std::function<void()> idle, Log log, ssl_ctx_st* tls)
    : _impl(std::make_unique<Impl>(limits, std::move(serve), std::move(idle), std::move(log), tls)) {
  _impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpGate::~HttpGate() {
  // If Start never ran, Stop returns early and a bound socket is still open, so it is closed here.
  Stop();
  if (_impl->listenFd >= 0) ::close(_impl->listenFd);
  if (_impl->wakeFd >= 0) ::close(_impl->wakeFd);
}

int HttpGate::Bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // An empty host becomes null, which with AI_PASSIVE means the wildcard address.
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return 0;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Only the address of a closed server is reused: never SO_REUSEPORT, which would let a
    // second server share the port and take half of the requests.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return 0;
  // With port 0 the system picks one, so the real number is read back; 0 as the result means
  // failure.
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  int bound = 0;
  AddressOf(ss, bound);
  _impl->listenFd = fd;
  return bound;
}

void HttpGate::Start() {
  if (_impl->thread.joinable() || _impl->listenFd < 0) return;
  _impl->pool = std::make_unique<WorkerPool>(_impl->limits.threads);
  _impl->thread = std::thread([impl = _impl.get()] { impl->Loop(); });
}

void HttpGate::Stop() {
  Impl& impl = *_impl;
  if (!impl.thread.joinable()) return;
  impl.stopping = true;
  impl.Wake();
  // Joined before anything else is torn down: from here on the calling thread alone owns the
  // connections. The workers finish next, before the client sockets close, since a descriptor
  // closed too soon could be reused while a worker still writes to it.
  impl.thread.join();
  if (impl.listenFd >= 0) {
    ::close(impl.listenFd);
    impl.listenFd = -1;
  }
  // Requests already at a worker are answered; then every connection closes.
  impl.pool->Shutdown();
  std::vector<int> open;
  for (auto& [fd, c] : impl.connections) open.push_back(fd);
  for (int fd : open) impl.Close(fd);
  impl.returned.clear();
}

// Sends on the non-blocking socket and polls whenever it has no room. The time limit covers the
// whole text, not each piece; after false, part of the text may already have gone out.
bool HttpGate::WriteAll(const GateRequest& to, std::string_view data, int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!data.empty()) {
    short waitFor = POLLOUT;
    if (to.tls) {
      // After a wait the same bytes are offered again, as OpenSSL requires of a repeated
      // SSL_write; data moves on only by what was taken.
      const int n = SSL_write(to.tls, data.data(), static_cast<int>(data.size()));
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      const int error = SSL_get_error(to.tls, n);
      ERR_clear_error();
      // TLS may have to read from the peer before it can write on, so the wait follows what it
      // asks for.
      if (error == SSL_ERROR_WANT_READ) waitFor = POLLIN;
      else if (error != SSL_ERROR_WANT_WRITE) return false;
    } else {
      const ssize_t n = ::send(to.fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{to.fd, waitFor, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

} // namespace MbServer
