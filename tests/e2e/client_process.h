#pragma once
// A client process of the end-to-end tests: a program of the build's bin
// directory started with its standard input and output on pipes, driven one
// command line at a time; told to quit and reaped at the end.
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/service_support.h"
#include "tests/support/temp_root.h"

namespace svctest {

class ClientProcess {
 public:
  explicit ClientProcess(const std::string& name) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string program = (mvxtest::BinDir() / name).string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~ClientProcess() {
    Send("quit");
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) svctest::WaitChild(pid_);
    if (from_ >= 0) ::close(from_);
  }
  bool ok() const { return pid_ > 0; }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    if (to_ >= 0 && ::write(to_, l.data(), l.size()) < 0) {
    }
  }
  // The next line of the client, or "" when none comes within the bound.
  std::string Line(int timeout_ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return "";
      pollfd p{from_, POLLIN, 0};
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      if (::poll(&p, 1, left) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Whether the client has said anything yet (without waiting).
  bool Quiet() {
    pollfd p{from_, POLLIN, 0};
    return buffer_.empty() && ::poll(&p, 1, 0) == 0;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

}  // namespace svctest
