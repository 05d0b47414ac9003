#pragma once
// Helpers of the card service's end-to-end tests: running the built
// programs as a user would, and reading what they left behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/root.h"
#include "platform/registry/event_log.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

extern char** environ;

namespace svctest {

struct RunResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ServiceProgram() { return (mvxtest::BinDir() / "KrvSimtrakSvc").string(); }

// Runs a program of bin/ with the arguments and the current environment
// (MVX_ROOT of the test), standard output and error to files.
inline RunResult Run(const std::string& program, const std::vector<std::string>& args) {
  static int serial = 0;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::string tag = std::to_string(::getpid()) + "." + std::to_string(++serial);
  std::filesystem::path out = dir / ("svcrun." + tag + ".out");
  std::filesystem::path err = dir / ("svcrun." + tag + ".err");
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunResult r;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

inline RunResult RunService(const std::vector<std::string>& args) { return Run(ServiceProgram(), args); }

// Polls until pred holds or the bound passes.
inline bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 20000) {
  return mvxtest::WaitUntil(pred, std::chrono::milliseconds(timeout_ms), std::chrono::milliseconds(5));
}

// Waits for a child process; its wait status, or -1 after killing it when
// it does not end within the bound.
inline int WaitChild(pid_t pid, int timeout_ms = 30000) {
  int status = 0;
  if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms)) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Events of the log whose message (second string) equals text.
inline int CountEvents(const std::string& message) {
  int n = 0;
  for (const platform::EventRecord& e : platform::ReadEventLog()) {
    if (e.strings.size() >= 2 && e.strings[1] == message) ++n;
  }
  return n;
}

}  // namespace svctest

#include <cstring>
#include <memory>

#include "platform/ipc/message_pipe.h"
#include "platform/services/service_manager.h"

namespace svctest {

inline constexpr std::uint32_t kIoctlDevOpen = 0x9C412400u;
inline constexpr std::uint32_t kIoctlDevClose = 0x9C412404u;
inline constexpr std::uint32_t kIoctlUnknown = 0x9C412418u;  // function 0x906: no handler

inline std::uint32_t U32(const std::vector<std::uint8_t>& v, std::size_t off) {
  std::uint32_t x = 0;
  if (off + 4 <= v.size()) std::memcpy(&x, v.data() + off, 4);
  return x;
}

struct Reply {
  platform::IpcStatus status = platform::IpcStatus::kFailed;
  std::vector<std::uint8_t> data;
};

// One request frame: reply size, control code, payload.
inline Reply Transact(platform::MessagePipe& pipe, std::uint32_t out_size, std::uint32_t code,
                      const std::vector<std::uint8_t>& payload, std::size_t capacity = 1 << 16) {
  std::vector<std::uint8_t> frame(8 + payload.size());
  std::memcpy(frame.data(), &out_size, 4);
  std::memcpy(frame.data() + 4, &code, 4);
  if (!payload.empty()) std::memcpy(frame.data() + 8, payload.data(), payload.size());
  Reply r;
  r.data.resize(capacity);
  std::size_t got = 0;
  r.status = pipe.Transact(frame.data(), frame.size(), r.data.data(), r.data.size(), &got);
  r.data.resize(r.status == platform::IpcStatus::kOk ? got : 0);
  return r;
}

inline Reply DevOpen(platform::MessagePipe& pipe, std::uint32_t device_number) {
  std::vector<std::uint8_t> payload(72, 0);
  std::memcpy(payload.data(), &device_number, 4);
  return Transact(pipe, 72, kIoctlDevOpen, payload);
}

inline Reply DevClose(platform::MessagePipe& pipe) { return Transact(pipe, 0, kIoctlDevClose, {}); }

inline std::string PipeName(std::uint32_t device_number) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\\\.\\pipe\\KrvTessa\\0x%08x", device_number);
  return buf;
}

// Connects, retrying while the service is still creating its pipe.
inline std::unique_ptr<platform::MessagePipe> Connect(std::uint32_t device_number) {
  std::unique_ptr<platform::MessagePipe> pipe;
  WaitFor([&] {
    pipe = platform::MessagePipe::Connect(PipeName(device_number));
    return pipe != nullptr;
  });
  return pipe;
}

// Whether a new client's connection opens the card within the bound (asked
// again while its status says that the card missed a cycle, which a loaded
// machine can cause).
inline bool NewClientOpens(std::uint32_t device_number, int timeout_ms = 20000) {
  return WaitFor(
      [&] {
        std::unique_ptr<platform::MessagePipe> pipe = Connect(device_number);
        if (pipe == nullptr) return false;
        const Reply r = DevOpen(*pipe, device_number);
        const bool ok = r.status == platform::IpcStatus::kOk && r.data.size() == 72 && U32(r.data, 0x40) == 0;
        if (ok) DevClose(*pipe);
        return ok;
      },
      timeout_ms);
}

// An installed card whose service the manager started; stopped (and the
// process reaped) at the end unless the test did so.
class RunningCard {
 public:
  // program: the card service program that installs the card (and that
  // its service record then names), the built one by default.
  RunningCard(const std::string& model, unsigned board, std::uint32_t device_number, std::string service,
              const std::string& program = ServiceProgram())
      : number_(device_number), service_(std::move(service)) {
    RunResult r = Run(program, {"-Install", "-N", model, "-B", std::to_string(board)});
    installed_ = r.exit_code == 0;
    if (installed_ && platform::StartService(service_, &pid_) == 0) {
      running_ = platform::WaitForServiceState(service_, platform::ServiceState::kRunning, 30000);
    }
  }
  ~RunningCard() { Stop(); }
  bool running() const { return running_; }
  pid_t pid() const { return pid_; }
  std::uint32_t number() const { return number_; }
  const std::string& service() const { return service_; }

  // Sends a control and waits for the process (killed when it does not end
  // in time); its wait status. Once the process is reaped, only the status.
  int Stop(platform::ServiceControl control = platform::ServiceControl::kStop) {
    if (pid_ <= 0 || reaped_) return exit_status_;
    platform::ControlService(service_, control);
    exit_status_ = WaitChild(pid_);
    reaped_ = true;
    return exit_status_;
  }
  // Kills the service process with SIGKILL, as a crash would, and reaps it;
  // its wait status.
  int Kill() {
    if (pid_ <= 0 || reaped_) return exit_status_;
    ::kill(pid_, SIGKILL);
    exit_status_ = WaitChild(pid_);
    reaped_ = true;
    return exit_status_;
  }
  // Starts the service again through the manager once its process has
  // ended, and waits until it runs.
  bool Restart() {
    if (pid_ > 0 && !reaped_) return false;  // still running
    pid_ = 0;
    reaped_ = false;
    exit_status_ = -1;
    running_ = installed_ && platform::StartService(service_, &pid_) == 0 &&
               platform::WaitForServiceState(service_, platform::ServiceState::kRunning, 30000);
    return running_;
  }
  // The service's standard output and error.
  std::string Output() const { return ReadAll(platform::RootSubdir("log") / (service_ + ".out")); }

 private:
  std::uint32_t number_;
  std::string service_;
  bool installed_ = false;
  bool running_ = false;
  pid_t pid_ = 0;
  bool reaped_ = false;
  int exit_status_ = -1;
};

// The service processes of the current platform root that are still
// alive, by the records they hold.
inline std::vector<pid_t> LiveServices() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(platform::Root() / "services", ec)) {
    if (entry.path().extension() != ".pid") continue;
    const pid_t pid = platform::LiveServicePid(entry.path().stem().string());
    if (pid > 0 && platform::IsProcessAlive(pid)) pids.push_back(pid);
  }
  return pids;
}

// Ends every service process of the current root that is still alive
// (SIGKILL, reaped when it is a child of this process); the pids it ended.
inline std::vector<pid_t> EndLeftServices() {
  std::vector<pid_t> left = LiveServices();
  for (pid_t pid : left) {
    ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) WaitFor([&] { return !platform::IsProcessAlive(pid); }, 10000);
  }
  return left;
}

}  // namespace svctest
