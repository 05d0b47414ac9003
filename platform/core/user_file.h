#pragma once
// A file that a user names, opened for reading without surprises: only an
// existing regular file is opened (a directory, FIFO, socket or device is
// refused at once, and the open itself never blocks), and reads are bounded
// by the caller. The descriptor is closed when the object goes.
#include <cstddef>
#include <string>

namespace platform {

enum class FileStatus { kOk, kOpenFailed, kReadFailed, kTooLarge };

class UserFile {
 public:
  UserFile() = default;
  ~UserFile();
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;

  // kOk with the file open, or kOpenFailed (missing, not a regular file,
  // not readable).
  FileStatus Open(const char* path);
  bool is_open() const { return fd_ >= 0; }
  void Close();

  // Reads from the current position until `size` bytes or the end of the
  // file; *got is what arrived.
  FileStatus ReadUpTo(void* buffer, std::size_t size, std::size_t* got);
  // Reads the rest of the file into *text; more than `limit` bytes is
  // kTooLarge, with *text cleared.
  FileStatus ReadAll(std::size_t limit, std::string* text);

 private:
  int fd_ = -1;
};

}  // namespace platform
