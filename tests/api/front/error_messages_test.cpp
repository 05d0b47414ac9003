/*
 * Compares the error-text table from ErrorTexts, and the copies CopyErrorMessage makes of its
 * texts, with values written out here. One hash pins the whole table, the samples also ask for
 * codes that must have no text, and the length tests fix where a text is cut and which bytes may
 * change. The last test repeats the main rules through the exported Mvx_GetErrorMessage and adds a
 * null buffer. Buffers start filled with '#', so a stray write shows up as a changed byte.
 */
#include "api/front/error_messages.h"
#include "mvx/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

namespace {

using mvx::front::CopyErrorMessage;
using mvx::front::ErrorTexts;

// What the copy answers and writes into a roomy buffer; a zero answer must
// leave the buffer as it was.
struct Copied {
  uint32_t answer;
  std::string text;
};

// A code without a text gives an empty string as well, so callers must look at the answer to tell
// the two apart.
Copied Message(MvxErrorCode code) {
  std::array<char, 128> buf;
  buf.fill('#');
  const uint32_t answer = CopyErrorMessage(code, buf.data(), buf.size());
  if (answer == 0) {
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
    // returning Copied cannot do.
    for (char c : buf) EXPECT_EQ(c, '#') << "buffer written for code " << std::hex << code;
    return {0, {}};
  }
  // The string ends at the first zero byte. The fill contains none, so the terminator has to come
  // from the copy itself.
  return {answer, std::string(buf.data())};
}

TEST(ErrorMessages, TableHoldsEveryCodeOnceWithItsExactText) {
  const auto rows = ErrorTexts();
  EXPECT_EQ(rows.size(), 518u);
  std::set<MvxErrorCode> codes;
  // FNV-1a over (code as 4 little-endian bytes, text, zero byte) in ascending
  // order of code: catches a copying slip that spot checks would miss.
  uint64_t h = 0xcbf29ce484222325ull;
  // Xor before multiply is what makes this the 1a variant. The product wraps modulo 2^64, as
  // unsigned arithmetic guarantees.
  auto mix = [&h](unsigned char b) {
    h ^= b;
    h *= 0x100000001b3ull;
  };
  // Rows are hashed in the order the table gives them, without sorting, so a reordered table fails
  // even when its contents are right.
  for (const auto& row : rows) {
    EXPECT_TRUE(codes.insert(row.code).second) << std::hex << row.code;
    // Shifting takes the low byte first on any machine: 0x80000137 is mixed as 37, 01, 00, 80.
    for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(row.code >> (8 * i)));
    for (const char* p = row.text; *p; ++p) mix(static_cast<unsigned char>(*p));
    mix(0);
  }
  EXPECT_EQ(h, 0x8ab87abac646fe69ull);
}

struct Sample {
  MvxErrorCode code;
  const char* text;  // nullptr: no text, answer 0
};

// Samples of every family and the first and last code of each range.
const Sample kSamples[] = {
    {MVX_SUCCESS, "Success."},
    {MVX_WARN_AXIS_ALREADY_IN_GROUP, "Warning! Axis is already in group."},
    {MVX_WARN_MOVE_DISTANCE_ZERO, "The move distance cannot be zero."},
    {MVX_ERR_INVALID_DEVICE_NUMBER, "Invalid device number."},
    {MVX_ERR_INVALID_HANDLE, "Invalid handle."},
    {MVX_ERR_INVALID_AXIS_MAX_DEC_CONFIG, "Invalid axis Max-Deceleration cofiguration."},
    {0x8000008Du, "Not set com port . "},
    {0x80000137u, "Invalid e-cam data in cam table."},
    {0x80002000u, "Positive hard limit is exceeded."},
    {0x8000200Fu, "Axis does not have compare data to left."},
    {0x80004001u, "Device event time out."},
    {0x80004002u, "There is no event in device."},
    {0x80005001u, "System timed out."},
    {0x80005032u, "The synchorization time is too short when pathlinking."},
    {0x80005101u, "Invalid axis velocity configuration."},
    {0x80005150u, "DI stopping is working."},
    {0x80005201u, "Invalid axis count in group."},
    {0x80005221u, "Invalid norm vector."},
    {0x80005501u, "Robot group ID is invalid."},
    {0x80005512u, "Robot's software negative limit is exceeded."},
    {0x81000100u, "GM code error."},
    {0x81000121u, "v T value."},
    {0x81000124u, "v T value."},
    {0x81000200u, "GM System error."},
    {0x8100023Bu, "Start position can not equal with end position."},
    {0x83000000u, "Failed to get network interface card."},
    {0x8300002Fu, "Failed to get module info."},
    {MVX_ERR_ECAT_MASTER_ERROR, "EtherCAT master error."},
    // Drive-error family: every value but 0xFFFFFFFF with bits 0x83100000.
    {0x83100000u, "ECAT_DriveError error code."},
    {0x83100001u, "ECAT_DriveError error code."},
    {0xFFF00000u, "ECAT_DriveError error code."},
    {0xFFFFFFFEu, "ECAT_DriveError error code."},
    {0x831FFFFFu, "ECAT_DriveError error code."},
    {0xFFFFFFFFu, nullptr},
    {0x830FFFFFu, nullptr},
    {0x83000030u, nullptr},
    // Named codes without a text.
    {MVX_ERR_OUT_OF_MEMORY, nullptr},
    {MVX_ERR_PATH_NEEDS_MORE_AXES, nullptr},
    {MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE, nullptr},
    {MVX_ERR_3P_ARC_NO_CENTER, nullptr},
    {MVX_ERR_CYL_AXIS_NOT_OPEN, nullptr},
    // Holes and values outside every family.
    {0x8000001Cu, "Invalid axis HardLimit-Enable configuraton."},
    {0x8000001Du, nullptr},
    {0x8000001Eu, "Invalid axis HardLimit-React configuraton."},
    {0x00000001u, nullptr},
    {0x10000000u, nullptr},
    {0x10000005u, nullptr},
    {0x7FFFFFFFu, nullptr},
    {0x80000138u, nullptr},
    {0x80005000u, nullptr},
    {0x810001FFu, nullptr},
    {0x83010000u, nullptr},
    {0x83010002u, nullptr},
};

TEST(ErrorMessages, SamplesOfEveryFamilyAndRangeEdges) {
  for (const auto& s : kSamples) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << s.code);
    const Copied got = Message(s.code);
    if (s.text == nullptr) {
      EXPECT_EQ(got.answer, 0u);
    } else {
      EXPECT_EQ(got.answer, 1u);
      EXPECT_EQ(got.text, s.text);
    }
  }
}

TEST(ErrorMessages, ZeroLengthAnswersZeroAndWritesNothing) {
  // Codes with a text and one without: a length of zero decides the answer before the code
  // matters.
  for (MvxErrorCode code : {MVX_SUCCESS, MVX_ERR_INVALID_HANDLE, 0x83100000u, 0xFFFFFFFFu}) {
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(CopyErrorMessage(code, buf, 0), 0u) << std::hex << code;
    EXPECT_EQ(std::string(buf, 4), "####");
  }
}

TEST(ErrorMessages, ShortBuffersCutTheTextAndStayInBounds) {
  // The length counts the terminator. "Invalid handle." has 15 characters, so 16 holds it whole,
  // 15 loses the full stop and 1 leaves room for the terminator alone. A cut text still answers 1.
  struct Case {
    MvxErrorCode code;
    uint32_t length;
    const char* expected;
  };
  const Case cases[] = {
      {MVX_ERR_INVALID_HANDLE, 1, ""},
      {MVX_ERR_INVALID_HANDLE, 8, "Invalid"},
      {MVX_ERR_INVALID_HANDLE, 15, "Invalid handle"},
      {MVX_ERR_INVALID_HANDLE, 16, "Invalid handle."},
      {0x83100000u, 5, "ECAT"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(CopyErrorMessage(c.code, buf, c.length), 1u);
    EXPECT_STREQ(buf, c.expected);
    for (size_t i = c.length; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "byte " << i;
  }
}

TEST(ErrorMessages, NoCodeWritesAtOrBeyondTheLength) {
  // Every listed code plus the drive family, at every length up to beyond
  // the longest text: the guard bytes after buffer[length] stay untouched.
  std::array<char, 128> buf;
  // A failed ASSERT leaves only this lambda, so the remaining lengths of that code are skipped and
  // the loop below goes on with the next row.
  auto check = [&buf](MvxErrorCode code, const char* text) {
    const size_t full = std::strlen(text);
    // Starts at 1 because length 0 answers 0, and length - 1 would wrap around.
    for (uint32_t length = 1; length <= 100; ++length) {
      buf.fill('#');
      ASSERT_EQ(CopyErrorMessage(code, buf.data(), length), 1u);
      // For a text of 15 characters, length 8 gives 7 copied characters and length 100 gives 15.
      const size_t n = std::min<size_t>(full, length - 1);
      ASSERT_EQ(std::memcmp(buf.data(), text, n), 0);
      ASSERT_EQ(buf[n], '\0');
      // Begins right after the terminator, not at length, so padding the rest of the buffer with
      // zeros would fail too.
      for (size_t i = n + 1; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], '#') << std::hex << code << " length " << std::dec << length;
    }
  };
  for (const auto& row : ErrorTexts()) check(row.code, row.text);
  check(0x83100000u, "ECAT_DriveError error code.");
}

TEST(ErrorMessages, ExportFollowsTheSameRules) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(Mvx_GetErrorMessage(MVX_ERR_INVALID_HANDLE, buf, 8), 1u);
  EXPECT_STREQ(buf, "Invalid");
  // One refill serves both calls below, since neither may write. The final comparison passes the
  // size because no terminator is expected.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(Mvx_GetErrorMessage(0xFFFFFFFFu, buf, 8), 0u);
  EXPECT_EQ(Mvx_GetErrorMessage(MVX_SUCCESS, buf, 0), 0u);
  EXPECT_EQ(std::string(buf, 8), "########");
  // A null buffer is nowhere to copy to, whatever the length says.
  EXPECT_EQ(Mvx_GetErrorMessage(MVX_ERR_INVALID_HANDLE, nullptr, 8), 0u);
}

}  // namespace
