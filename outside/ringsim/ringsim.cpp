// Master-ring simulator stand-in: runs until it is told to stop (SIGTERM,
// SIGINT or SIGHUP) and notes its start and its end in <root>/log/Simbolt.log
// so that whoever started it can see both.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/root.h"

namespace {

void Note(const char* what) {
  std::string path = (platform::RootSubdir("log") / "Simbolt.log").string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[96];
  int n = std::snprintf(line, sizeof line, "%s %ld %ld\n", what, static_cast<long>(::getpid()),
                        static_cast<long>(::getppid()));
  if (n > 0) {
    ssize_t written = ::write(fd, line, static_cast<std::size_t>(n));
    (void)written;
  }
  ::close(fd);
}

}  // namespace

int main() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  Note("started");
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  Note("stopped");
  return 0;
}
