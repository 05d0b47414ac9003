#pragma once
// A platform root on a small file system of its own, for tests of what a
// full disk does: a tmpfs of a given size, mounted over a fresh temporary
// root (MVX_ROOT points at it while the object lives) inside a mount
// namespace private to the test process, so that the mount goes with the
// process however it ends and no other process ever sees it. Processes the
// test starts afterwards (a card service, a task host) inherit the
// namespace and work under the same root. Mounting needs the right to
// (root, or CAP_SYS_ADMIN); without it the root is an ordinary temporary
// directory and unavailable() says why, for the test to skip.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"

namespace mvxtest {

class SmallRoot {
 public:
  explicit SmallRoot(std::size_t bytes);
  ~SmallRoot();
  SmallRoot(const SmallRoot&) = delete;
  SmallRoot& operator=(const SmallRoot&) = delete;

  // Empty when the small file system is mounted; else why it is not.
  const std::string& unavailable() const { return unavailable_; }
  const std::filesystem::path& path() const { return root_.path(); }

  // Takes every free block of the file system with a file of its own;
  // false when the file system did not end up full.
  bool Fill();
  // Gives those blocks back.
  void Free();

 private:
  TempRoot root_;
  std::string unavailable_;
  bool mounted_ = false;
};

// A small file system of POSIX shared memory: a tmpfs of the given size
// mounted over /dev/shm in the same private mount namespace as SmallRoot,
// so that the test process and the processes it starts afterwards make
// their shared memory objects (Boost.Interprocess segments and queues) on
// it; the machine's /dev/shm is untouched. Objects mapped before stay
// mapped. The mount goes with the object.
class SmallShm {
 public:
  explicit SmallShm(std::size_t bytes);
  ~SmallShm();
  SmallShm(const SmallShm&) = delete;
  SmallShm& operator=(const SmallShm&) = delete;

  const std::string& unavailable() const { return unavailable_; }
  // Takes every free block; false when the file system did not end up full.
  bool Fill();
  void Free();
  // The names in it other than the filler.
  std::vector<std::string> Objects() const;

 private:
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace mvxtest
