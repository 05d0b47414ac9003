#include "platform/services/service_dispatcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

class ServiceStatusHandle {
 public:
  std::string name;
  ServiceControlHandler handler;
};

namespace {

// SIGUSR2 only wakes the dispatcher's wait; it is no control of its own.
constexpr int kWakeSignal = SIGUSR2;

std::mutex g_mutex;
ServiceStatusHandle g_handle;
bool g_dispatching = false;
std::atomic<bool> g_stopped{false};
std::atomic<bool> g_main_returned{false};

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPWR);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, kWakeSignal);
  return set;
}

void WakeDispatcher() { ::kill(::getpid(), kWakeSignal); }

// Sends this process the stop control once the process named by
// MVX_STOP_WITH_PID has ended; when the stop does not end it within a
// generous time, ends it outright. Nothing when the variable is not set.
void StopWithNamedProcess() {
  const char* text = std::getenv(kStopWithProcessVariable);
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (*end != '\0' || pid <= 0 || pid == ::getpid()) return;
  std::thread([pid] {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      ::close(fd);
    } else if (errno != ESRCH) {
      return;  // cannot watch it: run as usual
    }
    ::kill(::getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    ::_exit(1);
  }).detach();
}

}  // namespace

int RunServiceDispatcher(const std::string& name, const std::function<void()>& service_main) {
  const char* env = std::getenv(kServiceNameVariable);
  if (env == nullptr || name.empty() || name != env || !IsValidServiceName(name)) {
    return kErrorNotStartedAsService;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_dispatching) return EALREADY;
    g_dispatching = true;
    g_handle.name = name;
    g_handle.handler = nullptr;
  }
  g_stopped = false;
  g_main_returned = false;

  // One process serves a service: a second one started beside it (by a
  // manager that missed the first, or by hand) ends here.
  if (const int held = HoldServiceRecord(name); held != 0) {
    std::fprintf(stderr, "[service %s] its record cannot be held: %s\n", name.c_str(),
                 held == EALREADY ? "another process serves it" : std::strerror(held));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dispatching = false;
    return held == EALREADY ? kErrorServiceAlreadyServed : held;
  }
  sigset_t set = ControlSignals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);

  std::thread main_thread;
  try {
    main_thread = std::thread([&service_main] {
      service_main();
      g_main_returned = true;
      WakeDispatcher();
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ReleaseServiceRecord(name);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dispatching = false;
    return EAGAIN;
  }

  StopWithNamedProcess();

  while (!g_stopped && !g_main_returned) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    std::uint32_t control = 0;
    switch (sig) {
      case SIGTERM: control = static_cast<std::uint32_t>(ServiceControl::kStop); break;
      case SIGPWR: control = static_cast<std::uint32_t>(ServiceControl::kShutdown); break;
      case SIGUSR1: control = static_cast<std::uint32_t>(ServiceControl::kInterrogate); break;
      default: break;
    }
    if (control == 0) continue;
    ServiceControlHandler handler;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      handler = g_handle.handler;
    }
    if (handler) handler(control);
  }
  // The dispatcher returns once stopped is reported; the program's main
  // routine then waits for the service routine itself.
  main_thread.join();
  ReleaseServiceRecord(name);  // also when the routine ended without reporting stopped
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dispatching = false;
    g_handle.handler = nullptr;
  }
  // Wake-ups that arrived after the loop ended stay pending; drop them.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, kWakeSignal);
  struct timespec zero = {0, 0};
  while (sigtimedwait(&wake, nullptr, &zero) > 0) {
  }
  return 0;
}

ServiceStatusHandle* RegisterServiceControlHandler(const std::string& name, ServiceControlHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_dispatching || name != g_handle.name) return nullptr;
  g_handle.handler = std::move(handler);
  return &g_handle;
}

int SetServiceStatus(ServiceStatusHandle* handle, const ServiceStatus& status) {
  if (handle == nullptr) return EINVAL;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle != &g_handle || !g_dispatching) return EINVAL;
    name = handle->name;
  }
  ServiceStatus report = status;
  report.pid = ::getpid();
  // The record's lock carries the report whatever the disk takes; the files
  // carry it for people and for the history.
  PublishServiceReport(name, report);
  int err = WriteServiceStatusFile(name, report, true);
  if (err != 0) {
    std::fprintf(stderr, "[service %s] the report %s (check point %u) could not be written to %s: %s\n",
                 name.c_str(), ServiceStateName(report.state), report.check_point,
                 ServiceStatusPath(name).c_str(), std::strerror(err));
  }
  if (status.state == ServiceState::kStopped) {
    g_stopped = true;
    WakeDispatcher();
  }
  return err;
}

}  // namespace platform
