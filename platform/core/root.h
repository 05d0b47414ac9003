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

// What the platform makes under the root is its owner's and its group's
// only: directories 0770, files 0660 (set exactly where group members must
// write, as the registry's files; else asked for at creation).
inline constexpr unsigned kPrivateDirMode = 0770;
inline constexpr unsigned kPrivateFileMode = 0660;

// Creates dir and each missing parent with kPrivateDirMode, whatever the
// umask; levels that exist are left as they are. False when dir is not a
// directory afterwards.
bool MakePrivateDirectories(const std::filesystem::path& dir);

// A short hash of the root's absolute path, carried by the names of POSIX
// shared-memory objects so that two roots never share an object.
std::string RootTag();

}  // namespace platform
