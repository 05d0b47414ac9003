// Conversions between a value's type in the segment and at its device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "basic/core/dev_cfg.h"

namespace {

using namespace zeb;

// Both buffers hold eight bytes, so neither To nor From may be wider than that. The destination
// starts as 0xAA throughout; each byte past CfgTypeSize(to) must still be 0xAA afterwards, which
// catches a write wider than the type.
template <typename To, typename From>
To Convert(std::uint32_t to, std::uint32_t from, From value) {
  std::uint8_t src[8] = {}, dst[8];
  std::memset(dst, 0xAA, sizeof dst);
  std::memcpy(src, &value, sizeof value);
  ConvertCfgValue(to, from, dst, src);
  To out;
  std::memcpy(&out, dst, sizeof out);
  for (std::size_t k = CfgTypeSize(to); k < sizeof dst; ++k) EXPECT_EQ(dst[k], 0xAA) << "wrote past its width";
  return out;
}

TEST(ConvertCfgValue, WidensNarrowsAndCopiesByTheDestinationsWidth) {
  EXPECT_EQ(Convert<double>(kCfgF64, kCfgF32, 1.5f), 1.5);
  EXPECT_EQ(Convert<float>(kCfgF32, kCfgF64, 2.25), 2.25f);
  EXPECT_EQ(Convert<double>(kCfgF64, kCfgF64, -3.125), -3.125);
  EXPECT_EQ(Convert<std::uint32_t>(kCfgU32, kCfgU16, std::uint16_t{0xFFFE}), 0xFFFEu);
  EXPECT_EQ(Convert<std::uint32_t>(kCfgU32, kCfgU32, 0xDEADBEEFu), 0xDEADBEEFu);
  // Narrowing keeps the low 16 bits and does not saturate: 0x12345678 becomes 0x5678.
  EXPECT_EQ(Convert<std::uint16_t>(kCfgU16, kCfgU32, 0x12345678u), 0x5678u);
  EXPECT_EQ(Convert<std::uint8_t>(kCfgU8, kCfgU8, std::uint8_t{1}), 1u);
  EXPECT_EQ(Convert<std::int32_t>(kCfgI32, kCfgI32, -7), -7);
}

TEST(ConvertCfgValue, AnIntegerKeptForADoubleConvertsByValue) {
  EXPECT_EQ(Convert<double>(kCfgF64, kCfgI32, std::int32_t{-25}), -25.0);
  // Rounded, not truncated: 24.6 gives 25.
  EXPECT_EQ(Convert<std::int32_t>(kCfgI32, kCfgF64, 24.6), 25);
  // Out of the integer's range the value is clamped to the nearer limit, and NaN below gives 0.
  EXPECT_EQ(Convert<std::int32_t>(kCfgI32, kCfgF64, -1e12), INT32_MIN);
  EXPECT_EQ(Convert<std::int32_t>(kCfgI32, kCfgF64, 1e12), INT32_MAX);
  EXPECT_EQ(Convert<std::int32_t>(kCfgI32, kCfgF64, std::nan("")), 0);
}

TEST(ConvertCfgValue, AnUnknownDestinationTypeWritesNothing) {
  std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
  // 6 serves as the type without a conversion, so the zeroed destination has to stay zero.
  ConvertCfgValue(6, kCfgF64, dst, src);
  for (std::uint8_t b : dst) EXPECT_EQ(b, 0);
}

}  // namespace
