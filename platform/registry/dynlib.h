#pragma once
// Dynamic loading of libraries by their Windows-style names. "Name.DLL" (any
// case of the extension) is the file "libName.so", and it is looked for only
// in the directory of the module that loads it (the library or program that
// holds the caller's code), never through a search path: a library planted
// anywhere else is never loaded, whatever name it is asked for by.
// Libraries are opened RTLD_LOCAL | RTLD_NOW; they are unloaded only where
// the caller asks for it.
#include <string>
#include <string_view>

namespace platform {

// The file name that a library name maps to ("KrvTessa.DLL" ->
// "libKrvTessa.so"); empty when the name is not a plain file name (empty,
// or holding a path separator or a zero byte).
std::string SharedObjectFileName(std::string_view library_name);

// The file of the module (shared library or program) that contains the
// given address; empty when unknown.
std::string ModuleFileOf(const void* address);

// The directory of the module (shared library or program) that contains the
// given address; by default the module that holds this loader.
std::string ModuleDirectoryOf(const void* address);
std::string OwnModuleDirectory();

struct LoadResult {
  void* handle = nullptr;  // null on failure
  std::string error;       // why it failed
};

// Loads the library by name from the directory of the module that holds
// `anchor` (the caller passes the address of one of its own functions or
// objects, so that the directory is its own). A library already loaded is
// opened again and yields the same handle.
LoadResult LoadLibraryNextTo(const void* anchor, std::string_view library_name);

// Releases a handle that LoadLibraryNextTo gave; the library leaves the
// process with its last handle.
void UnloadLibrary(void* handle);

// True when the library `handle` is the module that contains `address`: a
// module asked to load its own file name gets its own handle back.
bool IsModuleContaining(void* handle, const void* address);

// The address of an export by its exact name; null when missing.
void* FindExport(void* handle, const char* name);

}  // namespace platform
