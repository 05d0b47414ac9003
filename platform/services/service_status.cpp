#include "platform/services/service_status.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/process_identity.h"
#include "platform/core/root.h"

namespace platform {

namespace {

std::string FormatStatus(const ServiceStatus& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "state=%u type=%u accepted=%u exit=%u specific=%u checkpoint=%u waithint=%u pid=%d\n",
                static_cast<unsigned>(s.state), s.service_type, s.controls_accepted, s.exit_code,
                s.specific_exit_code, s.check_point, s.wait_hint_ms, static_cast<int>(s.pid));
  return buf;
}

bool ParseStatus(const std::string& line, ServiceStatus* s) {
  unsigned state = 0, type = 0, accepted = 0, exit_code = 0, specific = 0, cp = 0, hint = 0;
  int pid = 0;
  int n = std::sscanf(line.c_str(),
                      "state=%u type=%u accepted=%u exit=%u specific=%u checkpoint=%u waithint=%u pid=%d",
                      &state, &type, &accepted, &exit_code, &specific, &cp, &hint, &pid);
  if (n != 8 || state < 1 || state > 7) return false;
  s->state = static_cast<ServiceState>(state);
  s->service_type = type;
  s->controls_accepted = accepted;
  s->exit_code = exit_code;
  s->specific_exit_code = specific;
  s->check_point = cp;
  s->wait_hint_ms = hint;
  s->pid = pid;
  return true;
}

int WriteWhole(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Write to a temporary file in the same directory, then rename over.
int ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::string tmp = path.string() + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return errno;
  int err = WriteWhole(fd, text);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tmp.c_str());
  return err;
}

std::filesystem::path ServicesDir() { return RootSubdir("services"); }

}  // namespace

bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 256 || name[0] == '.') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

const char* ServiceStateName(ServiceState state) {
  switch (state) {
    case ServiceState::kStopped: return "STOPPED";
    case ServiceState::kStartPending: return "START_PENDING";
    case ServiceState::kStopPending: return "STOP_PENDING";
    case ServiceState::kRunning: return "RUNNING";
    case ServiceState::kContinuePending: return "CONTINUE_PENDING";
    case ServiceState::kPausePending: return "PAUSE_PENDING";
    case ServiceState::kPaused: return "PAUSED";
  }
  return "UNKNOWN";
}

std::filesystem::path ServiceStatusPath(const std::string& name) { return ServicesDir() / (name + ".status"); }
std::filesystem::path ServiceHistoryPath(const std::string& name) { return ServicesDir() / (name + ".history"); }
std::filesystem::path ServicePidPath(const std::string& name) { return ServicesDir() / (name + ".pid"); }

int WriteServiceStatusFile(const std::string& name, const ServiceStatus& status, bool append_history) {
  if (!IsValidServiceName(name)) return EINVAL;
  std::string line = FormatStatus(status);
  if (append_history) {
    // The history line goes first, so a reader that already sees this status
    // in the status file always finds it in the history too. One write on an
    // O_APPEND descriptor: lines never interleave.
    int fd = ::open(ServiceHistoryPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) return errno;
    int err = WriteWhole(fd, line);
    ::close(fd);
    if (err != 0) return err;
  }
  return ReplaceFile(ServiceStatusPath(name), line);
}

bool ReadServiceStatusFile(const std::string& name, ServiceStatus* status) {
  if (!IsValidServiceName(name)) return false;
  std::ifstream in(ServiceStatusPath(name));
  std::string line;
  if (!std::getline(in, line)) return false;
  return ParseStatus(line, status);
}

std::vector<ServiceStatus> ReadServiceHistory(const std::string& name) {
  std::vector<ServiceStatus> out;
  if (!IsValidServiceName(name)) return out;
  std::ifstream in(ServiceHistoryPath(name));
  std::string line;
  while (std::getline(in, line)) {
    ServiceStatus s;
    if (ParseStatus(line, &s)) out.push_back(s);
  }
  return out;
}


int WriteServicePidFile(const std::string& name, pid_t pid) {
  if (!IsValidServiceName(name)) return EINVAL;
  return ReplaceFile(ServicePidPath(name),
                     std::to_string(static_cast<long>(pid)) + " " + std::to_string(ProcessStartTime(pid)) + "\n");
}

pid_t ReadServicePidFile(const std::string& name) {
  if (!IsValidServiceName(name)) return 0;
  std::ifstream in(ServicePidPath(name));
  long pid = 0;
  unsigned long long start = 0;
  if (!(in >> pid >> start) || pid <= 0) return 0;
  // A pid that now belongs to another process is no service of ours.
  if (start != 0 && ProcessStartTime(static_cast<pid_t>(pid)) != start) return 0;
  return static_cast<pid_t>(pid);
}

void RemoveServicePidFile(const std::string& name) {
  if (!IsValidServiceName(name)) return;
  std::error_code ec;
  std::filesystem::remove(ServicePidPath(name), ec);
}


ServiceStatus CurrentServiceStatus(const std::string& name) {
  ServiceStatus s;
  pid_t pid = ReadServicePidFile(name);
  if (pid == 0 || !IsProcessAlive(pid)) return s;  // stopped
  if (!ReadServiceStatusFile(name, &s)) {
    s = ServiceStatus{};
    s.state = ServiceState::kStartPending;
  }
  s.pid = pid;
  return s;
}

}  // namespace platform
