// The reader of the XML device configuration on a real segment, with cards
// "installed" through a driver library of this test: every failure with its
// detail, the refusals of content the records cannot hold, and the records
// of a file that passed.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/arg_lists.h"
#include "basic/core/dev_cfg.h"
#include "basic/core/device_list.h"
#include "basic/core/motion_device.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/types.h"
#include "platform/registry/registry.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/basic/core/zeb_stub_driver.h"
#include "tests/support/temp_root.h"
#include <dlfcn.h>

namespace {

using zebcoretest::kPattern;
namespace layout = zeb::layout;

// Base of both groups of tests below. Read runs the reader on XML text, and the small accessors
// then look at the raw bytes it left in the segment, so a moved field shows up even if reader and
// user of the record agree on it.
class ReaderTest : public zebcoretest::SegmentTest {
 protected:
  // The base class goes first because the devices are registered in the environment it prepares.
  // The fourth number is board 2 of the 9641, which the closing test opens.
  void SetUp() override {
    SegmentTest::SetUp();
    // Listed as "Tessa_VRN-9641 (M0)", "Tessa_VRN-9641 (M1)", "Tessa_VRN-9661 (M0)".
    for (std::uint32_t n : {0xA7000000u, 0xA7001000u, 0xA8000000u, 0xA7002000u}) Register(n);
  }
  static void Register(std::uint32_t number) { zebcoretest::RegisterStubDevice(number); }
  // Reads the document; the message of ZEB_ERR_XML_PARSE after it.
  bool Read(const std::string& xml, std::uint32_t* code = nullptr) {
    // Cleared first, so that the code picked up after the reading belongs to this document and not
    // to an earlier case.
    zeb::SetSystemErrorWord(0);
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    // Guards the test's own XML: a document that is not well formed would otherwise look like a
    // failure of the reader.
    EXPECT_FALSE(doc.Error()) << xml;
    const bool ok = zeb::ReadDeviceCfgXml(doc);
    // The reader itself returns just true or false; the reason is left in the system error word.
    if (code) *code = static_cast<std::uint32_t>(zeb::SystemErrorWord());
    return ok;
  }
  // Fetches the detail the way a host would, through the exported function, which is why the
  // expected texts start with "Parse XML file: ".
  std::string ParseMessage() {
    std::string m;
    ZEB_GetBasicErrorMessage(ZEB_ERR_XML_PARSE, &m);
    return m;
  }
  // Record i starts i record sizes behind the beginning of the card area.
  const std::uint8_t* Card(int i) const { return p_ + layout::kMotionCards + layout::kMotionCardSize * i; }
  // memcpy reads the value at any alignment and without breaking the aliasing rules; a cast
  // pointer would do neither.
  static std::uint32_t U32(const std::uint8_t* p, std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
  }
  static std::uint16_t U16(const std::uint8_t* p, std::size_t off) {
    std::uint16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
  }
  static double F64(const std::uint8_t* p, std::size_t off) {
    double v;
    std::memcpy(&v, p + off, 8);
    return v;
  }
};

// A document with the counts and the body inside Cards.
std::string Doc(int motion, const std::string& body, int daq = 0) {
  // CardCount is the sum of the two other counts, so the header agrees with itself and a case
  // provokes a count error just by naming more or fewer devices in the body.
  return "<Cards CardCount=\"" + std::to_string(motion + daq) + "\" MotionCount=\"" + std::to_string(motion) +
         "\" DAQCount=\"" + std::to_string(daq) + "\">" + body + "</Cards>";
}
std::string Motion(const std::string& devices) { return "<Motions CardType=\"Motion\">" + devices + "</Motions>"; }
// A device element of one card; attrs replace the usual ones when given.
std::string Device(const std::string& attrs, const std::string& children) {
  return "<Device " + attrs + ">" + children + "</Device>";
}
// The axis count is independent of the children, which lets a case announce 3 axes and supply 2.
// GroupCount is fixed at 0, so cases with groups build their element through Device.
std::string Card9641(int axes, const std::string& children, int board = 0, const std::string& extra = "") {
  return Device("DeviceType=\"VRN-9641\" BoardID=\"" + std::to_string(board) + "\" AxesCount=\"" +
                    std::to_string(axes) + "\" GroupCount=\"0\" " + extra,
                children);
}
// AxisID runs on from first while PhyID starts at 0 on each card: Axes(4, 4) gives 4/0, 5/1, 6/2
// and 7/3, the order the reader insists on.
std::string Axes(int first, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) {
    s += "<Axis AxisID=\"" + std::to_string(first + k) + "\" PhyID=\"" + std::to_string(k) + "\"/>";
  }
  return s;
}
// Consecutive ids, so a list from here can fail by its length but not by a repeated id.
std::string Cyls(int n, int first_id = 0) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "<Cyl CylID=\"" + std::to_string(first_id + k) + "\"/>";
  return s;
}

// Each case breaks one rule and expects three things: the error code, the exact detail, and a
// segment that looks as it did before the reading.
TEST_F(ReaderTest, EveryFailureEndsTheReadingWithItsCodeAndDetailAndWritesNothing) {
  struct Case {
    std::string xml;
    std::uint32_t code;
    std::string detail;  // empty: checked to name the model only
  } cases[] = {
      {Doc(1, Motion(Device("DeviceType=\"VRN-9641\"", ""))), ZEB_ERR_CFG_NO_BOARD_ID,
       "VRN-9641: Can't find key word \"BoardID\" of motion device! "},
      {Doc(1, Motion(Device("DeviceType=\"VRN-9641\" BoardID=\"0\" GroupCount=\"0\"", ""))),
       ZEB_ERR_CFG_NO_AXES_COUNT, "VRN-9641Can't find key word \"AxesCount\" or \"GroupCount\"!"},
      {Doc(1, Motion(Card9641(2, "<Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\"/>"))), ZEB_ERR_CFG_NO_AXIS_ID,
       "VRN-9641 Axis 1Can't find key word \"AxisID\" or \"PhyID\"!"},
      {Doc(1, Motion(Device("DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"0\" GroupCount=\"1\"",
                            "<Groups><G GroupID=\"0\" AxesCount=\"2\"/></Groups>"))),
       ZEB_ERR_CFG_NO_GROUP, "VRN-9641 Can't find key word \"GroupID\" or \"AxesCount\" or \"AxesInGroup\"!"},
      {Doc(1, Motion(Card9641(3, Axes(0, 2)))), ZEB_ERR_CFG_AXIS_NODE_COUNT,
       "VRN-9641 Axis Info node count is not equal to Axis count attribute!"},
      {Doc(1, Motion(Card9641(0, "") + Card9641(0, "", 1))), ZEB_ERR_CFG_MOTION_COUNT,
       "The actual motion device count is greater than the total motion count! "},
      {Doc(1, "<In CardType=\"Input\"><I DeviceType=\"VRN-9641\" StartAddress=\"0\" Size=\"8\"/></In>"),
       ZEB_ERR_CFG_INPUT_BOARD_ID, "VRN-9641Can't find key word \"BoardID\" of input device! "},
      {Doc(0, "<In CardType=\"Input\"><I DeviceType=\"VRN-9641\" BoardID=\"0\"/></In>"),
       ZEB_ERR_CFG_INPUT_MOTION_COUNT, "The actual motion device count is greater than the total motion count!"},
      {Doc(1, "<Out CardType=\"Output\"><O DeviceType=\"VRN-9661\"/></Out>"), ZEB_ERR_CFG_OUTPUT_BOARD_ID,
       "VRN-9661Can't find key word \"BoardID\" of output device! "},
      {Doc(0, "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"1\"/></Out>"),
       ZEB_ERR_CFG_OUTPUT_MOTION_COUNT, "The actual motion device count is greater than the total motion count!"},
      {Doc(1, Motion(Card9641(0, "<Cyl/>"))), ZEB_ERR_CYL_ID_READ, "VRN-9641CYLs Id reads in xml failed"},
      {Doc(1, Motion(Card9641(0, "<Cyl CylID=\"3\"/><Cyl CylID=\"3\"/>"))), ZEB_ERR_CYL_ID_REPEAT,
       "VRN-9641 Cyl Id repeat"},
      {Doc(1, Motion(Card9641(0, Cyls(33)))), ZEB_ERR_CYL_COUNT_LIMIT, "VRN-9641 the number of Cyls is out of range "},
      // A card that is not installed is left out; only the count shows it.
      {Doc(1, Motion(Card9641(0, "", 5))), ZEB_ERR_CFG_DEVICE_COUNT,
       "The actual device count is not equal to device count in CFG file!"},
      // Content the records, caches and lookups cannot hold.
      {Doc(1, Motion(Card9641(11, Axes(0, 11)))), ZEB_ERR_INVALID_PARAM, "VRN-9641 Axis 10: more than 10 axes! "},
      {Doc(1, Motion(Device("DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"0\" GroupCount=\"5\"",
                            "<Groups>" + std::string(5 * 1, ' ') +
                                "<G GroupID=\"0\" AxesCount=\"2\" AxesInGroup=\"3\"/>"
                                "<G GroupID=\"1\" AxesCount=\"2\" AxesInGroup=\"3\"/>"
                                "<G GroupID=\"2\" AxesCount=\"2\" AxesInGroup=\"3\"/>"
                                "<G GroupID=\"3\" AxesCount=\"2\" AxesInGroup=\"3\"/>"
                                "<G GroupID=\"4\" AxesCount=\"2\" AxesInGroup=\"3\"/></Groups>"))),
       ZEB_ERR_INVALID_PARAM, "VRN-9641 Group 4: more than 4 groups! "},
      {Doc(1, Motion(Device("DeviceType=\"Tessa_VRN-9641 (M0) X\" BoardID=\"0\" AxesCount=\"0\" GroupCount=\"0\"", ""))),
       ZEB_ERR_INVALID_PARAM, "Tessa_VRN-9641 (M0) X: the model name has more than 19 characters! "},
      {Doc(1, Motion(Device("BoardID=\"0\" AxesCount=\"0\" GroupCount=\"0\"", ""))), ZEB_ERR_INVALID_PARAM,
       "Element Device: Can't find key word \"DeviceType\"! "},
      {Doc(1, Motion(Card9641(1, Axes(32, 1)))), ZEB_ERR_INVALID_PARAM, "VRN-9641 Axis 0: AxisID 32 is 32 or more! "},
      {Doc(2, Motion(Card9641(2, Axes(0, 2)) + Card9641(2, Axes(1, 2), 1))), ZEB_ERR_INVALID_PARAM,
       "VRN-9641 Axis 0: AxisID 1 is used twice! "},
      {Doc(1, Motion(Card9641(2, "<Axis AxisID=\"4\" PhyID=\"0\"/><Axis AxisID=\"6\" PhyID=\"1\"/>"))),
       ZEB_ERR_INVALID_PARAM, "VRN-9641 Axis 1: AxisID 6 PhyID 1 do not follow the card's first axis 4! "},
      {Doc(1, Motion(Card9641(2, "<Axis AxisID=\"4\" PhyID=\"1\"/><Axis AxisID=\"5\" PhyID=\"0\"/>"))),
       ZEB_ERR_INVALID_PARAM, "VRN-9641 Axis 0: AxisID 4 PhyID 1 do not follow the card's first axis 4! "},
      {Doc(1, Motion(Card9641(0, "<Cyl CylID=\"1024\"/>"))), ZEB_ERR_INVALID_PARAM,
       "VRN-9641 Cyl 1024: CylID is 1024 or more! "},
      {Doc(1, Motion(Card9641(0, "", 0, "InStartAddress=\"1000\" InSize=\"32\""))), ZEB_ERR_INVALID_PARAM,
       "VRN-9641: InStartAddress and InSize pass input channel 1023! "},
      {Doc(1, Motion(Card9641(0, "", 0, "OutStartAddress=\"3070\" OutSize=\"4\""))), ZEB_ERR_INVALID_PARAM,
       "VRN-9641: OutStartAddress and OutSize pass output channel 3071! "},
      {Doc(1, "<In CardType=\"Input\"><I DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"1020\" Size=\"8\"/></In>"),
       ZEB_ERR_INVALID_PARAM, "VRN-9641: StartAddress and Size pass input channel 1023! "},
      {Doc(1, "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"3000\" Size=\"80\"/></Out>"),
       ZEB_ERR_INVALID_PARAM, "VRN-9641: StartAddress and Size pass output channel 3071! "},
  };
  // The range cases work out like this: 32 inputs from 1000 would end at 1031, past 1023, and 4
  // outputs from 3070 at 3073, past 3071. The cases follow one another without a reset, which
  // works because a refused file leaves nothing behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::uint32_t code = 0;
    EXPECT_FALSE(Read(c.xml, &code));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ParseMessage(), "Parse XML file: " + c.detail);
    // The card area still holds the fill pattern, so the reader has to check the whole document
    // before it copies the first record. A fault in the last card must not leave the earlier ones
    // written.
    EXPECT_TRUE(CardAreaIs(kPattern)) << "nothing of a refused file is written";
    EXPECT_EQ(zeb::SharedMotionDevCount(), 0);
    EXPECT_EQ(Header(layout::kHeaderMotionCount), 0);
    EXPECT_TRUE(DataKept());
  }
}

TEST_F(ReaderTest, AFileThatPassedFillsTheRecordsAsConfigured) {
  // Holds one awkward value for each conversion: text that is no number, an exponent, trailing
  // letters, an empty key, hexadecimal digits, and keys placed in the wrong section. MaxVel under
  // Alarm must not replace the one under Speed.
  const std::string axis0 =
      "<Axis AxisID=\"4\" PhyID=\"0\" PPU=\"abc\">"
      "<Speed><MaxVel>1e3</MaxVel><MaxAcc> 2.5xyz</MaxAcc><KillDec></KillDec></Speed>"
      "<Alarm><AlarmLogic>0x1</AlarmLogic><MaxVel>77</MaxVel></Alarm>"
      "<SLMT><SwMelValue>-5</SwMelValue><SwPelToleranceEnable>0x10</SwPelToleranceEnable></SLMT>"
      "<Jog><JogVLTime>0x10</JogVLTime></Jog><Other><JogVLTime>9</JogVLTime></Other>"
      "<!-- a comment --><HomeSpeed><HomeJerk>12.5</HomeJerk></HomeSpeed>"
      "</Axis>";
  // The element is not called Axis and is still taken as the second axis, so the element name does
  // not matter here.
  const std::string axis1 = "<AxisTwo AxisID=\"5\" PhyID=\"1\" PPU=\"1000\" PPUDenominator=\"3\" ModuleRange=\"360\"/>";
  const std::string groups = "<Groups><G GroupID=\"0\" AxesCount=\"2\" AxesInGroup=\"3\"/></Groups>";
  // Mode 1, the backward action, is written before Mode 0. The attribute decides which block of
  // the record is filled, not the order in the file.
  const std::string cyl3 =
      "<Cyl CylID=\"3\"><InpDO Count=\"2\"><X ID=\"9\"/><DO ID=\"7\"/></InpDO>"
      "<ActionMode Mode=\"1\" WarnTime=\"250\"><InpMode Mode=\"4\" AxisID=\"3\" InpEncValue=\"12.5\"/></ActionMode>"
      "<ActionMode Mode=\"0\" WarnTime=\"100\"><InpMode Mode=\"2\" InpDI=\"17\" DelayTime=\"30\"/></ActionMode>"
      "</Cyl>";
  // Outputs come before the motion section, so card 0 already has a record when its device element
  // is reached. The 9999 is not installed and the Robot section is of an unknown type; neither may
  // add a card, which leaves three.
  const std::string body =
      "<!-- outputs first -->"
      "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"100\" Size=\"16\"/>"
      "<O DeviceType=\"VRN-9999\" BoardID=\"0\" StartAddress=\"0\" Size=\"8\"/></Out>"
      "<Other CardType=\"Robot\"><X DeviceType=\"VRN-9641\" BoardID=\"0\"/></Other>" +
      Motion(Device("DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" GroupCount=\"1\" InStartAddress=\"16\" "
                    "InSize=\"8\" OutStartAddress=\"32\" OutSize=\"8\" StartAxis=\"4\" EmgLogic=\"1\"",
                    axis0 + axis1 + groups + cyl3 + "<Cyl CylID=\"5\"/><Cyl CylID=\"3\"/>") +
             Card9641(1, Axes(0, 1), 1, "EmgFilterTime=\"9\"")) +
      "<In CardType=\"Input\"><I DeviceType=\"VRN-9661\" BoardID=\"0\" StartAddress=\"200\" Size=\"4\"/></In>";
  std::uint32_t code = 0;
  ASSERT_TRUE(Read(Doc(3, body), &code)) << ParseMessage();
  EXPECT_EQ(code, 0u);
  // A successful reading also resets the stored detail, so no text of an earlier failure remains.
  EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kXml), "Success.");
  EXPECT_EQ(Header(layout::kHeaderMotionCount), 3);
  EXPECT_EQ(Header(layout::kHeaderDaqCount), 0);
  EXPECT_EQ(zeb::SharedMotionDevCount(), 3);
  // From the end of the third record on, the area must still hold the fill pattern.
  EXPECT_TRUE(CardAreaIs(kPattern, 3 * layout::kMotionCardSize)) << "nothing past the records";
  EXPECT_TRUE(DataKept());

  // Card 0: met first through its outputs, then its device element.
  const std::uint8_t* c = Card(0);
  // The record keeps the name as written in the file, without the prefix and board suffix of the
  // installed device's listing.
  EXPECT_STREQ(reinterpret_cast<const char*>(c), "VRN-9641");
  // The installed device number is looked up from model and board and stored in the record.
  EXPECT_EQ(U32(c, 20), 0xA7000000u);
  EXPECT_EQ(U32(c, 24), 0u);
  EXPECT_EQ(U32(c, 28), 2u);
  EXPECT_EQ(U32(c, 32), 1u);
  // Start, size and a flag make up one channel range. The card's own inputs stay at 0, flag
  // included, since the In section names another card.
  EXPECT_EQ(U32(c, 36), 0u);  // no Input child named it
  EXPECT_EQ(U32(c, 44), 0u);
  EXPECT_EQ(U32(c, 48), 100u);  // its own outputs survive the device element
  EXPECT_EQ(U32(c, 52), 16u);
  EXPECT_EQ(U32(c, 56), 1u);
  // The ranges from the device element go to fields of their own, 60 to 68 for inputs and 72 to 80
  // for outputs, so they cannot overwrite the card's own outputs at 48.
  EXPECT_EQ(U32(c, 60), 16u);
  EXPECT_EQ(U32(c, 64), 8u);
  EXPECT_EQ(U32(c, 68), 1u);
  EXPECT_EQ(U32(c, 72), 32u);
  EXPECT_EQ(U32(c, 76), 8u);
  EXPECT_EQ(U32(c, 80), 1u);
  // The group entry starts at 84: the value of AxesInGroup lies at its offset 8 and the axis count
  // at 10.
  EXPECT_EQ(U16(c, 84 + 8), 3u);
  EXPECT_EQ(U16(c, 84 + 10), 2u);
  EXPECT_EQ(U32(c, 84 + 0), 0u);
  EXPECT_EQ(U32(c, 148), 1u);
  EXPECT_EQ(U32(c, 152), 0u) << "missing EmgFilterTime gives 0";
  // Axis 0: conversions by key, keys outside their section ignored.
  const std::uint8_t* a = c + 160;
  EXPECT_EQ(U16(a, 0), 4u);
  EXPECT_EQ(U16(a, 2), 0u);
  // A scale that cannot be read becomes 1 and not 0, and the missing denominator below does the
  // same.
  EXPECT_EQ(U32(a, 8), 1u) << "PPU abc";
  EXPECT_EQ(U32(a, 12), 1u);
  EXPECT_EQ(U32(a, 304), 0u);
  // The value 1e3 is read as a floating-point number, and the 77 from the Alarm section has not
  // replaced it.
  EXPECT_EQ(F64(a, 16), 1000.0);
  // Leading blanks are skipped, and the conversion stops at the first character that does not fit.
  EXPECT_EQ(F64(a, 24), 2.5);
  EXPECT_EQ(F64(a, 544), 0.0) << "an empty key sets nothing";
  EXPECT_EQ(U32(a, 68), 0u) << "0x1 read as decimal";
  // Read back through a signed type, because the accessor returns the raw 32 bits.
  EXPECT_EQ(static_cast<std::int32_t>(U32(a, 136)), -5);
  EXPECT_EQ(U32(a, 148), 16u);
  // The same field name under Other held 9; the Jog section's value is the one that counts.
  EXPECT_EQ(U32(a, 436), 16u) << "0x10 in any base";
  EXPECT_EQ(F64(a, 536), 12.5);
  // Axis records are 552 bytes apart, so the second one starts at 712 within the card.
  const std::uint8_t* b = c + 160 + 552;
  EXPECT_EQ(U16(b, 0), 5u);
  EXPECT_EQ(U16(b, 2), 1u);
  EXPECT_EQ(U32(b, 8), 1000u);
  EXPECT_EQ(U32(b, 12), 3u);
  EXPECT_EQ(U32(b, 304), 360u);
  // Cylinders 3, 5, 3: neighbours differ, so all three are kept.
  EXPECT_EQ(U32(c, 5680), 3u);
  // Ten axis records of 552 bytes end at 160 + 5520 = 5680, where the cylinder count lies. The
  // cylinder entries follow from 5688, 80 bytes each.
  const std::uint8_t* y = c + 5688;
  EXPECT_EQ(U32(y, 0), 3u);
  // The field at 4 is the cylinder's place in the list, 0, 1 and 2, and is independent of its id.
  EXPECT_EQ(U32(y, 4), 0u);
  EXPECT_EQ(U32(y, 8), 0u) << "the first output's element is not named DO";
  EXPECT_EQ(U32(y, 12), 7u);
  // The count is taken from the attribute, so it is 2 although one of the two elements gave no
  // output.
  EXPECT_EQ(U32(y, 16), 2u);
  // The forward block starts at 20 and the backward one at 52, both with the same order of fields.
  EXPECT_EQ(U32(y, 20), 17u);  // forward: input channel, delay, warn, mode, axis = StartAxis
  EXPECT_EQ(U32(y, 24), 30u);
  EXPECT_EQ(U32(y, 28), 100u);
  EXPECT_EQ(U32(y, 32), 2u);
  // The forward mode names no axis, so the card's StartAxis fills the field.
  EXPECT_EQ(U32(y, 36), 4u);
  EXPECT_EQ(U32(y, 52), 16u);  // backward: by position, input channel = InStartAddress
  EXPECT_EQ(U32(y, 60), 250u);
  EXPECT_EQ(U32(y, 64), 4u);
  EXPECT_EQ(U32(y, 68), 3u);
  EXPECT_EQ(F64(y, 72), 12.5);
  EXPECT_EQ(U32(y + 80, 0), 5u);
  EXPECT_EQ(U32(y + 80, 4), 1u);
  EXPECT_EQ(U32(y + 160, 0), 3u);
  EXPECT_EQ(U32(y + 160, 4), 2u);
  // 32 cylinder entries of 80 bytes end at 5688 + 2560 = 8248, where the cam entries begin, 8
  // bytes apart. This is also why a 33rd cylinder has to be refused.
  EXPECT_EQ(U16(c, 8248), 0u) << "two axes: both cam entries keep table number 0";
  EXPECT_EQ(U16(c, 8256), 0u);

  // Card 1: one axis, so its second cam entry is marked free.
  const std::uint8_t* d = Card(1);
  EXPECT_EQ(U32(d, 20), 0xA7001000u);
  EXPECT_EQ(U32(d, 24), 1u);
  EXPECT_EQ(U32(d, 152), 9u);
  EXPECT_EQ(U32(d, 148), 0u);
  EXPECT_EQ(U16(d, 8248), 0u);
  EXPECT_EQ(U16(d, 8256), 0xFFFFu);
  // Card 2: known only from an Input child.
  const std::uint8_t* e = Card(2);
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "VRN-9661");
  EXPECT_EQ(U32(e, 20), 0xA8000000u);
  EXPECT_EQ(U32(e, 36), 200u);
  EXPECT_EQ(U32(e, 40), 4u);
  EXPECT_EQ(U32(e, 44), 1u);
  // With no device element there are no axes; the record serves the input range alone.
  EXPECT_EQ(U32(e, 28), 0u);
}

// Opening a library that is already loaded gives the same instance, so these are the counters the
// driver code itself updates. The handle is kept open, which keeps the returned pointer valid. The
// result is null if the library or the symbol cannot be found, so callers check it first.
ZebStubCounts* StubCounts() {
  const std::string path = (mvxtest::BinDir() / "libZebStubDriver.so").string();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* fn = h ? reinterpret_cast<ZebStubCountsFn*>(dlsym(h, "ZebStub_Counts")) : nullptr;
  return fn ? fn() : nullptr;
}

// Two cards: board 0 with axes 4 to 7 (axis channels 16 to 31), its own
// inputs from 100 and outputs from 200; board 1 with axes 0 and 1.
std::string TwoCards(const std::string& cylinders) {
  // Each axis accounts for 4 input and 4 output channels: 16 for the four axes of board 0, 8 for
  // the two of board 1. Axis numbers and channel ranges do not follow the order of the cards, so a
  // lookup has to search by range and cannot just divide.
  return Doc(2, "<In CardType=\"Input\"><I DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"100\" Size=\"16\"/></In>"
                "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"200\" Size=\"16\"/></Out>" +
                    Motion(Card9641(4, Axes(4, 4) + cylinders, 0,
                                    "InStartAddress=\"16\" InSize=\"16\" OutStartAddress=\"16\" OutSize=\"16\"") +
                           Card9641(2, Axes(0, 2), 1,
                                    "InStartAddress=\"0\" InSize=\"8\" OutStartAddress=\"0\" OutSize=\"8\"")));
}

class DeviceListTest : public ReaderTest {
 protected:
  // The devices are closed while the fixture's segment still exists; the base class takes that
  // down afterwards.
  void TearDown() override {
    zeb::FreeDeviceList();
    ReaderTest::TearDown();
  }
};

// Goes from the records to open devices and then asks each lookup for something inside a card, at
// the edge of a range, and outside all of them.
TEST_F(DeviceListTest, AxesChannelsAndCylindersFindTheirCard) {
  ZebStubCounts* counts = StubCounts();
  ASSERT_NE(counts, nullptr);
  *counts = {};
  const std::string cyl = "<Cyl CylID=\"9\"><InpDO Count=\"2\"><DO ID=\"210\"/><DO ID=\"25\"/></InpDO></Cyl>";
  ASSERT_TRUE(Read(TwoCards(cyl))) << ParseMessage();
  // Opening works from the records in the segment, so a successful Read must come first.
  ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
  EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kDeviceList), "Success.");
  ASSERT_EQ(zeb::MotionDevices().size(), 2u);
  const zeb::MotionDevice& d0 = *zeb::MotionDevices()[0];
  // Four axes on the first card and two on the second.
  EXPECT_EQ(counts->axis_opens, 6u);
  EXPECT_EQ(d0.first_axis(), 4u);
  EXPECT_EQ(zeb::GetAxisDevice(6), &d0);
  EXPECT_EQ(zeb::GetAxisDevice(1), zeb::MotionDevices()[1].get());
  // The index is the position of the card's record, not its axis order: axis 0 belongs to the
  // second card.
  EXPECT_EQ(zeb::GetAxisCardIndex(0), 1u);
  EXPECT_EQ(zeb::GetAxisCardIndex(7), 0u);
  zeb::ReportMessage("");
  // An axis on no card gives 2, one past the last index, so the result must be compared with the
  // number of cards before it is used.
  EXPECT_EQ(zeb::GetAxisCardIndex(20), 2u);
  EXPECT_EQ(zeb::LastMessage(), "") << "fewer than four cards: no message";
  // Unlike the index lookup above, this one reports: it sets the error word and leaves a message.
  EXPECT_EQ(zeb::GetAxisDevice(20), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: 20 !");

  // Channel 22 is 6 past the start of board 0's axis range at 16, so it belongs to its second
  // axis, 5, with remainder 2. As an input that is bit 2; as an output it is bit 6, since outputs
  // sit four bits higher. Channel 103 is position 3 of the card's own inputs, with axis -1.
  // Channel 116 is the first one past that range.
  struct Io {
    std::uint32_t channel, kind;
    bool found;
    std::int16_t axis;
    std::uint16_t bit;
  } ios[] = {
      {22, 2, true, 5, 2}, {22, 3, true, 5, 6}, {103, 2, true, -1, 3}, {215, 3, true, -1, 15},
      {3, 3, true, 0, 7},  {116, 2, false, 0, 0}, {40, 2, false, 0, 0},
  };
  for (const Io& io : ios) {
    SCOPED_TRACE(io.channel);
    // kind goes in as 2 for an input or 3 for an output and is overwritten by the call, so each
    // case needs a fresh copy.
    std::uint32_t kind = io.kind;
    std::uint16_t bit = 99;
    std::int16_t axis = 99;
    zeb::MotionDevice* dev = zeb::GetIoDevice(static_cast<std::int32_t>(io.channel), &kind, &bit, &axis);
    EXPECT_EQ(dev != nullptr, io.found);
    if (io.found) {
      EXPECT_EQ(kind, 0u);
      EXPECT_EQ(axis, io.axis);
      EXPECT_EQ(bit, io.bit);
    }
  }
  EXPECT_EQ(zeb::LastMessage(), "Wrong DI Index: 40 !");
  std::uint32_t kind = 3;
  std::uint16_t bit = 0;
  std::int16_t axis = 0;
  // 70000 lies above 16 bits, and the message shows 70000 - 65536 = 4464. The lookup itself still
  // refuses the number instead of finding a card for the shortened one.
  EXPECT_EQ(zeb::GetIoDevice(70000, &kind, &bit, &axis), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_DO_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DO Index: 4464 !") << "written as a 16-bit number";

  // The cylinder's outputs: card output 210 (position 10) and bit 5 of the
  // card's third axis.
  EXPECT_EQ(counts->cyl_creates, 1u);
  EXPECT_EQ(counts->cyl_count, 2u);
  // Position 10 is written as 1 * 256 + 2, the group of eight and the bit in it, with 0x01000000
  // marking a channel of the card itself. The axis output below has no such mark: channel 25 is 9
  // past 16, local axis 2 with remainder 1, and the output offset of 4 makes it bit 5.
  EXPECT_EQ(counts->cyl_codes[0], 0x01000102u);
  EXPECT_EQ(counts->cyl_codes[1], 2u * 256 + 5);
  // Axis lists, and single axes reached through the card's object.
  EXPECT_TRUE(zeb::CheckAxisList({4, 0, 7}));
  // Axes of different cards may be mixed in a list, but a repeated axis is refused even though it
  // exists.
  EXPECT_FALSE(zeb::CheckAxisList({4, 5, 4}));
  EXPECT_FALSE(zeb::CheckAxisList({4, -1}));
  EXPECT_FALSE(zeb::CheckAxisList({4, 12}));
  EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: 12 !");
  // An empty list is accepted, so a caller that needs at least one axis has to check that itself.
  EXPECT_TRUE(zeb::CheckAxisList({}));
  std::uint32_t io = 0;
  // The card's object checks that the axis is its own and answers with an error before a driver
  // call is made for it.
  EXPECT_EQ(d0.AxGetMotionIO(12, &io), MVX_ERR_INVALID_HANDLE) << "an axis of another card";
  EXPECT_EQ(d0.AxGetMotionIO(5, &io), MVX_SUCCESS) << "reached the driver";
  const std::uint32_t ppu = 77;
  counts->writes = 0;
  // The caller names the axis by its global number, 5, and the property id reaches the driver
  // unchanged.
  EXPECT_EQ(d0.SetAxisProperty(5, 551, &ppu, 4), 0u);
  EXPECT_EQ(counts->writes, 1u);
  EXPECT_EQ(counts->write[0].id, 551u);
  EXPECT_EQ(zeb::GetCylDevice(9), &d0);
  EXPECT_EQ(zeb::GetCylDevice(8), nullptr);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Cyl Index: 8 !");
}

// Channel 2 exists but lies in the range of board 1, while the cylinder is on board 0; channel 999
// belongs to no card. The two get different codes, and just the second leaves a message.
TEST_F(DeviceListTest, ACylinderOutputOffItsCardFailsTheList) {
  struct Case {
    std::string outputs;
    std::uint32_t code;
    const char* message;  // nullptr: untouched
  } cases[] = {
      {"<DO ID=\"2\"/>", ZEB_ERR_CYL_DO_CARD, nullptr},  // an axis output of the other card
      {"<DO ID=\"999\"/>", ZEB_ERR_CYL_DO_ID, "Wrong DO Index: 999 !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputs);
    // The previous case has left records in the segment and perhaps open devices. Both are
    // dropped, the devices first, so that each case starts from an empty configuration.
    zeb::FreeDeviceList();
    ASSERT_EQ(ZEB_Reset(), 0u);
    ASSERT_TRUE(Read(TwoCards("<Cyl CylID=\"1\"><InpDO Count=\"1\">" + c.outputs + "</InpDO></Cyl>")));
    // A known text is put in place, so the case without a message can prove that nothing was
    // reported over it.
    zeb::ReportMessage("untouched");
    EXPECT_EQ(zeb::OpenDeviceList(), c.code);
    EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), c.code);
    EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kDeviceList),
              "VRN-9641 Open Cyls failed with error code " + zeb::HexCode(c.code));
    EXPECT_EQ(zeb::LastMessage(), c.message ? c.message : "untouched");
  }
}

// Board 2 is the one on which an axis close fails. The error must come back to the caller, but it
// must not stop the remaining axes and the device itself from being closed.
TEST_F(DeviceListTest, ClosingGoesOnPastAFailingAxisClose) {
  ZebStubCounts* counts = StubCounts();
  ASSERT_NE(counts, nullptr);
  const std::string xml = Doc(1, Motion(Card9641(3, Axes(0, 3), 2)));
  ASSERT_TRUE(Read(xml)) << ParseMessage();
  ASSERT_EQ(zeb::OpenDeviceList(), 0u);
  *counts = {};
  // The result is the failure, although the work was carried through to the end.
  EXPECT_EQ(zeb::MotionDevices()[0]->Close(), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(counts->axis_closes, 3u) << "the axes after the failing one are closed too";
  EXPECT_EQ(counts->device_closes, 1u);
  // What is closed stays closed: a second close, and the device list's free
  // after it, hand the driver none of the handles it already let go.
  *counts = {};
  // The second close has nothing left to do and reports success, so the earlier error is not
  // repeated.
  EXPECT_EQ(zeb::MotionDevices()[0]->Close(), 0u);
  EXPECT_EQ(zeb::MotionDevices()[0]->handle(), nullptr);
  zeb::FreeDeviceList();
  EXPECT_EQ(counts->axis_closes, 0u);
  EXPECT_EQ(counts->device_closes, 0u);
  // The device list's free closes every device the same way.
  ASSERT_EQ(zeb::OpenDeviceList(), 0u);
  *counts = {};
  // The list was opened again without another Read, from the records still in the segment.
  zeb::FreeDeviceList();
  EXPECT_EQ(counts->axis_closes, 3u);
  EXPECT_EQ(counts->device_closes, 1u);
  EXPECT_TRUE(zeb::MotionDevices().empty());
}

// Checks the exact sequence sent to the driver: two card properties, then the same 104 ids for
// each axis. The order and the value sizes are part of the expectation, so inserting a property
// means changing the list and the counts here.
TEST_F(DeviceListTest, TheConfigurationReachesEachAxisIn104WritesAndARefusalIsListed) {
  ZebStubCounts* counts = StubCounts();
  ASSERT_NE(counts, nullptr);
  const std::string axis =
      "<Axis AxisID=\"0\" PhyID=\"0\" PPU=\"1000\">"
      "<Compare><CmpPulseWidth>4</CmpPulseWidth></Compare>"
      "<IN4Stop><IN4StopEdge>1</IN4StopEdge></IN4Stop><IN5Stop><IN5StopEdge>0x2</IN5StopEdge></IN5Stop>"
      "<Speed><MaxVel>250.5</MaxVel></Speed></Axis>"
      "<Axis AxisID=\"1\" PhyID=\"1\"><Compare><CmpPulseWidth>9</CmpPulseWidth></Compare></Axis>";
  ASSERT_TRUE(Read(Doc(1, Motion(Card9641(2, axis, 0, "EmgLogic=\"1\" EmgFilterTime=\"7\"")))));
  ASSERT_EQ(zeb::OpenDeviceList(), 0u);
  *counts = {};
  // A refused property does not fail the configuration: the call returns 0, and the refusals are
  // appended to the detail text, one for each axis.
  ASSERT_EQ(zeb::InitDeviceConfig(), 0u);
  EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kDeviceConfig),
            "SUCCESS; VRN-9641 Axis 0 Set Property: 695 failed with error code 80000009"
            "; VRN-9641 Axis 1 Set Property: 695 failed with error code 80000009");
  // The object keeps the id of a refused property, so the failure can be identified without taking
  // the text apart.
  EXPECT_EQ(zeb::MotionDevices()[0]->failed_property_id, 695u);
  // 695 stands at index 90, with 13 ids after it. These must still be written after the refusal.
  const std::uint32_t order[] = {610, 551, 657, 629, 562, 563, 561, 557, 558, 632, 560, 565, 564, 566, 569, 575, 576, 574, 579, 581, 577, 580, 582, 578, 589, 591, 602, 407, 634, 594, 630, 593, 604, 603, 605, 606, 670, 608, 601, 631, 611, 613, 617, 618, 637, 636, 635, 640, 639, 638, 643, 642, 641, 646, 645, 644, 628, 623, 624, 627, 622, 633, 693, 692, 675, 680, 678, 679, 681, 682, 676, 677, 709, 710, 711, 712, 673, 674, 668, 669, 671, 672, 666, 667, 553, 554, 555, 408, 653, 654, 695, 696, 697, 698, 415, 416, 417, 418, 419, 713, 714, 715, 716, 694};
  static_assert(std::size(order) == 104);
  // That is 210 writes, the refused ones included. The check is fatal because the lines below
  // index into the recorded writes.
  ASSERT_EQ(counts->writes, 2u + 2 * 104);
  auto value32 = [&](std::uint32_t i) {
    std::uint32_t v;
    std::memcpy(&v, counts->write[i].value, 4);
    return v;
  };
  EXPECT_EQ(counts->write[0].id, 220u);
  EXPECT_EQ(value32(0), 1u);
  EXPECT_EQ(counts->write[1].id, 222u);
  EXPECT_EQ(value32(1), 7u);
  for (std::uint32_t a = 0; a < 2; ++a) {
    for (std::uint32_t k = 0; k < 104; ++k) {
      // The two card writes come first, then one block of 104 for each axis; the first write of
      // axis 1 is therefore number 106.
      const std::uint32_t i = 2 + 104 * a + k;
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(k));
      EXPECT_EQ(counts->write[i].id, order[k]);
      // The first 84 properties are 32-bit values and the last 20 are doubles, starting with 553.
      EXPECT_EQ(counts->write[i].length, k < 84 ? 4u : 8u);
    }
  }
  // Returns the index of a recorded write. An id not in the list gives 0, which is the card's own
  // first write, so it must be used with listed ids.
  auto find = [&](std::uint32_t axis_index, std::uint32_t id) {
    for (std::uint32_t k = 0; k < 104; ++k) {
      if (order[k] == id) return 2 + 104 * axis_index + k;
    }
    return 0u;
  };
  EXPECT_EQ(value32(find(0, 551)), 1000u);
  // Axis 1 has no PPU in the file and gets the default of 1.
  EXPECT_EQ(value32(find(1, 551)), 1u);
  // The value in the file is not passed on as it stands: 4 arrives at the driver as 100, and 9 as
  // 5.
  EXPECT_EQ(value32(find(0, 670)), 100u) << "CmpPulseWidth 4";
  EXPECT_EQ(value32(find(1, 670)), 5u) << "CmpPulseWidth 9";
  EXPECT_EQ(value32(find(0, 711)), 1u);
  // Given as 0x2 in the file, so this key accepts hexadecimal notation.
  EXPECT_EQ(value32(find(0, 712)), 2u);
  EXPECT_EQ(value32(find(0, 622)), 0u) << "no CAMDO section";
  double max_vel;
  std::memcpy(&max_vel, counts->write[find(0, 553)].value, 8);
  // An exact comparison is right here, since 250.5 has an exact binary form and is just copied.
  EXPECT_EQ(max_vel, 250.5);
}

// The file names inputs and axes by global numbers, but the driver expects numbers local to the
// card. This follows both directions of one cylinder through that conversion, then tries an input
// that cannot be converted.
TEST_F(DeviceListTest, CylinderInputsReachTheCardAsItsOwnChannelCodes) {
  ZebStubCounts* counts = StubCounts();
  ASSERT_NE(counts, nullptr);
  // Forward: card input 103 (position 3); backward: by the position of axis
  // 6, with the card's InStartAddress 16 as its input channel (axis 4, bit 0).
  const std::string cyl =
      "<Cyl CylID=\"2\"><InpDO Count=\"1\"><DO ID=\"200\"/></InpDO>"
      "<ActionMode Mode=\"0\" WarnTime=\"100\"><InpMode Mode=\"1\" InpDI=\"103\" DelayTime=\"20\"/></ActionMode>"
      "<ActionMode Mode=\"1\" WarnTime=\"300\"><InpMode Mode=\"4\" AxisID=\"6\" InpEncValue=\"2.5\"/></ActionMode>"
      "</Cyl>";
  ASSERT_TRUE(Read(TwoCards(cyl))) << ParseMessage();
  ASSERT_EQ(zeb::OpenDeviceList(), 0u);
  *counts = {};
  ASSERT_EQ(zeb::InitDeviceConfig(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceConfig);
  // One call for each direction, with forward sent first.
  ASSERT_EQ(counts->inp_cfgs, 2u);
  const ZebStubCounts::InpCfg& f = counts->inp_cfg[0];
  EXPECT_EQ(f.backward, 0u);
  EXPECT_EQ(f.mode, 1u);
  EXPECT_EQ(f.delay, 20u);
  // Input 103 less the start at 100 is position 3, with the mark for a channel of the card itself.
  EXPECT_EQ(f.channel, 0x01000003u);
  EXPECT_EQ(f.warn, 100u);
  EXPECT_EQ(f.axis, 65532u) << "unused by an input mode: StartAxis 0 less the first axis 4, as a 16-bit number";
  const ZebStubCounts::InpCfg& b = counts->inp_cfg[1];
  EXPECT_EQ(b.backward, 1u);
  EXPECT_EQ(b.mode, 4u);
  EXPECT_EQ(b.channel, 0u) << "axis 4 (local 0), bit 0";
  EXPECT_EQ(b.warn, 300u);
  EXPECT_EQ(b.axis, 2u) << "axis 6 on a card whose first axis is 4";
  EXPECT_EQ(b.position, 2.5);

  // An input of the other card fails the cylinder's configuration.
  zeb::FreeDeviceList();
  // The records of the first half have to go before the next document is read.
  ASSERT_EQ(ZEB_Reset(), 0u);
  const std::string other =
      "<Cyl CylID=\"2\"><InpDO Count=\"1\"><DO ID=\"200\"/></InpDO>"
      "<ActionMode Mode=\"0\"><InpMode Mode=\"1\" InpDI=\"1\"/></ActionMode></Cyl>";
  ASSERT_TRUE(Read(TwoCards(other))) << ParseMessage();
  ASSERT_EQ(zeb::OpenDeviceList(), 0u);
  // Input 1 belongs to board 1, while the cylinder is on board 0. The list still opens, since the
  // input is first looked up when the configuration is sent. The call returns the specific cause,
  // while the error word holds the general code for cylinder configuration.
  EXPECT_EQ(zeb::InitDeviceConfig(), ZEB_ERR_CYL_DI_CARD);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_CYL_CONFIG);
  EXPECT_EQ(zeb::DetailText(zeb::ErrorDetail::kDeviceConfig),
            "VRN-9641 CylID = 2 Set Forward Property failed with error code b000201a");
}

}  // namespace
