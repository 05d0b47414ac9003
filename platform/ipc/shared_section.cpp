#include "platform/ipc/shared_section.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/root.h"
#include "platform/ipc/reserved_file.h"

namespace platform {

namespace {

bool ValidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SharedSection> SharedSection::Open(const std::string& name, std::size_t size) {
  if (!ValidName(name) || size == 0) return nullptr;
  const std::filesystem::path file = RootSubdir("sections") / name;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0) return nullptr;
  // Sizing under the lock: two first users never see a half-made file.
  // Every block is reserved before the mapping, so that a full disk fails
  // the open instead of the first read or write of a page.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  void* base = MAP_FAILED;
  if (detail::ReserveFileBlocks(fd, size) == 0) {
    base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);  // the mapping stays
  if (base == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedSection>(new SharedSection(base, size));
}

SharedSection::~SharedSection() { ::munmap(base_, size_); }

}  // namespace platform
