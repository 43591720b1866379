#pragma once
// Runs a piece of the game in a forked child, for faults a test cannot cause in its own process:
// a disk that fills up under a write (a file-size limit, with SIGXFSZ ignored so the write fails
// with EFBIG instead of killing the writer) or a process killed in the middle of a save.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace Kavo::Mossbrick::Testing {

// The child's end of the pipe: what it says reaches the parent as text.
class ChildReport {
 public:
  explicit ChildReport(int fd) : _fd(fd) {}
  void Say(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(_fd, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int _fd;
};

// Limits every file the calling process writes to `bytes`: a write past it fails as on a full disk.
inline void LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Lifts the limit again (up to the hard limit, which an unprivileged process may do).
inline void UnlimitFileSize() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

struct ChildResult {
  std::string said;
  int exitCode = -1;  // -1: did not exit normally
};

// Runs `work` in a child and returns everything it said and how it ended. The child never returns
// into the test framework: it leaves with _exit once `work` is done.
inline ChildResult RunInChild(const std::function<void(const ChildReport&)>& work) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipeFds[0]);
    work(ChildReport(pipeFds[1]));
    ::close(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  ChildResult result;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace Kavo::Mossbrick::Testing
