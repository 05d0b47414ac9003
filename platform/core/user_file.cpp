/*
 * Reads a regular file through one owned descriptor, where an fd_ of -1 means closed. Open stores
 * the descriptor only once both type checks pass. ReadUpTo gathers short reads into a full buffer,
 * and ReadAll relies on that to recognise the end of the file.
 */
#include "platform/core/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

UserFile::~UserFile() { Close(); }

void UserFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileStatus UserFile::Open(const char* path) {
  // A failed Open thus leaves the object closed, not on its previous file.
  Close();
  if (path == nullptr || *path == '\0') return FileStatus::kOpenFailed;
  // Refused before any open, so that no device or FIFO is ever opened; the
  // check on the descriptor below catches a file swapped in between.
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return FileStatus::kOpenFailed;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileStatus::kOpenFailed;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileStatus::kOpenFailed;
  }
  fd_ = fd;
  return FileStatus::kOk;
}

FileStatus UserFile::ReadUpTo(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return FileStatus::kReadFailed;
  auto* at = static_cast<char*>(buffer);
  while (*got < size) {
    const ssize_t n = ::read(fd_, at + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileStatus::kReadFailed;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return FileStatus::kOk;
}

FileStatus UserFile::ReadAll(std::size_t limit, std::string* text) {
  text->clear();
  char chunk[16384];
  for (;;) {
    std::size_t got = 0;
    const FileStatus st = ReadUpTo(chunk, sizeof chunk, &got);
    if (st != FileStatus::kOk) {
      text->clear();
      return st;
    }
    // The text never exceeds limit, so the subtraction cannot wrap. With a limit of 20000, a full
    // first chunk leaves 3616 bytes.
    if (got > limit - text->size()) {
      text->clear();
      return FileStatus::kTooLarge;
    }
    text->append(chunk, got);
    // A short chunk means end of file; a file of exactly 16384 bytes takes a second pass that gets
    // 0.
    if (got < sizeof chunk) return FileStatus::kOk;
  }
}

}  // namespace platform
