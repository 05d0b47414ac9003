#pragma once
// Child processes for the cross-process tests: fork a function, hear when
// the child is ready, wait for its exit with a generous bound.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace ipctest {

// A one-way "I am ready" line from a child to the parent.
class ReadyLine {
 public:
  ReadyLine() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ReadyLine() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Signal() {
    char c = 1;
    if (write(fds_[1], &c, 1) != 1) _exit(90);
  }
  // True when a child signalled within the bound.
  bool WaitFor(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    pollfd p{fds_[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(bound.count())) != 1) return false;
    char c;
    return read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

// Runs body in a child process, which exits with body's return value.
inline pid_t Fork(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 91;
    try {
      code = body();
    } catch (...) {
      code = 92;
    }
    _exit(code);
  }
  return pid;
}

// The exit code of the child, or nullopt when it did not end within the
// bound (it is then killed) or died by a signal.
inline std::optional<int> WaitExit(pid_t pid,
                                   std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// True while the child has not ended; an ended child is left unreaped for
// WaitExit.
inline bool StillRunning(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

inline void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace ipctest
