/*
 * Turns Windows-style library names into shared object files and loads them from the directory of
 * the module that holds a given address. LoadLibraryNextTo builds the file name, finds the
 * anchor's directory through dladdr1 and hands dlopen the joined path. The dynamic linker's link
 * map serves as the identity of a module, both to tell whether an address lies in a library and to
 * turn down a symbol that another module defines.
 */
#include "platform/registry/dynlib.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

bool EndsWithDll(std::string_view s) {
  if (s.size() < 4) return false;
  std::string_view ext = s.substr(s.size() - 4);
  return ext[0] == '.' && (ext[1] == 'd' || ext[1] == 'D') && (ext[2] == 'l' || ext[2] == 'L') &&
         (ext[3] == 'l' || ext[3] == 'L');
}

}  // namespace

std::string SharedObjectFileName(std::string_view library_name) {
  if (library_name.empty()) return {};
  for (char c : library_name) {
    // A separator would let the name lead to another directory once it is joined to the module's
    // own, and a zero byte would cut the path short at c_str().
    if (c == '/' || c == '\\' || c == '\0') return {};
  }
  std::string_view base = EndsWithDll(library_name) ? library_name.substr(0, library_name.size() - 4) : library_name;
  // The name ".dll" alone passes the first test but leaves nothing here.
  if (base.empty()) return {};
  return "lib" + std::string(base) + ".so";
}

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  std::error_code ec;
  std::filesystem::path file;
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
    // The main program: its link map carries no name.
    file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
  } else {
    // Symbolic links are resolved, so the directory taken from this is that of the real file, not
    // of a link to it.
    file = std::filesystem::weakly_canonical(map->l_name, ec);
    if (ec) file = map->l_name;
  }
  return file.string();
}

std::string ModuleDirectoryOf(const void* address) {
  std::string file = ModuleFileOf(address);
  return file.empty() ? file : std::filesystem::path(file).parent_path().string();
}

std::string OwnModuleDirectory() { return ModuleDirectoryOf(reinterpret_cast<const void*>(&OwnModuleDirectory)); }

LoadResult LoadLibraryNextTo(const void* anchor, std::string_view library_name) {
  LoadResult r;
  std::string file = SharedObjectFileName(library_name);
  if (file.empty()) {
    r.error = "not a plain library name";
    return r;
  }
  std::string dir = ModuleDirectoryOf(anchor);
  if (dir.empty()) {
    r.error = "the loading module's directory is unknown";
    return r;
  }
  // A full path: the dynamic linker does no search of its own.
  std::string full = dir + "/" + file;
  // Clears an older error, so that the text read after a failure belongs to this dlopen.
  dlerror();
  r.handle = dlopen(full.c_str(), RTLD_LOCAL | RTLD_NOW);
  if (r.handle == nullptr) {
    const char* e = dlerror();
    r.error = e ? e : "dlopen failed";
  }
  return r;
}

void UnloadLibrary(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

bool IsModuleContaining(void* handle, const void* address) {
  struct link_map* loaded = nullptr;
  struct link_map* own = nullptr;
  Dl_info info{};
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &loaded) != 0) return false;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&own), RTLD_DL_LINKMAP) == 0) return false;
  // A loaded module has one link map, so equal pointers mean the same module.
  return loaded != nullptr && loaded == own;
}

void* FindExport(void* handle, const char* name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  void* sym = dlsym(handle, name);
  if (sym == nullptr) return nullptr;
  // dlsym also searches the library's dependencies; only the library's own
  // definition counts (a driver that links the front must never resolve to
  // the front's forwarders).
  struct link_map* own = nullptr;
  struct link_map* where = nullptr;
  Dl_info info{};
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(sym, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) == 0 || where != own) {
    return nullptr;
  }
  return sym;
}

}  // namespace platform
