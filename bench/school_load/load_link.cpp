/*
 * Sends form posts over one kept-alive HTTP/1.1 connection to a loopback server and reads each
 * answer, using non-blocking sockets with poll for the time limits. Post drives the rest: it drops
 * a connection that is stale, connects if there is none, writes the request and parses the answer.
 * The socket and the bytes received but not yet used are shared state and are discarded together
 * in Close. A failure after connecting is reported as in doubt, because the server may have acted
 * on the request. Requests go strictly one after another, so a link must not be used by two
 * threads at once.
 */
#include "bench/school_load/load_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace MbLoad {

namespace {

using Clock = std::chrono::steady_clock;

// The server closes a connection that has waited two seconds for its next request; one that
// has waited this long is closed here first, so a post never races that close.
constexpr std::chrono::milliseconds kIdleReuse{1500};
// Compared before each recv, so the buffer can pass this limit by at most one 16 KiB read.
constexpr std::size_t kMaxAnswer = 1 << 20;

// Never negative, because poll takes a negative timeout as "wait forever". At 0 poll still reports
// a socket that is ready now.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool Loopback(const std::string& address, sockaddr_in* out) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
  if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) return false;
  *out = a;
  return true;
}

// The search starts after the first line break, which skips the status line. Names match without
// regard to case; a missing header and an empty one both give an empty string.
std::string HeaderValue(std::string_view head, std::string_view name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string_view::npos) {
    at += 2;
    if (head.size() - at > name.size() && strncasecmp(head.data() + at, name.data(), name.size()) == 0 &&
        head[at + name.size()] == ':') {
      std::size_t start = at + name.size() + 1, end = head.find("\r\n", start);
      std::string value(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      value.erase(0, value.find_first_not_of(' '));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
  }
  return {};
}

} // namespace

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9" and a space "%20". The unsigned char
// matters: a negative char would index outside kHex.
std::string FormEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

LoadLink::LoadLink(std::string host, int port, std::string sourceAddress, std::chrono::milliseconds timeout)
    : _host(std::move(host)), _port(port), _source(std::move(sourceAddress)), _timeout(timeout) {}

LoadLink::~LoadLink() { Close(); }

// Can be called repeatedly. Leftover bytes go with the socket, or they would be read as the start
// of the next connection's answer.
void LoadLink::Close() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _pending.clear();
}

// Each failure leaves _fd at -1, so the next Post starts afresh.
bool LoadLink::Connect(std::string* why) {
  sockaddr_in to{};
  if (!Loopback(_host, &to)) {
    *why = "only loopback servers are load-tested";
    return false;
  }
  to.sin_port = htons(static_cast<uint16_t>(_port));
  _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (_fd < 0) {
    *why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!_source.empty()) {
    sockaddr_in from{};
    if (!Loopback(_source, &from)) {
      *why = "the source address is not a loopback address";
      Close();
      return false;
    }
    // Many connections share each source address; the port is the system's choice.
    setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      *why = "bind " + _source + ": " + std::strerror(errno);
      Close();
      return false;
    }
  }
  if (::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    *why = std::string("connect: ") + std::strerror(errno);
    Close();
    return false;
  }
  // A non-blocking connect becomes writable when it succeeds and also when it fails, so only
  // SO_ERROR below tells which.
  pollfd p{_fd, POLLOUT, 0};
  if (::poll(&p, 1, static_cast<int>(_timeout.count())) <= 0) {
    *why = "connect: timed out";
    Close();
    return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error != 0) {
    *why = std::string("connect: ") + std::strerror(error);
    Close();
    return false;
  }
  return true;
}

bool LoadLink::PeerHasClosed() const {
  // A kept-alive connection has nothing to read between answers: anything readable is its end
  // (or a fault), so the next request goes on a new connection instead of into a dead one.
  pollfd p{_fd, POLLIN | POLLRDHUP, 0};
  // A timeout of 0 makes this a look, not a wait. A failing poll returns -1 and also counts as
  // closed.
  return ::poll(&p, 1, 0) != 0;
}

// One deadline covers the whole request, however many partial sends it takes. MSG_NOSIGNAL turns a
// write to a closed connection into an error instead of a SIGPIPE that would end the process.
bool LoadLink::WriteAll(std::string_view data, std::string* why) {
  const auto deadline = Clock::now() + _timeout;
  while (!data.empty()) {
    ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{_fd, POLLOUT, 0};
      if (::poll(&p, 1, MillisecondsLeft(deadline)) > 0) continue;
      *why = "write: timed out";
      return false;
    }
    *why = std::string("write: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Each pass first tries to finish from the bytes at hand and only then receives more, so it does
// not matter how the answer is split up.
bool LoadLink::ReadAnswer(PostResult& result) {
  const auto deadline = Clock::now() + _timeout;
  std::string& in = _pending;
  std::size_t headEnd = std::string::npos;
  std::size_t want = std::string::npos;
  bool closeAfter = false;
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
      std::string_view head(in.data(), headEnd + 2);
      // "HTTP/1.1 200 OK"
      if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0) {
        result.why = "not an HTTP answer";
        return false;
      }
      result.status = std::atoi(std::string(head.substr(9, 3)).c_str());
      std::string length = HeaderValue(head, "Content-Length");
      if (length.empty()) {
        result.why = "answer without Content-Length";
        return false;
      }
      // With the blank line found at 100 and a length of 20, want is 124: the body is the 20 bytes
      // from 104.
      want = headEnd + 4 + std::strtoull(length.c_str(), nullptr, 10);
      closeAfter = strcasecmp(HeaderValue(head, "Connection").c_str(), "close") == 0;
    }
    if (want != std::string::npos && in.size() >= want) {
      result.body = in.substr(headEnd + 4, want - headEnd - 4);
      in.erase(0, want);
      // Must come after the body is copied, since Close empties the buffer that "in" refers to.
      if (closeAfter) Close();
      return true;
    }
    if (in.size() > kMaxAnswer) {
      result.why = "answer too large";
      return false;
    }
    char buffer[16 * 1024];
    ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      result.why = "connection closed before the answer";
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, MillisecondsLeft(deadline)) > 0) continue;
      result.why = "answer timed out";
      return false;
    }
    result.why = std::string("read: ") + std::strerror(errno);
    return false;
  }
}

PostResult LoadLink::Post(std::string_view path, std::string_view formBody) {
  PostResult result;
  if (_fd >= 0 && (Clock::now() - _lastUse > kIdleReuse || PeerHasClosed())) Close();
  // Nothing has been sent yet, so a failed connect is not marked in doubt.
  if (_fd < 0 && !Connect(&result.why)) return result;
  std::string request;
  request.reserve(160 + formBody.size());
  request += "POST /api/";
  request += path;
  request += " HTTP/1.1\r\nHost: " + _host + ":" + std::to_string(_port) +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(formBody.size()) + "\r\nConnection: keep-alive\r\n\r\n";
  request += formBody;
  if (!WriteAll(request, &result.why)) {
    // Some or all of it may have reached the server, which may act on it: in doubt.
    result.outcome = PostResult::Outcome::InDoubt;
    Close();
    return result;
  }
  if (!ReadAnswer(result)) {
    result.outcome = PostResult::Outcome::InDoubt;
    // The connection cannot be kept: a late answer would be taken for the next request's.
    Close();
    return result;
  }
  _lastUse = Clock::now();
  result.outcome = PostResult::Outcome::Answered;
  return result;
}

} // namespace MbLoad
