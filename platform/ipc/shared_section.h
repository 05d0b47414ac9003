#pragma once
// A small block of memory that every process of one platform root shares:
// the stand-in for a data section that a library marks shared so that all
// processes loading it see one copy. Like the object table of named events
// it is a file under the root (sections/<name>), mapped by every process,
// zero-filled when first made and kept as long as the root.
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SharedSection {
 public:
  // Maps the section `name` (letters, digits, '_', '-', '.') of at least
  // `size` bytes, making it when missing; nullptr when that fails.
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
