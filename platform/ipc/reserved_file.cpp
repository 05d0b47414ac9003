#include "platform/ipc/reserved_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>

namespace platform::detail {

int ReserveFileBlocks(int fd, std::size_t size) {
  // Where the file system cannot reserve blocks itself (tmpfs, ext4, xfs
  // and btrfs can), the C library writes a zero byte into every block that
  // reads as zero instead, which claims it the same way. Either way a full
  // disk is an error returned, never a signal.
  for (;;) {
    const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (err != EINTR) return err;
  }
}

}  // namespace platform::detail
