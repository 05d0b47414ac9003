#pragma once
// The runtime tests' driver library as a test reaches it: its handle in
// this process and the scripting of its groups.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/basic/core/zeb_stub_groups.h"
#include "tests/support/temp_root.h"

namespace zebcoretest {

inline void* StubLibrary() {
  static void* h = dlopen((mvxtest::BinDir() / "libZebStubDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return h;
}

// Runs f on the stub's group state under its lock.
inline void ScriptGroups(const std::function<void(ZebStubGroups*)>& f) {
  auto* fn = reinterpret_cast<ZebStubGroupsFn*>(dlsym(StubLibrary(), "ZebStub_Groups"));
  ASSERT_NE(fn, nullptr);
  fn([](ZebStubGroups* g, void* arg) { (*static_cast<const std::function<void(ZebStubGroups*)>*>(arg))(g); },
     const_cast<std::function<void(ZebStubGroups*)>*>(&f));
}
inline ZebStubGroups Groups() {
  ZebStubGroups copy{};
  ScriptGroups([&](ZebStubGroups* g) { copy = *g; });
  return copy;
}

}  // namespace zebcoretest
