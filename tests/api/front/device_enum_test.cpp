// Enumeration over stub driver libraries and a registry fixture in a fresh
// platform root.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/front/driver_list.h"
#include "mvx/devices.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/registry/registry.h"
#include "tests/api/front/enum_stub/enum_stub.h"
#include "tests/support/temp_root.h"

namespace {

constexpr unsigned char kFill = 0xAB;

// The control block of a stub library: the same file that the front loads
// from the directory of the program, so the same loaded instance.
enumstub::Control* StubControl(const char* library) {
  const std::string path = (mvxtest::BinDir() / ("lib" + std::string(library) + ".so")).string();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return nullptr;
  auto* fn = reinterpret_cast<enumstub::Control* (*)()>(dlsym(h, "EnumStub_Control"));
  return fn == nullptr ? nullptr : fn();
}

std::string DeviceKey(DeviceNumber n) {
  char name[16];
  std::snprintf(name, sizeof name, "Dev#%08x", n);
  return std::string(MVX_MOTION_DEVICE_KEY) + name;
}

struct Listed {
  uint32_t answer = 0;
  uint32_t count = 0;
  std::vector<DeviceListEntry> entries;  // the whole array, capacity + 1 guard

  bool Untouched(size_t i) const {
    const auto* b = reinterpret_cast<const unsigned char*>(&entries[i]);
    for (size_t k = 0; k < sizeof(DeviceListEntry); ++k)
      if (b[k] != kFill) return false;
    return true;
  }
  bool AllZero(size_t i) const {
    const auto* b = reinterpret_cast<const unsigned char*>(&entries[i]);
    for (size_t k = 0; k < sizeof(DeviceListEntry); ++k)
      if (b[k] != 0) return false;
    return true;
  }
};

class DeviceEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_ = StubControl("EnumStub");
    lister_ = StubControl("EnumList");
    ASSERT_NE(stub_, nullptr);
    ASSERT_NE(lister_, nullptr);
  }

  void Install(DeviceNumber n, const char* dll = "EnumStub.DLL") {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(DeviceKey(n), &key), platform::RegStatus::kOk);
    if (dll != nullptr) {
      ASSERT_EQ(key.WriteString("DLL_NAME", dll), platform::RegStatus::kOk);
    }
  }

  void InstallKeyNamed(const std::string& name) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(std::string(MVX_MOTION_DEVICE_KEY) + name, &key),
              platform::RegStatus::kOk);
  }

  void SetOem(const char* model, const std::string& text) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(std::string(MVX_MOTION_DEVICE_KEY) + "OEM", &key),
              platform::RegStatus::kOk);
    ASSERT_EQ(key.WriteString(model, text), platform::RegStatus::kOk);
  }

  void Fail(DeviceNumber n) { stub_->failing[stub_->failing_count++] = n; }

  static Listed List(uint32_t capacity) {
    Listed l;
    l.entries.resize(capacity + 1);
    std::memset(l.entries.data(), kFill, l.entries.size() * sizeof(DeviceListEntry));
    l.count = 0x7777;
    l.answer = Mvx_GetAvailableDevs(l.entries.data(), capacity, &l.count);
    return l;
  }

  // Every handle the enumeration opened is closed again.
  void ExpectAllClosed() const {
    EXPECT_EQ(stub_->live, 0);
    EXPECT_EQ(stub_->opens, stub_->closes);
  }

  mvxtest::TempRoot root_;
  enumstub::Control* stub_ = nullptr;
  enumstub::Control* lister_ = nullptr;
};

TEST_F(DeviceEnum, NoDeviceKeyGivesCountZeroAndLeavesTheList) {
  const Listed l = List(4);
  EXPECT_EQ(l.answer, MVX_SUCCESS);
  EXPECT_EQ(l.count, 0u);
  for (size_t i = 0; i < l.entries.size(); ++i) EXPECT_TRUE(l.Untouched(i)) << "entry " << i;
}

TEST_F(DeviceEnum, NullPointersAreRefusedAndAnEmptyListMayBeNull) {
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Create(MVX_MOTION_DEVICE_KEY, &key), platform::RegStatus::kOk);
  DeviceListEntry entries[2];
  uint32_t count = 0x7777;
  EXPECT_EQ(Mvx_GetAvailableDevs(entries, 2, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GetAvailableDevs(nullptr, 2, &count), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(count, 0x7777u);
  EXPECT_EQ(Mvx_GetAvailableDevs(nullptr, 0, &count), MVX_SUCCESS);
  EXPECT_EQ(count, 0u);
  ExpectAllClosed();
}

TEST_F(DeviceEnum, EmptyDeviceKeyWritesOnlyTheEndEntry) {
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Create(MVX_MOTION_DEVICE_KEY, &key), platform::RegStatus::kOk);
  const Listed l = List(4);
  EXPECT_EQ(l.answer, MVX_SUCCESS);
  EXPECT_EQ(l.count, 0u);
  EXPECT_TRUE(l.AllZero(0));
  EXPECT_TRUE(l.Untouched(1));
}

TEST_F(DeviceEnum, ListsTheDevicesThatOpenWithTheirNames) {
  Install(0x20001000u);  // OEM value too long: own name
  Install(0x21000000u);  // a type without a name: opened, closed, not listed
  Install(0x27003000u);  // OEM name of 19 characters
  Install(0x29002000u);  // no OEM name for this model
  Install(0x32000000u);  // OEM key open, no value for this model
  Install(0xA7001000u);  // simulated card whose service runs
  Install(0xA7002000u);  // simulated card whose service is stopped
  Install(0xB4003000u);  // master-ring simulator: no board id in the name
  Fail(0xA7002000u);
  SetOem("VRN-9641", "Nineteen characters");
  SetOem("VRN-9607", "Twenty characters!!!");
  SetOem("VRN-9641R", "Not used");

  const Listed l = List(16);
  EXPECT_EQ(l.answer, MVX_SUCCESS);
  struct Want {
    DeviceNumber n;
    const char* name;
  };
  // Registry order of the subkeys; the OEM subkey is no device and adds nothing.
  const Want want[] = {
      {0x20001000u, "VRN-9607 (M1)"},          {0x27003000u, "Nineteen characters (M3)"},
      {0x29002000u, "VRN-9641R (M2)"},         {0x32000000u, "VRN-9641QF (M0)"},
      {0xA7001000u, "Tessa_VRN-9641 (M1)"},    {0xB4003000u, "GEW-794Y Simulator"},
  };
  ASSERT_EQ(l.count, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(l.entries[i].device_number, want[i].n) << i;
    EXPECT_STREQ(l.entries[i].name, want[i].name) << i;
    EXPECT_EQ(l.entries[i].driver_value, 0xABABu) << "not written on entry " << i;
  }
  EXPECT_TRUE(l.AllZero(l.count)) << "end entry after the last one";
  EXPECT_TRUE(l.Untouched(l.count + 1));
  EXPECT_EQ(stub_->opens, 7);  // every device but the stopped one
  EXPECT_EQ(stub_->failed_opens, 1);
  ExpectAllClosed();
}

TEST_F(DeviceEnum, OemNameFallsBackWhenTooLong) {
  Install(0x27003000u);
  SetOem("VRN-9641", std::string(20, 'x'));
  Listed l = List(4);
  ASSERT_EQ(l.count, 1u);
  EXPECT_STREQ(l.entries[0].name, "VRN-9641 (M3)");

  SetOem("VRN-9641", std::string(19, 'y'));
  l = List(4);
  ASSERT_EQ(l.count, 1u);
  EXPECT_EQ(std::string(l.entries[0].name), std::string(19, 'y') + " (M3)");

  // Stored without a terminating zero: 19 bytes fit with one, 20 do not.
  platform::RegistryKey oem;
  ASSERT_EQ(platform::RegistryKey::Open(std::string(MVX_MOTION_DEVICE_KEY) + "OEM", &oem), platform::RegStatus::kOk);
  ASSERT_EQ(oem.WriteStringBytes("VRN-9641", std::string(19, 'z').data(), 19), platform::RegStatus::kOk);
  l = List(4);
  EXPECT_EQ(std::string(l.entries[0].name), std::string(19, 'z') + " (M3)");
  ASSERT_EQ(oem.WriteStringBytes("VRN-9641", std::string(20, 'z').data(), 20), platform::RegStatus::kOk);
  l = List(4);
  EXPECT_STREQ(l.entries[0].name, "VRN-9641 (M3)");
}

TEST_F(DeviceEnum, Type25IsListedOnlyWhenProperty216ReadsZero) {
  Install(0x25004000u);
  struct Case {
    uint32_t value;
    MvxErrorCode result;
    bool listed;
  };
  for (const Case c : {Case{0, 0, true}, Case{5, 0, false}, Case{0, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED, false}}) {
    stub_->prop216 = c.value;
    stub_->prop216_result = c.result;
    const int reads = stub_->prop_reads;
    const Listed l = List(4);
    EXPECT_EQ(stub_->prop_reads, reads + 1);
    ASSERT_EQ(l.count, c.listed ? 1u : 0u) << c.value << " " << c.result;
    if (c.listed) {
      EXPECT_EQ(l.entries[0].device_number, 0x25004000u);
      EXPECT_STREQ(l.entries[0].name, "VRN-9637 (M4)");
    }
    ExpectAllClosed();
  }
}

TEST_F(DeviceEnum, RingMasterListsItsModules) {
  Install(0x22000F00u);
  // Ring 0 never comes up: the whole poll bound is spent.
  stub_->ring[0].status_after_polls = 1000000;
  stub_->ring[0].active[0] = 0xFFFFFFFFu;
  // Ring 1 comes up after three polls with three modules.
  auto& r1 = stub_->ring[1];
  r1.status_after_polls = 3;
  r1.active[0] = 1u << 7;
  r1.active[1] = (1u << (40 - 32)) | (1u << (63 - 32));
  r1.module_type[7] = 0x41;
  r1.module_type[40] = 0x99;               // a type without a name
  r1.module_type[63] = enumstub::kNoModule;  // the read fails

  const Listed l = List(8);
  EXPECT_EQ(stub_->ring[0].starts, 1);
  EXPECT_EQ(stub_->ring[0].polls, 1001);
  EXPECT_EQ(r1.polls, 4);
  EXPECT_EQ(r1.active_count_seen, 2u);
  ASSERT_EQ(l.count, 3u);
  EXPECT_EQ(l.entries[0].device_number, 0x22000107u);
  EXPECT_STREQ(l.entries[0].name, "TOVQ834Y (7)");
  EXPECT_EQ(l.entries[1].device_number, 0x22000128u);
  EXPECT_STREQ(l.entries[1].name, "");
  EXPECT_EQ(l.entries[2].device_number, 0x2200013Fu);
  EXPECT_STREQ(l.entries[2].name, "");
  EXPECT_TRUE(l.AllZero(3));
  EXPECT_EQ(stub_->opens, 2) << "the master is opened once for the walk and once for the scan";
  ExpectAllClosed();
}

TEST_F(DeviceEnum, RingsThatDoNotComeUpAddNothing) {
  Install(0x02001F00u);
  Install(0x24000100u);  // ring bits not all set: no scan
  auto& r0 = stub_->ring[0];
  auto& r1 = stub_->ring[1];
  r0.start_result = MVX_ERR_INVALID_INPUT_PARAM;
  r0.active[0] = 1;
  r1.status_after_polls = 2;
  r1.status_after = 4;  // failed ring: polling stops
  r1.active[0] = 1;
  Listed l = List(8);
  EXPECT_EQ(l.count, 0u);
  EXPECT_EQ(r0.polls, 0);
  EXPECT_EQ(r1.polls, 3);
  EXPECT_EQ(r1.starts, 1) << "only the 0xF00 master starts its rings";

  // A failed status read ends the polling and lists nothing; so does a
  // failed active-table read, whatever the masks held.
  r0.start_result = 0;
  r0.status_result = MVX_ERR_INVALID_INPUT_PARAM;
  r1.status_after = 1;
  r1.polls = 0;
  r1.active_result = MVX_ERR_INVALID_INPUT_PARAM;
  l = List(8);
  EXPECT_EQ(l.count, 0u);
  EXPECT_EQ(r0.polls, 1);
  ExpectAllClosed();
}

TEST_F(DeviceEnum, CapacityBoundsTheList) {
  Install(0xA7000000u);
  Install(0xA7001000u);
  Install(0xA7002000u);
  Listed l = List(2);
  EXPECT_EQ(l.count, 2u);
  EXPECT_EQ(l.entries[0].device_number, 0xA7000000u);
  EXPECT_EQ(l.entries[1].device_number, 0xA7001000u);
  EXPECT_TRUE(l.Untouched(2)) << "nothing at or beyond the capacity";

  l = List(3);
  EXPECT_EQ(l.count, 3u);
  EXPECT_TRUE(l.Untouched(3));

  l = List(0);
  EXPECT_EQ(l.count, 0u);
  EXPECT_TRUE(l.Untouched(0));
  ExpectAllClosed();
}

TEST_F(DeviceEnum, WalkEndsAtASubkeyNameOfEightyCharacters) {
  Install(0xA7001000u);
  Install(0xA7003000u);
  // 79 characters: read, its leading hex digits name the same device again.
  InstallKeyNamed("Dev#a7001000" + std::string(79 - 12, 'z'));
  // Sorts after the 79-character one and before Dev#a7003000.
  InstallKeyNamed("Dev#a7002" + std::string(80 - 9, 'z'));
  const Listed l = List(8);
  ASSERT_EQ(l.count, 2u);
  EXPECT_EQ(l.entries[0].device_number, 0xA7001000u);
  EXPECT_EQ(l.entries[1].device_number, 0xA7001000u);
  EXPECT_TRUE(l.AllZero(2));
}

TEST_F(DeviceEnum, Type60DriverListsItsOwnDevicesUnderOneKey) {
  // Both device numbers of the type read the one key Dev#60000000.
  Install(0x60000000u, "EnumList.DLL");
  Install(0x60001000u, nullptr);
  Install(0xA7000000u);
  lister_->list_count = 2;
  lister_->list[0].device_number = 0x60000001u;
  std::strcpy(lister_->list[0].name, "Ext board A");
  lister_->list[0].driver_value = 0x1234;
  lister_->list[1].device_number = 0x60000002u;
  std::memset(lister_->list[1].name, 'n', sizeof lister_->list[1].name);  // no zero byte
  lister_->list[1].driver_value = 0xBEEF;

  const Listed l = List(8);
  EXPECT_EQ(lister_->list_calls, 2) << "each subkey of the type asks the driver";
  EXPECT_EQ(lister_->list_capacity_seen, 100u);
  EXPECT_EQ(lister_->list_count_in_seen, 100u);
  EXPECT_EQ(lister_->opens, 0) << "no device of the type is opened";
  EXPECT_EQ(mvx::front::DriverEntryOpenCount("EnumList.DLL"), 0) << "its entry is kept with its count unchanged";
  ASSERT_EQ(l.count, 5u);
  for (int pass = 0; pass < 2; ++pass) {
    const DeviceListEntry& a = l.entries[2 * pass];
    const DeviceListEntry& b = l.entries[2 * pass + 1];
    EXPECT_EQ(a.device_number, 0x60000001u);
    EXPECT_STREQ(a.name, "Ext board A");
    EXPECT_EQ(a.driver_value, 0x1234u);
    EXPECT_EQ(b.device_number, 0x60000002u);
    EXPECT_EQ(std::string(b.name), std::string(49, 'n')) << "cut inside its field";
    EXPECT_EQ(b.driver_value, 0xBEEFu);
  }
  EXPECT_EQ(l.entries[4].device_number, 0xA7000000u);
  EXPECT_TRUE(l.AllZero(5));
  ExpectAllClosed();
}

TEST_F(DeviceEnum, Type60DriverThatFailsOrOverreportsIsBounded) {
  Install(0x60000000u, "EnumList.DLL");
  lister_->list_result = MVX_ERR_INVALID_INPUT_PARAM;
  lister_->list_count = 3;
  Listed l = List(8);
  EXPECT_EQ(l.count, 0u);
  EXPECT_TRUE(l.AllZero(0));

  // A driver that reports more than the 100 entries it was given: only the
  // 100 it could write are taken, and the caller's capacity still holds.
  lister_->list_result = 0;
  lister_->list_count = 120;
  for (uint32_t i = 0; i < 120; ++i) lister_->list[i].device_number = 0x60000000u + i;
  l = List(150);
  EXPECT_EQ(l.count, 100u);
  EXPECT_EQ(l.entries[99].device_number, 0x60000000u + 99);
  EXPECT_TRUE(l.AllZero(100));
  l = List(10);
  EXPECT_EQ(l.count, 10u);
  EXPECT_TRUE(l.Untouched(10));

  // A subkey of the type whose key names no library adds nothing.
  platform::RegistryKey::Delete(DeviceKey(0x60000000u), true);
  Install(0x60000000u, "Missing.DLL");
  l = List(8);
  EXPECT_EQ(l.count, 0u);
}

}  // namespace
