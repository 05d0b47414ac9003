#include "tests/support/temp_root.h"

#include "platform/services/service_dispatcher.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace mvxtest {

TempRoot::TempRoot() {
  std::string templ = (std::filesystem::temp_directory_path() / "mvxroot.XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  if (const char* prev = std::getenv("MVX_ROOT")) {
    previous_ = prev;
    had_previous_ = true;
  }
  setenv("MVX_ROOT", path_.c_str(), 1);
  // Card services started under this root stop when the test process ends,
  // also when a failure ends it before its teardown (a forked child keeps
  // the id of the process it came from).
  setenv(platform::kStopWithProcessVariable, std::to_string(::getpid()).c_str(), 0);
}

TempRoot::~TempRoot() {
  if (had_previous_) setenv("MVX_ROOT", previous_.c_str(), 1);
  else unsetenv("MVX_ROOT");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BinDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace mvxtest
