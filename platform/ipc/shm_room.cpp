/*
 * Tests for room on the POSIX shared memory file system with an unlinked scratch object, and
 * claims the blocks of an object that already exists; both go through ReserveFileBlocks and answer
 * 0 or an errno value.
 */
#include "platform/ipc/shm_room.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/ipc/reserved_file.h"

namespace platform {

namespace {

std::string ObjectName(const std::string& name) { return name.empty() || name[0] != '/' ? "/" + name : name; }

}  // namespace

int CheckSharedMemoryRoom(std::size_t size) {
  static std::atomic<unsigned> serial{0};
  // The process id keeps the names of different processes apart and the serial those of threads;
  // O_EXCL fails on a name already there instead of opening it.
  const std::string scratch =
      "/mvx.room." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
  const int fd = ::shm_open(scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::shm_unlink(scratch.c_str());  // the blocks go with the last descriptor
  const int err = size == 0 ? 0 : detail::ReserveFileBlocks(fd, size);
  ::close(fd);
  return err;
}

int ReserveSharedMemoryBlocks(const std::string& name) {
  const int fd = ::shm_open(ObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  struct stat st{};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  // A size of zero is passed over because posix_fallocate answers a zero length with EINVAL.
  if (err == 0 && st.st_size > 0) err = detail::ReserveFileBlocks(fd, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  return err;
}

}  // namespace platform
