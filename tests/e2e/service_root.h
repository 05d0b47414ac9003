#pragma once
// The platform root of a test that runs card services: a fresh temporary
// root, and at its end the check that no service process of it is still
// alive. One that is gets ended, and the test fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/e2e/service_support.h"
#include "tests/support/temp_root.h"

namespace svctest {

class ServiceRoot {
 public:
  ServiceRoot() = default;
  ~ServiceRoot() {
    // A service that has just reported its stop may still be on its way
    // out (slowly under a sanitizer); only one that stays is left behind.
    WaitFor([] { return LiveServices().empty(); }, 10000);
    const std::vector<pid_t> left = EndLeftServices();
    if (!left.empty()) {
      ADD_FAILURE() << left.size() << " service process(es) of the root still alive at the end (pid "
                    << left.front() << ")";
    }
  }
  ServiceRoot(const ServiceRoot&) = delete;
  ServiceRoot& operator=(const ServiceRoot&) = delete;
  const std::filesystem::path& path() const { return root_.path(); }

 private:
  mvxtest::TempRoot root_;
};

}  // namespace svctest
