/*
 * Checks the text and number helpers behind the device lists: a device number becomes a display
 * name, a ring slave type becomes a module name, entries go into a caller's bounded array, and a
 * board type and id are packed into a device number. The cases share no state. In the numbers used
 * here the top byte is the board type and bits 12 to 15 are the board id, so 0x25003000 is type
 * 0x25, board 3.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "api/front/device_enum.h"
#include "mvx/exports.h"

namespace {

using mvx::front::BoardDisplayName;
using mvx::front::DeviceListWriter;
using mvx::front::MakeDeviceNumber;
using mvx::front::RingModuleName;

TEST(DeviceNames, ModelNamesByBoardType) {
  struct Case {
    DeviceNumber n;
    const char* name;  // "" when the type is not listed by its own name
  };
  const Case cases[] = {
      {0x20000000u, "VRN-9607 (M0)"},
      {0x25003000u, "VRN-9637 (M3)"},
      {0x27003000u, "VRN-9641 (M3)"},
      {0x2A00F000u, "VRN-9681 (M15)"},
      {0x32001000u, "VRN-9641QF (M1)"},
      {0x39002000u, "VRN-9641DZU-GEW (M2)"},
      {0x62000000u, "VRN-9638 (M0)"},
      {0x81004000u, "VRN-9679-57QN (M4)"},
      {0xA7001000u, "Tessa_VRN-9641 (M1)"},
      {0xA8007000u, "Tessa_VRN-9661 (M7)"},
      {0xAE000000u, "Tessa_VRN-9641K (M0)"},
      {0xAF00F000u, "Tessa_VRN-9681T (M15)"},
      {0xB4003000u, "GEW-794Y Simulator"},
      {0xB5000000u, "GEW-798Y Simulator"},
      {0xD1000000u, "HUZ-7941 (M0)"},
      {0xD5002000u, "HUZ-7961-GEW (M2)"},
      // Only bits 12 to 15 are the board id.
      {0xA7FF1FFFu, "Tessa_VRN-9641 (M1)"},
      // Ring masters, type 0x60 and types without a name.
      {0x02000F00u, ""},
      {0x22000F00u, ""},
      {0x24000000u, ""},
      {0x60000000u, ""},
      {0x21000000u, ""},
      {0x34000000u, ""},
      {0xB0000000u, ""},
      {0x00000000u, ""},
      {0xFF000000u, ""},
  };
  // The null second argument means that no OEM name is given; std::hex makes a failing number
  // print in the form the table uses.
  for (const auto& c : cases) EXPECT_EQ(BoardDisplayName(c.n, nullptr), c.name) << std::hex << c.n;
}

// Types 0x20, 0x27 and 0x32 take the given name in place of their own, and the board id is still
// appended: 0x20002000 with "Acme 7" gives "Acme 7 (M2)".
TEST(DeviceNames, OemNamesReplaceOnlyTheirThreeModels) {
  EXPECT_EQ(BoardDisplayName(0x20002000u, "Acme 7"), "Acme 7 (M2)");
  EXPECT_EQ(BoardDisplayName(0x27003000u, "Nineteen characters"), "Nineteen characters (M3)");
  EXPECT_EQ(BoardDisplayName(0x32000000u, "QF"), "QF (M0)");
  // Other models keep their own name even when given one.
  EXPECT_EQ(BoardDisplayName(0x29003000u, "Acme"), "VRN-9641R (M3)");
  EXPECT_EQ(BoardDisplayName(0xA7001000u, "Acme"), "Tessa_VRN-9641 (M1)");
}

TEST(DeviceNames, RingModuleNamesBySlaveType) {
  EXPECT_EQ(RingModuleName(0x40, 0), "TOVQ831Y (0)");
  EXPECT_EQ(RingModuleName(0x41, 7), "TOVQ834Y (7)");
  EXPECT_EQ(RingModuleName(0x43, 12), "TOVQ6197 (12)");
  EXPECT_EQ(RingModuleName(0x45, 33), "TOVQ6199 (33)");
  EXPECT_EQ(RingModuleName(0x46, 63), "TOVQ6193 (63)");
  // 0x42 and 0x44 lie between named types, so a plain range check in place of a lookup would fail
  // here.
  for (uint32_t other : {0x00u, 0x42u, 0x44u, 0x47u, 0xFFFFFFFFu}) EXPECT_EQ(RingModuleName(other, 7), "");
}

TEST(DeviceNames, ListWriterKeepsWithinCapacity) {
  std::array<DeviceListEntry, 4> list;
  // The fill makes untouched bytes recognisable: whatever still reads 0xAB was not written by the
  // writer.
  std::memset(list.data(), 0xAB, sizeof list);
  {
    // The capacity is one less than the array, so list[3] acts as a guard entry behind the
    // writer's bound.
    DeviceListWriter w(list.data(), 3);
    w.Append(0xA7000000u, "a");
    w.Append(0xA7001000u, "b", 0x1234, true);
    w.Append(0xA7002000u, "c");
    w.Append(0xA7003000u, "dropped");
    w.Finish();  // full: no room for the end entry
    EXPECT_EQ(w.count(), 3u);
  }
  EXPECT_EQ(list[0].device_number, 0xA7000000u);
  EXPECT_STREQ(list[0].name, "a");
  EXPECT_EQ(list[0].driver_value, 0xABABu) << "only a 0x60 driver's entries carry the value";
  EXPECT_EQ(list[1].driver_value, 0x1234u);
  EXPECT_STREQ(list[2].name, "c");
  const auto* beyond = reinterpret_cast<const unsigned char*>(&list[3]);
  for (size_t i = 0; i < sizeof(DeviceListEntry); ++i) ASSERT_EQ(beyond[i], 0xAB);

  // This writer starts again at list[0] over the used array. list[1] still holds "b" and 0x1234,
  // so reading all zeros there proves that Finish clears the whole end entry, which count() leaves
  // out.
  DeviceListWriter w(list.data(), 4);
  w.Append(0xA7000000u, "a");
  w.Finish();
  EXPECT_EQ(w.count(), 1u);
  const auto* end = reinterpret_cast<const unsigned char*>(&list[1]);
  for (size_t i = 0; i < sizeof(DeviceListEntry); ++i) ASSERT_EQ(end[i], 0) << "end entry byte " << i;

  // With capacity 0 neither call may write; otherwise list[0] would now hold device number 1 or
  // zeros.
  DeviceListWriter none(list.data(), 0);
  none.Append(1, "x");
  none.Finish();
  EXPECT_EQ(none.count(), 0u);
  EXPECT_EQ(list[0].device_number, 0xA7000000u);
}

TEST(DeviceNames, DeviceNumberFromTypeAndId) {
  uint32_t out = 0;
  EXPECT_EQ(MakeDeviceNumber(0xA7, 1, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 0xA7001000u);
  EXPECT_EQ(MakeDeviceNumber(0xFF, 15, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 0xFF00F000u);
  EXPECT_EQ(MakeDeviceNumber(0, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 0u);
  out = 0x5555u;
  // 256 is the first type that does not fit in a byte, and 16 the first id that does not fit in
  // four bits.
  EXPECT_EQ(MakeDeviceNumber(256, 0, &out), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(MakeDeviceNumber(0xA7, 16, &out), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(MakeDeviceNumber(0xA7, 1, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(out, 0x5555u) << "nothing is written on failure";
  // The export is the same function.
  EXPECT_EQ(Mvx_GetDevNum(0xA7, 15, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 0xA700F000u);
  EXPECT_EQ(Mvx_GetDevNum(0x100, 0, &out), MVX_ERR_INVALID_INPUT_PARAM);
}

}  // namespace
