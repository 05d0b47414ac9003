#pragma once
// Helpers of the front tests: devices registered in a fresh root, stub
// driver libraries reached by their control export, and handle records made
// by hand (the front reads only the tag and the library name).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/registry/registry.h"
#include "tests/api/front/stub_driver.h"
#include "tests/support/temp_root.h"

namespace fronttest {

inline std::string DeviceKey(uint32_t n) {
  char sub[16];
  std::snprintf(sub, sizeof sub, "Dev#%08x", n);
  return std::string(MVX_MOTION_DEVICE_KEY) + sub;
}

// The device's key with DLL_NAME holding exactly these bytes.
inline void RegisterDevice(uint32_t n, const std::string& bytes, platform::RegType type = platform::RegType::kString) {
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Create(DeviceKey(n), &key), platform::RegStatus::kOk);
  ASSERT_EQ(key.WriteValue("DLL_NAME", type, bytes.data(), bytes.size()), platform::RegStatus::kOk);
}

// A REG_SZ DLL_NAME with its terminating zero, as the installer writes it.
inline void RegisterDriver(uint32_t n, const std::string& dll_name) {
  RegisterDevice(n, dll_name + std::string(1, '\0'));
}

// The control block of a stub library of bin/ (lib<name>.so).
inline mvxstub::Control* Stub(const std::string& lib) {
  std::string path = (mvxtest::BinDir() / ("lib" + lib + ".so")).string();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return nullptr;
  auto fn = reinterpret_cast<MvxStubControlFn*>(dlsym(h, "MvxStub_Control"));
  return fn ? fn() : nullptr;
}

struct FakeHandle {
  uint8_t tag;
  uint8_t reserved[3];
  char name[28];
};

inline FakeHandle MakeHandle(uint8_t tag, const char* name) {
  FakeHandle h{};
  h.tag = tag;
  std::snprintf(h.name, sizeof h.name, "%s", name);
  return h;
}

// A fresh root with the full stub registered as device 0xA7001000 and the
// stub's state cleared.
class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    full_ = Stub("MvxStubFull");
    ASSERT_NE(full_, nullptr);
    Reset(full_, "MvxStubFull.DLL");
  }
  static void Reset(mvxstub::Control* c, const char* name) {
    c->result = MVX_SUCCESS;
    std::snprintf(c->handle_name, sizeof c->handle_name, "%s", name);
    c->handle_tag = HANDLE_TAG_DEVICE;
    c->calls = c->dev_opens = c->dev_closes = 0;
    c->last_name[0] = '\0';
    c->last_argc = 0;
  }
  mvxtest::TempRoot root_;
  mvxstub::Control* full_ = nullptr;
};

}  // namespace fronttest
