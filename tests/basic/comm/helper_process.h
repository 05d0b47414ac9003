#pragma once
// The communication tests' task program (comm_helper) run as a process of
// its own: its standard output is read whole; a process still running when
// the test ends is killed and reaped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"

extern char** environ;

namespace zebcommtest {

class HelperProcess {
 public:
  // program: the helper's own path unless another copy is named; its
  // libraries are found in the build's bin directory either way.
  explicit HelperProcess(const std::vector<std::string>& args, const std::string& program = "") {
    const std::string path = program.empty() ? (mvxtest::BinDir() / "comm_helper").string() : program;
    std::vector<std::string> argv_s{path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env_s.push_back(*e);
    }
    env_s.push_back("LD_LIBRARY_PATH=" + mvxtest::BinDir().string());
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    out_fd_ = fds[0];
  }
  ~HelperProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether the process has ended (reaped then), without waiting.
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return false;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
  }
  // Reads its output to the end and waits for it: its exit code.
  int Wait() {
    char buf[4096];
    ssize_t n;
    while (out_fd_ >= 0 && (n = ::read(out_fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<std::size_t>(n));
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0) {
      }
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return exit_;
  }
  const std::string& output() const { return out_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int exit_ = -1;
  std::string out_;
};

// Runs the helper to its end: its output.
inline std::string RunHelper(const std::vector<std::string>& args, const std::string& program = "") {
  HelperProcess p(args, program);
  p.Wait();
  return p.output();
}

}  // namespace zebcommtest
