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

// Takes every free block of the file system of dir with a file of its own;
// false when the file system did not end up full.
bool FillDirectory(const std::filesystem::path& dir) {
  const std::string file = (dir / kFiller).string();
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

// Mounts a tmpfs of the given size over dir in the private namespace;
// empty, or why not.
std::string MountSmallTmpfs(const char* dir, std::size_t bytes, const char* mode) {
  std::string reason = PrivateMounts();
  if (!reason.empty()) return reason;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=" + mode;
  if (::mount("mvxtest", dir, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return std::string("cannot mount a tmpfs (mount: ") + std::strerror(errno) + ")";
  return std::string();
}

constexpr char kShmDir[] = "/dev/shm";

}  // namespace

SmallRoot::SmallRoot(std::size_t bytes) {
  unavailable_ = MountSmallTmpfs(root_.path().c_str(), bytes, "0700");
  mounted_ = unavailable_.empty();
}

SmallRoot::~SmallRoot() {
  if (mounted_) ::umount2(root_.path().c_str(), MNT_DETACH);
}

bool SmallRoot::Fill() { return FillDirectory(root_.path()); }

void SmallRoot::Free() { ::unlink((root_.path() / kFiller).c_str()); }

SmallShm::SmallShm(std::size_t bytes) {
  unavailable_ = MountSmallTmpfs(kShmDir, bytes, "1777");
  mounted_ = unavailable_.empty();
}

SmallShm::~SmallShm() {
  if (mounted_) ::umount2(kShmDir, MNT_DETACH);
}

bool SmallShm::Fill() { return mounted_ && FillDirectory(kShmDir); }

void SmallShm::Free() {
  if (mounted_) ::unlink((std::filesystem::path(kShmDir) / kFiller).c_str());
}

std::vector<std::string> SmallShm::Objects() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kShmDir, ec)) {
    if (e.path().filename() != kFiller) names.push_back(e.path().filename().string());
  }
  return names;
}

}  // namespace mvxtest
