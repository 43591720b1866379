#pragma once
// The real mossbrick-school-server executable running `serve` in a child process: started with
// its arguments, its banner read from standard output, stopped with SIGTERM.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace MbServer::Test {

class ServeProcess {
public:
  // Starts `exe serve args...`, standard error going to errFile, and reads standard output until
  // a line containing `until` has ended (at most 20 seconds).
  bool Start(const std::string& exe, const std::vector<std::string>& args, const std::string& errFile,
             const std::string& until) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {exe, "serve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&_pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      _pid = 0;
      return false;
    }
    pollfd fd{out[0], POLLIN, 0};
    for (;;) {
      size_t at = banner.find(until);
      if (at != std::string::npos && banner.find('\n', at) != std::string::npos) break;
      if (poll(&fd, 1, 20000) <= 0) break;
      char buffer[512];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      banner.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    return banner.find(until) != std::string::npos;
  }

  // The port of the "listening on HOST:PORT" line; 0 when there is none.
  int Port() const {
    size_t line = banner.find("listening on ");
    if (line == std::string::npos) return 0;
    size_t end = banner.find('\n', line);
    size_t colon = banner.rfind(':', end);
    return colon == std::string::npos || colon < line ? 0 : std::stoi(banner.substr(colon + 1, end - colon - 1));
  }

  // The first line of the banner after the one that contains `fragment`, without indentation.
  std::string LineAfter(const std::string& fragment) const {
    size_t at = banner.find(fragment);
    if (at == std::string::npos) return {};
    size_t start = banner.find('\n', at);
    if (start == std::string::npos) return {};
    size_t end = banner.find('\n', start + 1);
    std::string line = banner.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    return line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
  }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int Stop() {
    if (_pid <= 0) return -1;
    kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~ServeProcess() { Stop(); }

  std::string banner;

private:
  pid_t _pid = 0;
};

} // namespace MbServer::Test
