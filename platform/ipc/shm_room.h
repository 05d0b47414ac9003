#pragma once
// Room on the shared-memory file system (/dev/shm) for the POSIX shared
// memory objects that Boost.Interprocess makes (the BASIC runtime's
// segment and message queues). Such an object is sized by ftruncate, which
// reserves nothing: its pages get their blocks when first touched, and on
// a full file system that touch raises SIGBUS in whichever process makes
// it. Asking for the room first, and reserving the object's blocks before
// anyone uses it, turns a full /dev/shm into an error returned instead.
#include <cstddef>
#include <string>

namespace platform {

// Whether the file system of POSIX shared memory holds `size` more bytes
// now: a scratch object of its own takes them and gives them back. 0, or
// an errno value (ENOSPC when it has not the room).
int CheckSharedMemoryRoom(std::size_t size);

// Gives every byte of the existing shared memory object `name` (its name
// as Boost.Interprocess takes it, with or without the leading '/') its
// storage now; bytes it holds keep their contents. 0, or an errno value
// (ENOSPC when the file system is full, ENOENT when there is no such
// object).
int ReserveSharedMemoryBlocks(const std::string& name);

}  // namespace platform
