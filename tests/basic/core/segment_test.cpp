// The runtime on a real ZEB_GLOBAL_MEM made the way the task host makes it:
// the configuration reader's frame, the reset's bounds and the error words.
// The process attaches once; every case works through that one view.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/global_mem.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/error_codes.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/support/temp_root.h"
#include "zeb/krvzebbasic.h"

namespace {

using zebcoretest::SegmentTest;
using zebcoretest::kPattern;
namespace layout = zeb::layout;

// Drives the configuration reader, ZEB_Reset and the base-axes error report, then compares the
// bytes they leave in the segment. Each test first puts known values where the code could write:
// the fixture's pattern in the card records, 1.5 and -2.5 in VR(0) and VR(9999), and marker values
// in header or error words. After the call the same places are read back, so a write outside the
// allowed range shows as a changed marker. Error word, detail text, counts and statement state
// live outside the fixture object, so the tests set or clear them themselves.
TEST_F(SegmentTest, TheReaderWritesCountsOnlyWhenTheWholeFilePassed) {
  struct Case {
    const char* xml;
    bool ok;
    std::uint32_t code;
    const char* detail;  // nullptr: not checked beyond being set
  } cases[] = {
      {"<Other MotionCount=\"0\"/>", false, ZEB_ERR_NO_CARD, "Can't find key word \"Cards\"! "},
      {"<!-- devices --><Cards CardCount=\"0\" MotionCount=\"0\" DAQCount=\"0\"/>", true, 0, "Success."},
      {"<Cards/>", true, 0, "Success."},
      {"<Cards MotionCount=\"abc\" DAQCount=\"0\"/>", true, 0, "Success."},
      {"<Cards MotionCount=\"1\" DAQCount=\"0\"><M CardType=\"Motion\"><D DeviceType=\"VRN-9641\" BoardID=\"0\"/></M></Cards>",
       false, ZEB_ERR_CFG_DEVICE_COUNT, "The actual device count is not equal to device count in CFG file!"},
      {"<Cards MotionCount=\"0\" DAQCount=\"2\"/>", false, ZEB_ERR_CFG_DEVICE_COUNT, nullptr},
      {"<Cards MotionCount=\"3\" DAQCount=\"152\"/>", false, ZEB_ERR_CFG_DEVICE_COUNT, nullptr},
      // More than the card area or the device caches hold: refused before
      // anything is cleared or counted.
      {"<Cards MotionCount=\"4\" DAQCount=\"0\"/>", false, ZEB_ERR_INVALID_PARAM,
       "MotionCount 4 and DAQCount 0 do not fit the shared memory (at most 3 motion cards)! "},
      {"<Cards MotionCount=\"3\" DAQCount=\"153\"/>", false, ZEB_ERR_INVALID_PARAM, nullptr},
      {"<Cards MotionCount=\"0\" DAQCount=\"630\"/>", false, ZEB_ERR_INVALID_PARAM, nullptr},
      {"<Cards MotionCount=\"4294967295\" DAQCount=\"0\"/>", false, ZEB_ERR_INVALID_PARAM, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // Word and text would otherwise carry over from the case before; emptied here, a text found
    // after the call was written by this call.
    zeb::SetSystemErrorWord(0);
    zeb::SetDetailText(zeb::ErrorDetail::kXml, "");
    TiXmlDocument doc;
    doc.Parse(c.xml);
    // A case must be well-formed XML, so that a refusal comes from the reader and not from the
    // parser.
    ASSERT_FALSE(doc.Error());
    EXPECT_EQ(zeb::ReadDeviceCfgXml(doc), c.ok);
    EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), c.code);
    if (c.detail) {
      EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kXml), c.detail);
    }
    EXPECT_FALSE(zeb::DetailText(zeb::ErrorDetail::kXml).empty());
    // Zero holds for every case: the files that pass declare no devices, and a refused file must
    // leave the zeros of SetUp's reset.
    EXPECT_EQ(Header(layout::kHeaderMotionCount), 0);
    EXPECT_EQ(Header(layout::kHeaderDaqCount), 0);
    EXPECT_EQ(zeb::SharedMotionDevCount(), 0);
    EXPECT_EQ(zeb::SharedDaqDevCount(), 0);
    // Even the file that names one motion device is refused without a byte of its card record
    // being written.
    EXPECT_TRUE(CardAreaIs(kPattern));
    EXPECT_TRUE(DataKept());
  }
}

// The number of cleared bytes follows the two counts, cut to whole records that fit. With 3 and
// 152 that is 24840 + 7904 = 32744 bytes; 1000 DAQ records after three cards give the same 32744,
// and negative counts clear nothing.
TEST_F(SegmentTest, ResetClearsTheCountedRecordsAndNeverPastTheCardArea) {
  struct Case {
    std::int32_t motion, daq;
    std::size_t cleared;  // bytes from the first record
  } cases[] = {
      {0, 0, 0},
      {1, 2, 8280 + 104},
      {3, 152, 3 * 8280 + 152 * 52},
      {4, 0, 3 * 8280},                          // a fourth would run into VR(0)
      {3, 1000, 3 * 8280 + 152 * 52},            // as many DAQ records as fit
      {0, 100000, (layout::kCardRoom / 52) * 52},
      {-5, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.motion) + " " + std::to_string(c.daq));
    // The case before zeroed part of the area, so the pattern is laid again before each reset.
    std::memset(p_ + layout::kMotionCards, kPattern, layout::kCardRoom);
    // Starts nonzero, so the zero read after the reset shows that the reset wrote it.
    layout::StoreI32(p_ + layout::kHeader + layout::kHeaderFlag, 1);
    layout::StoreI32(p_ + layout::kHeader + layout::kHeaderMotionCount, 7);
    zeb::SetSharedMotionDevCount(c.motion);
    zeb::SetSharedDaqDevCount(c.daq);
    ASSERT_EQ(ZEB_Reset(), 0u);
    EXPECT_TRUE(CardAreaIs(0, 0, c.cleared));
    // The first byte behind the last cleared record must still hold the pattern: for 1 and 2 that
    // is offset 8280 + 104 = 8384.
    EXPECT_TRUE(CardAreaIs(kPattern, c.cleared));
    EXPECT_TRUE(DataKept());
    EXPECT_EQ(Header(layout::kHeaderFlag), 0);
    EXPECT_EQ(Header(layout::kHeaderMotionCount), 0);
    EXPECT_EQ(zeb::SharedMotionDevCount(), 0);
    EXPECT_EQ(zeb::SharedDaqDevCount(), 0);
  }
}

// Mixes the valid axes 0, 31 and 7 with 32 and -1 in the base list; the invalid ones must be
// skipped without ending the loop, since 7 stands last.
TEST_F(SegmentTest, BaseAxesErrorsReachTheWordsOfAxesBelow32Only) {
  for (int a = 0; a < layout::kAxisRecords; ++a) zeb::SetAxisError(a, 0);
  const std::size_t past_last = layout::AxisErrorWord(32);  // in the bytes after the records
  // An axis 32 taken as valid would overwrite this 77.
  layout::StoreI32(p_ + past_last, 77);
  zeb::StatementState& s = zeb::Statements();
  s.base_axes.count = 5;
  const std::int16_t axes[] = {0, 31, 32, -1, 7};
  std::memcpy(s.base_axes.axes, axes, sizeof axes);
  // The sixth entry lies past the count of 5, so the word of axis 9 must stay 0.
  s.base_axes.axes[5] = 9;  // behind the count
  zeb::ReportBaseAxesError(MVX_ERR_INVALID_HANDLE);
  for (int a = 0; a < layout::kAxisRecords; ++a) {
    const bool base = a == 0 || a == 31 || a == 7;
    EXPECT_EQ(static_cast<std::uint32_t>(layout::LoadI32(p_ + layout::AxisErrorWord(a))),
              base ? MVX_ERR_INVALID_HANDLE : 0u)
        << a;
  }
  EXPECT_EQ(layout::LoadI32(p_ + past_last), 77);
  // Empties the last message, which the report above may have set, so that the check below sees
  // only what SetBaseAxesError does.
  zeb::ReportMessage("");
  EXPECT_EQ(zeb::SetBaseAxesError(5u), 5u);
  EXPECT_EQ(zeb::LastMessage(), "") << "setting the words writes no text";
  // The base axes were set in state that outlives this test, so they are dropped before another
  // test runs.
  zeb::ClearStatements();
}

}  // namespace
