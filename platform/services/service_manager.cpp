#include "platform/services/service_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/root.h"
#include "platform/registry/registry.h"
#include "platform/services/process.h"
#include "platform/services/service_dispatcher.h"

extern char** environ;

namespace platform {

namespace {

std::string RecordPath(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

int FromReg(RegStatus s) {
  switch (s) {
    case RegStatus::kOk: return 0;
    case RegStatus::kNotFound: return kErrorServiceDoesNotExist;
    case RegStatus::kInvalid: return EINVAL;
    case RegStatus::kMoreData: return EOVERFLOW;
    case RegStatus::kHasSubkeys: return ENOTEMPTY;
    case RegStatus::kBusy: return EBUSY;
    case RegStatus::kFailed: return kErrorManagerUnavailable;
  }
  return kErrorManagerUnavailable;
}

// The argument list is stored as REG_MULTI_SZ: each argument and its zero,
// then one more zero.
std::vector<std::uint8_t> PackCommand(const std::vector<std::string>& command) {
  std::vector<std::uint8_t> out;
  for (const std::string& a : command) {
    out.insert(out.end(), a.begin(), a.end());
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

std::vector<std::string> UnpackCommand(const std::vector<std::uint8_t>& data) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != 0) {
      cur.push_back(static_cast<char>(data[i]));
      continue;
    }
    if (cur.empty()) break;  // the closing empty string
    out.push_back(cur);
    cur.clear();
  }
  return out;
}

std::uint32_t DwordOr(const RegistryKey& key, const char* name, std::uint32_t fallback) {
  std::uint32_t v = 0;
  return key.ReadDword(name, &v) == RegStatus::kOk ? v : fallback;
}

}  // namespace

int OpenServiceManager() {
  RegistryKey key;
  return FromReg(RegistryKey::Create(kServicesKey, &key));
}

int FindService(const std::string& name) {
  if (!IsValidServiceName(name)) return EINVAL;
  RegistryKey key;
  return FromReg(RegistryKey::Open(RecordPath(name), &key));
}

int CreateService(const ServiceConfig& config) {
  if (!IsValidServiceName(config.name) || config.command.empty() || config.command[0].empty()) return EINVAL;
  RegistryKey key;
  bool created = false;
  int err = FromReg(RegistryKey::Create(RecordPath(config.name), &key, &created));
  if (err != 0) return err;
  if (!created) return kErrorServiceExists;
  std::vector<std::uint8_t> image = PackCommand(config.command);
  RegStatus s = key.WriteValue("ImagePath", RegType::kMultiString, image.data(), image.size());
  if (s == RegStatus::kOk) s = key.WriteString("DisplayName", config.display_name);
  if (s == RegStatus::kOk) s = key.WriteDword("Start", config.start_type);
  if (s == RegStatus::kOk) s = key.WriteDword("Type", config.service_type);
  if (s == RegStatus::kOk) s = key.WriteDword("ErrorControl", config.error_control);
  if (s != RegStatus::kOk) {
    // A half-written record would read as a service that cannot start.
    key.Close();
    RegistryKey::Delete(RecordPath(config.name), true);
    return FromReg(s);
  }
  return 0;
}

int ReadServiceConfig(const std::string& name, ServiceConfig* config) {
  if (!IsValidServiceName(name)) return EINVAL;
  RegistryKey key;
  int err = FromReg(RegistryKey::Open(RecordPath(name), &key));
  if (err != 0) return err;
  ServiceConfig c;
  c.name = name;
  RegValueInfo image;
  if (key.ReadValue("ImagePath", &image) == RegStatus::kOk) c.command = UnpackCommand(image.data);
  key.ReadString("DisplayName", &c.display_name);
  c.start_type = DwordOr(key, "Start", kStartDemand);
  c.service_type = DwordOr(key, "Type", kServiceOwnProcess);
  c.error_control = DwordOr(key, "ErrorControl", kErrorControlNormal);
  if (config != nullptr) *config = std::move(c);
  return 0;
}

int DeleteService(const std::string& name) {
  if (!IsValidServiceName(name)) return EINVAL;
  return FromReg(RegistryKey::Delete(RecordPath(name), true));
}

int StartService(const std::string& name, pid_t* pid_out) {
  ServiceConfig config;
  int err = ReadServiceConfig(name, &config);
  if (err != 0) return err;
  if (config.command.empty()) return ENOEXEC;
  // A service never starts twice: starts of one service run one at a time
  // under the start lock of its record, and each waits until the process
  // it launched holds the record, so the next one finds it there.
  const int record = detail::OpenServiceRecord(name);
  if (record < 0) return errno;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }  // the start lock goes with it
  } closer{record};
  if (!detail::LockServiceStart(record, true)) return errno;
  if (detail::StatusThroughRecord(name, record).pid != 0 || detail::StatusOfDeletedRecord(name).pid != 0)
    return kErrorServiceAlreadyRunning;

  // The environment of the caller, with the marker that tells the program's
  // dispatcher that the manager started it.
  std::string marker = std::string(kServiceNameVariable) + "=" + name;
  std::string prefix = std::string(kServiceNameVariable) + "=";
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) envp.push_back(*e);
  }
  envp.push_back(marker.data());
  envp.push_back(nullptr);

  SpawnOptions options;
  options.stdin_path = "/dev/null";
  options.stdout_path = (RootSubdir("log") / (name + ".out")).string();
  options.stderr_to_stdout = true;
  options.new_session = true;
  options.envp = envp.data();

  pid_t pid = 0;
  err = SpawnProgram(config.command[0], config.command, options, &pid);
  if (err != 0) return err;
  if (pid_out != nullptr) *pid_out = pid;
  // The program takes its record first thing in its dispatcher; one that
  // ends first (not a service program, or one that failed) has started
  // and ended. One that takes neither way in time is ended, as a service
  // that never reaches its dispatcher is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServiceStartWaitMs);
  for (;;) {
    if (detail::StatusThroughRecord(name, record).pid == pid || !IsProcessAlive(pid)) return 0;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return kErrorServiceRequestTimeout;
}

int ControlService(const std::string& name, ServiceControl control, ServiceStatus* status) {
  int err = FindService(name);
  if (err != 0) return err;
  ServiceStatus s = CurrentServiceStatus(name);
  if (status != nullptr) *status = s;
  if (s.state == ServiceState::kStopped || s.pid <= 0) return kErrorServiceNotActive;
  int sig = 0;
  switch (control) {
    case ServiceControl::kStop:
      if ((s.controls_accepted & kAcceptStop) == 0) return kErrorControlNotAccepted;
      sig = SIGTERM;
      break;
    case ServiceControl::kShutdown:
      if ((s.controls_accepted & kAcceptShutdown) == 0) return kErrorControlNotAccepted;
      sig = SIGPWR;
      break;
    case ServiceControl::kInterrogate:
      sig = SIGUSR1;
      break;
    default:
      return kErrorControlNotAccepted;
  }
  if (::kill(s.pid, sig) != 0) return errno == ESRCH ? kErrorServiceNotActive : errno;
  return 0;
}

int QueryServiceStatus(const std::string& name, ServiceStatus* status) {
  int err = FindService(name);
  if (err != 0) return err;
  if (status != nullptr) *status = CurrentServiceStatus(name);
  return 0;
}

bool WaitForServiceState(const std::string& name, ServiceState state, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (CurrentServiceStatus(name).state == state) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
