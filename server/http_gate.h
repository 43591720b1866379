#pragma once
// The school server's socket layer, in front of the HTTP routes. One thread accepts connections
// and reads every request's head and body itself, without blocking, under limits the HTTP
// library does not set: a deadline for the whole request, a cap on the head's size and on its
// number of lines, a Content-Length no larger than the body cap (chunked and compressed bodies
// are refused), and caps on open connections in all and per client address. Only a complete,
// checked request reaches a worker thread, so slow or idle clients never hold a worker and a
// body is never read past the cap.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace MbServer {

struct GateLimits {
  std::size_t maxBody = 4096;
  // Request targets whose bodies may be larger than maxBody, with their own cap.
  std::vector<std::pair<std::string, std::size_t>> largerBodies;
  std::size_t maxHeadBytes = 16 * 1024;
  std::size_t maxHeaderLines = 64;
  // From the first byte of a request to its last; a connection that misses it is closed.
  int requestMilliseconds = 5000;
  // How long a kept-alive connection may wait for its next request.
  int keepAliveMilliseconds = 2000;
  int maxRequestsPerConnection = 100;
  int maxConnections = 1024;
  // A whole classroom may come through one router, so this is well above one child's needs.
  int maxConnectionsPerAddress = 64;
  int threads = 8;
};

// One complete request as the client sent it (head and body), for a worker to answer.
struct GateRequest {
  int fd = -1;
  ssl_st* tls = nullptr; // the connection's TLS session; null for plain HTTP
  std::string bytes;
  std::string peerAddress;
  int peerPort = 0;
  // The connection closes after this answer (its last allowed request, or the server stops).
  bool last = false;
};

class HttpGate {
public:
  // Answers one request on a worker thread, writing the answer to request.fd; returns whether
  // the connection may carry another request.
  using Serve = std::function<bool(const GateRequest& request)>;
  using Log = std::function<void(std::string_view)>;

  // idle runs on a worker about once a second. With tls, every connection speaks TLS with that
  // context (the handshake counts into the request deadline); the gate does not own it.
  HttpGate(GateLimits limits, Serve serve, std::function<void()> idle, Log log, ssl_ctx_st* tls = nullptr);
  ~HttpGate();
  HttpGate(const HttpGate&) = delete;
  HttpGate& operator=(const HttpGate&) = delete;

  // Listens on host:port (0: a free port); returns the port, or 0 when it cannot listen.
  int Bind(const std::string& host, int port);
  void Start();
  // Stops accepting, answers the requests already handed to workers, closes every connection.
  void Stop();

  // Writes all of data to the request's connection within the given time; false when it cannot.
  static bool WriteAll(const GateRequest& to, std::string_view data, int milliseconds);

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

} // namespace MbServer
