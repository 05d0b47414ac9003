#pragma once
// The platform root: the one directory under which everything that Windows
// would keep in the operating system lives (registry, service records, pipe
// sockets, event log, serial links, the shared object table).
#include <filesystem>
#include <string>

namespace platform {

// MVX_ROOT when set, /var/lib/mvx otherwise. Read on every call, so a test
// that points MVX_ROOT at a fresh directory is seen at once.
std::filesystem::path Root();

// A directory below the root, created (with its parents) when missing.
std::filesystem::path RootSubdir(const std::string& name);

// A short hash of the root's absolute path, carried by the names of POSIX
// shared-memory objects so that two roots never share an object.
std::string RootTag();

}  // namespace platform
