#include "platform/services/service_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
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


namespace {

// Bytes of the record that carry locks. A lock may lie past the end of the
// file, so the record's text may be anything, even nothing.
constexpr off_t kLiveByte = 0;    // the serving process, for as long as it serves
constexpr off_t kStartByte = 1;   // a manager, while it starts the service (an open file's lock)
constexpr off_t kReportBase = 16; // kReportBase + 2 * code: the last report
// A report's code: its state (1 to 7) and accepted controls (3 bits). Codes
// lie two bytes apart, so that the two locks of a move never merge.
constexpr unsigned kReportCodes = 64;

unsigned ReportCode(const ServiceStatus& s) {
  return (static_cast<unsigned>(s.state) & 7u) | ((s.controls_accepted & 7u) << 3);
}

bool SetLock(int fd, short type, off_t start, int cmd = F_SETLK) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, cmd, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The holder of a lock that conflicts with a write lock on [start, start +
// len); false when nobody else holds one there.
bool LockHolder(int fd, off_t start, off_t len, struct flock* held) {
  std::memset(held, 0, sizeof *held);
  held->l_type = F_WRLCK;
  held->l_whence = SEEK_SET;
  held->l_start = start;
  held->l_len = len;
  if (::fcntl(fd, F_GETLK, held) != 0) return false;
  return held->l_type != F_UNLCK;
}

// The record this process holds: the locks belong to the process and go
// with any descriptor of the file that it closes, so nothing in this
// process opens the held record but through this state.
struct HeldRecord {
  std::mutex mutex;
  std::string name;
  int fd = -1;
  bool reported = false;
  unsigned code = 0;
  ServiceStatus last;
};

HeldRecord& Held() {
  static auto* held = new HeldRecord;  // used until the process ends
  return *held;
}

// The last report of the record this process holds under that name.
bool HeldHere(const std::string& name, ServiceStatus* status) {
  HeldRecord& h = Held();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.fd < 0 || h.name != name) return false;
  if (status != nullptr) {
    if (h.reported) {
      *status = h.last;
    } else {
      *status = ServiceStatus{};
      status->state = ServiceState::kStartPending;
    }
    status->pid = ::getpid();
  }
  return true;
}

void ReleaseLocked(HeldRecord& h) {
  if (h.fd < 0) return;
  ::close(h.fd);  // takes every lock of the process on the record with it
  h.fd = -1;
  h.name.clear();
  h.reported = false;
}

}  // namespace

int HoldServiceRecord(const std::string& name) {
  if (!IsValidServiceName(name)) return EINVAL;
  HeldRecord& h = Held();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.fd >= 0) return h.name == name ? 0 : EALREADY;
  const int fd = ::open(ServicePidPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return errno;
  if (!SetLock(fd, F_WRLCK, kLiveByte)) {
    const int e = errno;
    ::close(fd);
    return e == EAGAIN || e == EACCES ? EALREADY : e;
  }
  h.fd = fd;
  h.name = name;
  h.reported = false;
  // The text is for people; the lock is what names the process.
  const std::string text =
      std::to_string(static_cast<long>(::getpid())) + " " + std::to_string(ProcessStartTime(::getpid())) + "\n";
  int err = ::ftruncate(fd, 0) == 0 ? 0 : errno;
  if (err == 0) {
    const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    if (n != static_cast<ssize_t>(text.size())) err = n < 0 ? errno : ENOSPC;
  }
  if (err != 0) {
    std::fprintf(stderr, "[service %s] its record %s could not be written: %s\n", name.c_str(),
                 ServicePidPath(name).c_str(), std::strerror(err));
  }
  return 0;
}

void PublishServiceReport(const std::string& name, const ServiceStatus& status) {
  HeldRecord& h = Held();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.fd < 0 || h.name != name) return;
  if (status.state == ServiceState::kStopped) {
    ReleaseLocked(h);
    return;
  }
  const unsigned code = ReportCode(status);
  // The new lock before the old one goes: a reader always finds one.
  SetLock(h.fd, F_WRLCK, kReportBase + 2 * static_cast<off_t>(code));
  if (h.reported && h.code != code) SetLock(h.fd, F_UNLCK, kReportBase + 2 * static_cast<off_t>(h.code));
  h.reported = true;
  h.code = code;
  h.last = status;
}

void ReleaseServiceRecord(const std::string& name) {
  HeldRecord& h = Held();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.name == name) ReleaseLocked(h);
}

namespace detail {

int OpenServiceRecord(const std::string& name) {
  if (!IsValidServiceName(name)) {
    errno = EINVAL;
    return -1;
  }
  // The service itself: a descriptor of its record closed here would take
  // its locks with it, and it runs already.
  if (HeldHere(name, nullptr)) {
    errno = EALREADY;
    return -1;
  }
  return ::open(ServicePidPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
}

// A lock of the open file, not of the process: two threads of one process
// that start the service each wait for the other too.
bool LockServiceStart(int fd, bool take) { return SetLock(fd, take ? F_WRLCK : F_UNLCK, kStartByte, F_OFD_SETLKW); }

ServiceStatus StatusThroughRecord(const std::string& name, int fd) {
  ServiceStatus s;
  struct flock live{};
  if (fd < 0 || !LockHolder(fd, kLiveByte, 1, &live) || live.l_pid <= 0) return s;  // stopped
  s.pid = live.l_pid;
  struct flock report{};
  const off_t span = 2 * static_cast<off_t>(kReportCodes);
  if (LockHolder(fd, kReportBase, span, &report) && report.l_pid == live.l_pid && report.l_len == 1) {
    const unsigned code = static_cast<unsigned>(report.l_start - kReportBase) / 2;
    const unsigned state = code & 7u;
    s.state = state >= 1 ? static_cast<ServiceState>(state) : ServiceState::kStartPending;
    s.controls_accepted = code >> 3;
  } else {
    s.state = ServiceState::kStartPending;  // it has not reported yet
  }
  ServiceStatus written;
  if (ReadServiceStatusFile(name, &written) && written.pid == s.pid && written.state == s.state &&
      written.controls_accepted == s.controls_accepted) {
    written.pid = s.pid;
    s = written;
  }
  return s;
}

}  // namespace detail

namespace {

// A lock on the live byte of some file, as the kernel lists it.
struct LiveLock {
  pid_t pid;
  ino_t inode;
};

// The write locks on byte 0 (the live byte) of any file, from /proc/locks:
// "<n>: POSIX ADVISORY WRITE <pid> <maj>:<min>:<inode> 0 0".
std::vector<LiveLock> LiveByteLocks() {
  std::vector<LiveLock> out;
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string n, kind, mode, type, pid, id, start, end;
    if (!(fields >> n >> kind >> mode >> type >> pid >> id >> start >> end)) continue;
    if (kind != "POSIX" || type != "WRITE" || start != "0" || end != "0") continue;
    const std::size_t colon = id.rfind(':');
    if (colon == std::string::npos) continue;
    char* stop = nullptr;
    const long p = std::strtol(pid.c_str(), &stop, 10);
    const unsigned long long ino = std::strtoull(id.c_str() + colon + 1, nullptr, 10);
    if (p > 0 && *stop == '\0') out.push_back({static_cast<pid_t>(p), static_cast<ino_t>(ino)});
  }
  return out;
}

// A descriptor of the record that a live service holds after the record's
// file was deleted (its locks stay with the deleted file), found by what
// the service holds: its lock, on a file it keeps open under the record's
// name. -1 when no process holds such a record.
int OpenDeletedRecord(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::weakly_canonical(ServicesDir(), ec);
  if (ec) return -1;
  const std::string deleted = (dir / (name + ".pid")).string() + " (deleted)";
  for (const LiveLock& lock : LiveByteLocks()) {
    const std::filesystem::path fds = "/proc/" + std::to_string(lock.pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code link_ec;
      if (std::filesystem::read_symlink(entry.path(), link_ec).string() != deleted || link_ec) continue;
      const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st{};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_ino == lock.inode) return fd;
      if (fd >= 0) ::close(fd);
    }
  }
  return -1;
}

}  // namespace

namespace detail {

ServiceStatus StatusOfDeletedRecord(const std::string& name) {
  const int fd = OpenDeletedRecord(name);
  if (fd < 0) return ServiceStatus{};
  ServiceStatus s = StatusThroughRecord(name, fd);
  ::close(fd);
  return s;
}

}  // namespace detail

pid_t LiveServicePid(const std::string& name) { return CurrentServiceStatus(name).pid; }

ServiceStatus CurrentServiceStatus(const std::string& name) {
  ServiceStatus s;
  if (HeldHere(name, &s)) return s;
  if (!IsValidServiceName(name)) return s;
  const int fd = ::open(ServicePidPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    s = detail::StatusThroughRecord(name, fd);
    ::close(fd);
  }
  if (s.pid == 0) s = detail::StatusOfDeletedRecord(name);
  return s;
}

}  // namespace platform
