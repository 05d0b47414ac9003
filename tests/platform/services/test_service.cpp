// A minimal service for the manager's tests: reports start pending, then
// running; an interrogate control re-reports the status; stop and shutdown
// report stop pending, then stopped. Argument "fail-early" reports stopped
// at once; "hold-start" stays start pending until the first interrogate
// control, so that a test can change the world between the two reports.
// Each control received is noted in <root>/log/<name>.controls.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/core/root.h"
#include "platform/services/service_dispatcher.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<std::uint32_t> g_controls;

void Note(const std::string& name, std::uint32_t control) {
  std::string path = (platform::RootSubdir("log") / (name + ".controls")).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string line = std::to_string(control) + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string name = argv[1];
  bool fail_early = argc > 2 && std::strcmp(argv[2], "fail-early") == 0;
  bool hold_start = argc > 2 && std::strcmp(argv[2], "hold-start") == 0;
  int rc = platform::RunServiceDispatcher(name, [&] {
    platform::ServiceStatusHandle* h = platform::RegisterServiceControlHandler(name, [&](std::uint32_t c) {
      Note(name, c);
      std::lock_guard<std::mutex> lock(g_mutex);
      g_controls.push_back(c);
      g_cv.notify_all();
    });
    platform::ServiceStatus s;
    s.controls_accepted = platform::kAcceptStop | platform::kAcceptShutdown;
    if (fail_early) {
      s.state = platform::ServiceState::kStopped;
      platform::SetServiceStatus(h, s);
      return;
    }
    s.state = platform::ServiceState::kStartPending;
    s.check_point = 1;
    s.wait_hint_ms = 500;
    platform::SetServiceStatus(h, s);
    if (hold_start) {
      std::unique_lock<std::mutex> lock(g_mutex);
      g_cv.wait(lock, [] { return !g_controls.empty(); });
      if (g_controls.front() == 4) g_controls.pop_front();
    }
    s.state = platform::ServiceState::kRunning;
    s.check_point = 0;
    s.wait_hint_ms = 0;
    platform::SetServiceStatus(h, s);
    for (;;) {
      std::uint32_t c = 0;
      {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_cv.wait(lock, [] { return !g_controls.empty(); });
        c = g_controls.front();
        g_controls.pop_front();
      }
      if (c == 4) {
        platform::SetServiceStatus(h, s);
        continue;
      }
      if (c == 1 || c == 5) break;
    }
    s.state = platform::ServiceState::kStopPending;
    s.check_point = 2;
    s.wait_hint_ms = 500;
    platform::SetServiceStatus(h, s);
    s.state = platform::ServiceState::kStopped;
    s.check_point = 0;
    s.wait_hint_ms = 0;
    platform::SetServiceStatus(h, s);
  });
  if (rc != 0) {
    std::fprintf(stderr, "dispatcher failed %d\n", rc);
    return 10;
  }
  return 0;
}
