#pragma once
// Files that the layer maps shared (the object table of named events, the
// shared sections) get every block before they are mapped. A page of a
// mapped file gets its block only when it is first touched, and on a full
// file system that touch raises SIGBUS in whichever process makes it; a
// block reserved up front turns a full disk into a failed open instead.
#include <cstddef>

namespace platform::detail {

// Gives the first `size` bytes of the open file their storage now, making
// the file that long when it is shorter; bytes it already holds keep their
// contents. 0, or an errno value (ENOSPC when the file system is full).
int ReserveFileBlocks(int fd, std::size_t size);

}  // namespace platform::detail
