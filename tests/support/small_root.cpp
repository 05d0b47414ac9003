#include "tests/support/small_root.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace mvxtest {

namespace {

constexpr const char kFiller[] = "filler";

// Moves the calling thread (and whatever it starts later) into a mount
// namespace of its own whose mounts propagate nowhere; once per process.
const std::string& PrivateMounts() {
  static const std::string reason = [] {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("cannot make a mount namespace of its own (unshare: ") + std::strerror(errno) + ")";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make its mounts private (mount: ") + std::strerror(errno) + ")";
    return std::string();
  }();
  return reason;
}

}  // namespace

SmallRoot::SmallRoot(std::size_t bytes) {
  unavailable_ = PrivateMounts();
  if (!unavailable_.empty()) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("mvxtest", root_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    unavailable_ = std::string("cannot mount a tmpfs (mount: ") + std::strerror(errno) + ")";
    return;
  }
  mounted_ = true;
}

SmallRoot::~SmallRoot() {
  if (mounted_) ::umount2(root_.path().c_str(), MNT_DETACH);
}

bool SmallRoot::Fill() {
  const std::string file = (root_.path() / kFiller).string();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(64 * 1024, 'f');
  std::size_t size = block.size();
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), size);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC && size > 1) {
      size = 1;  // the last page's bytes, one at a time
      continue;
    }
    break;
  }
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

void SmallRoot::Free() { ::unlink((root_.path() / kFiller).c_str()); }

}  // namespace mvxtest
