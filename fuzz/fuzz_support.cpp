/*
 * Gives fuzz programs a temporary folder, files inside it and a raw loopback client. The first use
 * of the folder creates it and registers its removal, and the asset tree is written beneath it.
 * The socket exchange shares none of that state and opens a new connection on each call.
 */
#include "fuzz/fuzz_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/paths.h"

namespace FuzzSupport {

namespace fs = std::filesystem;

namespace {
void RemoveScratch() {
  // The error code overload keeps a failed removal from throwing out of an exit handler, which
  // would terminate the process.
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
}
}  // namespace

const fs::path& Scratch() {
  // A new folder every time, never one a killed run left behind under a process number used
  // again. The path is never destroyed: it must outlive the removal at exit, which static
  // objects made after the removal was registered would not.
  static const fs::path* dir = [] {
    std::string pattern = (fs::temp_directory_path() / "mb-fuzz-XXXXXX").string();
    // Overwrites the X's in place, so the pattern holds the real folder name from here on.
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* made = new fs::path(pattern);
    // Exit handlers run in reverse order, so one registered after the first call here still finds
    // the folder.
    std::atexit(RemoveScratch);
    return made;
  }();
  return *dir;
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Exchange(int port, std::string_view bytes, int quietMs) {
  std::string answer;
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return answer;
  // 20 ms becomes {0, 20000}; zero would mean waiting without limit.
  const timeval quiet{quietMs / 1000, (quietMs % 1000) * 1000};
  const timeval sending{5, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &sending, sizeof sending);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // May take only part of the bytes; the flag turns a closed peer into an error instead of
      // SIGPIPE.
      const ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
      // Close, silence and error all end the reading and keep what already arrived.
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(sock);
  return answer;
}

void UseFuzzAssets() {
  const fs::path root = Scratch() / "assets";
  WriteFile(root / "Resources" / "Prefabs" / "Button.json", R"({"objects": [
    {"name": "Button", "id": 1, "transform": {"type": "RectTransform"},
     "components": [{"type": "Image", "id": 2}],
     "children": [{"name": "Label", "id": 3, "layer": "UI", "components": [{"type": "Text", "fields": {"text": "OK"}}]}]}
  ]})");
  WriteFile(root / "Resources" / "Prefabs" / "Loop.json", R"({"objects": [{"name": "Loop", "template": "Prefabs/Loop"}]})");
  // No file is written here, so the folder needs its own call.
  fs::create_directories(root / "Scenes");
  Engine::Paths::SetAssetRoot(root);
}

}  // namespace FuzzSupport
