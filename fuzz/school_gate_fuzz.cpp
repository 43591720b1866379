// Raw bytes to the school server's port, as any client on the school's network could send them:
// the socket layer reads the request under its limits and hands it to the game's routes, the
// teachers' pages or the health check. Nothing is answered with a server failure, and the server
// goes on answering the game: a child's session request still gets its JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "server/school_server.h"

namespace {

std::unique_ptr<MbServer::SchoolServer> s_server;
std::string s_uuid;

std::string Post(std::string_view path, const std::string& body) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Every status line in what came back; false when one of them is a server failure.
bool NoServerFailure(const std::string& answer) {
  for (std::size_t at = answer.find("HTTP/1.1 "); at != std::string::npos; at = answer.find("HTTP/1.1 ", at + 1)) {
    if (answer.compare(at + 9, 3, "500") == 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MbServer::ServerOptions options;
  options.dbPath = (FuzzSupport::Scratch() / "school.db").string();
  options.threads = 2;
  options.db.fastHashForTests = true;
  s_server = MbServer::SchoolServer::Start(options);
  if (!s_server) __builtin_trap();
  MbServer::SchoolDb& db = s_server->Db();
  db.AddSchool("햇살 초등학교");
  db.AddStudent("kid1", "pw-one", {"햇살 초등학교", "김하늘", 4, 1});
  auto uuid = db.Login("kid1", "pw-one");
  if (!uuid) __builtin_trap();
  s_uuid = *uuid;
  std::atexit([] { s_server.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A closing request after the input ends the connection once the input's own requests are
  // answered; an input that leaves a request open is cut off after a short silence.
  bytes += "\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string answer = FuzzSupport::Exchange(s_server->Port(), bytes, 20);
  if (!NoServerFailure(answer)) {
    std::fprintf(stderr, "the server failed: %s\n", answer.substr(0, 400).c_str());
    __builtin_trap();
  }
  // The game is still served. On a loaded machine one try may find every worker busy for a
  // moment; a server that stays silent a second time has stopped.
  const std::string plain = Post("/api/game/userInfo", "gameNo=13&uuid=" + s_uuid);
  for (int attempt = 0;; ++attempt) {
    const std::string again = FuzzSupport::Exchange(s_server->Port(), plain);
    if (again.rfind("HTTP/1.1 200", 0) == 0 && again.find("\"code\":1") != std::string::npos) break;
    std::fprintf(stderr, "the server answered (try %d): %s\n", attempt + 1, again.substr(0, 200).c_str());
    if (attempt == 1) __builtin_trap();
  }
  return 0;
}
