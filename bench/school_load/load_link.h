#pragma once
// One simulated tablet's kept-alive HTTP/1.1 connection to one school server instance: form
// posts only, plain HTTP on loopback, the socket bound to a chosen source address so that a
// whole district's children do not all come from 127.0.0.1. A post that fails tells whether
// the request may have reached the server (sent whole, no answer), because a save in that
// state may or may not have been stored.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace MbLoad {

struct PostResult {
  enum class Outcome {
    Answered,   // a complete HTTP answer arrived (any status)
    NotSent,    // connecting or writing failed: the server cannot have seen the request
    InDoubt,    // the request was written but no complete answer came back
  };
  Outcome outcome = Outcome::NotSent;
  int status = 0;
  std::string body;
  std::string why; // for a failure, a short reason for the log
};

class LoadLink {
public:
  // sourceAddress: an IPv4 loopback address to bind to, or empty for the system's choice.
  LoadLink(std::string host, int port, std::string sourceAddress, std::chrono::milliseconds timeout);
  ~LoadLink();
  LoadLink(const LoadLink&) = delete;
  LoadLink& operator=(const LoadLink&) = delete;

  // Posts the form body to "/api/" + path, reusing the open connection when there is one.
  PostResult Post(std::string_view path, std::string_view formBody);
  void Close();
  int Port() const { return _port; }

private:
  bool Connect(std::string* why);
  bool PeerHasClosed() const;
  bool WriteAll(std::string_view data, std::string* why);
  // Reads one answer; false with why set when the connection ends or times out first.
  bool ReadAnswer(PostResult& result);

  std::string _host;
  int _port;
  std::string _source;
  std::chrono::milliseconds _timeout;
  int _fd = -1;
  std::string _pending; // bytes read past the last answer
  std::chrono::steady_clock::time_point _lastUse{};
};

// Percent-encodes a form value (everything but the unreserved characters).
std::string FormEscape(std::string_view text);

} // namespace MbLoad
