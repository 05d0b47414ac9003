#pragma once
// A small block of memory that every process of one platform root shares:
// the stand-in for a data section that a library marks shared so that all
// processes loading it see one copy. Like the object table of named events
// it is a file under the root (sections/<name>), mapped by every process,
// zero-filled when first made and kept as long as the root.
//
// Open reserves every block of the section before it maps it: on a full
// disk Open fails, and no later read or write of the section faults. A
// section file that another process shortens while it is mapped cannot be
// noticed in time: the next touch of a page past its new end raises SIGBUS
// in the process that makes it (Linux has no way to forbid shortening a
// shared file; only the root's owner and group can write it). An Open
// after such a cut makes the file whole again, with zeros.
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SharedSection {
 public:
  // Maps the section `name` (letters, digits, '_', '-', '.') of at least
  // `size` bytes, making it when missing; nullptr when that fails (a bad
  // name, no access, no room on the disk for its blocks).
  static std::unique_ptr<SharedSection> Open(const std::string& name, std::size_t size);
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  void* data() const { return base_; }
  std::size_t size() const { return size_; }

 private:
  SharedSection(void* base, std::size_t size) : base_(base), size_(size) {}
  void* base_;
  std::size_t size_;
};

}  // namespace platform
