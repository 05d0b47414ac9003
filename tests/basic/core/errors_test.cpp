// The runtime's codes and messages, the reporters and the information
// exports' helpers, in the test's own process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basic/core/dev_info.h"
#include "basic/core/error_codes.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace {

// One expected row. With has_detail set, text is just the fixed beginning and the detail of the
// failed step follows it; otherwise it is the whole message.
struct CodeRow {
  std::uint32_t code;
  const char* text;
  bool has_detail;
};

// Every runtime code with its text as callers know it, typos and double
// blanks included.
const CodeRow kCodes[] = {
    {0xB0000000u, "Get shared memory failed!", false},
    {0xB0000001u, "Failed to get Task Name!", false},
    {0xB0000002u, "ZEB is not initialized!", false},
    {0xB0000003u, "ZEB is already initialized! Please reset first.", false},
    {0xB0000004u, "Failed to load  XML file!", false},
    {0xB0000005u, "Parse XML file: ", true},
    {0xB0000006u, "Create device object list: ", true},
    {0xB0000007u, "Initialize device config: ", true},
    {0xB0000008u, "Initialize shared memory:", true},
    {0xB0000009u, "Refresh shared memory:", true},
    {0xB000000Au, "Set device config from shared memory:", true},
    {0xB000000Bu, "Incorrect terminal command!", false},
    {0xB000000Cu, "Device count is larger than list count!", false},
    {0xB000000Du, "Operate Serial Port error!", false},
    {0xB000000Eu, "Operate Ethernet error!", false},
    {0xB000000Fu, "Failed to open log file", false},
    {0xB0000010u, "Failed to Start Task", false},
    {0xB0000011u, "Failed to Stop Task", false},
    {0xB0000012u, "Failed to Create Event", false},
    {0xB0000013u, "Failed to Create checkevent Treads", false},
    {0xB0000014u, "Failed to Allocates PMotioncardInfo", false},
    {0xB0000015u, "Failed to check event.", false},
    {0xB0000016u, "Failed to CloseCheckingEventThread.", false},
    {0xB0000017u, "Failed to Init Event: ", true},
    {0xB0000018u, "Failed to CloseCYLCheckingEventThread.", false},
    {0xB0000019u, "Exception happened when file operation.", false},
    {0xB0000020u, "Error happened when file operation.", false},
    {0xB0001000u, "Can not find any card.", false},
    {0xB0001001u, "The words of boardID not found.", false},
    {0xB0001002u, "The words of CAxesOrGroupCount not found.", false},
    {0xB0001003u, "The words of AxisIDorPhyID not found.", false},
    {0xB0001004u, "Group is not exist.", false},
    {0xB0001005u, "Axis info node count is not equal to axis count attribute", false},
    {0xB0001006u, "The actual motion device count is greater than the total motion count!", false},
    {0xB0001007u, "The words of BoardID not found.", false},
    {0xB0001008u, "The actual motion device count is greater than the total motion count", false},
    {0xB0001009u, "The actual DAQ device count is greater than the total DAQ count!", false},
    {0xB000100Au, "The words of BoardID not found.", false},
    {0xB000100Bu, "The actual motion device count is greater than the total motion count!", false},
    {0xB000100Cu, "The actual DAQ device count is greater than the total DAQ count!", false},
    {0xB000100Du, "The actual device count is not equal to device count in CFG file!", false},
    {0xB0002000u, "Error of a axis no in base", false},
    {0xB0002001u, "Error of do index.", false},
    {0xB0002002u, "Error of di index.", false},
    {0xB0002003u, "No axis num in base.", false},
    {0xB0002004u, "Error of base axises belong to different Device.", false},
    {0xB0002005u, "Error of waitMode not Match.", false},
    {0xB0002006u, "The index of masterAxis is error", false},
    {0xB0002007u, "GANTRY axis not in the same device.", false},
    {0xB0002008u, "GEAR axis is not in same device.", false},
    {0xB0002009u, "The Num. of addPath axis is error.", false},
    {0xB000200Au, "PathHELIX3P not support.", false},
    {0xB000200Bu, "The number of axises is wrong in base", false},
    {0xB000200Cu, "The cam index cannot found", false},
    {0xB000200Eu, "Cyl ID is not exit.", false},
    {0xB000200Fu, "CYLs creat event failed.", false},
    {0xB0002011u, "CYLs Id reads in xml failed.", false},
    {0xB0002012u, "CYLs Id repeat.", false},
    {0xB0002013u, "CYLs count is large than Max Limit(32/card).", false},
    {0xB0002014u, "Creating Cyl events thread failed.", false},
    {0xB0002015u, "CYL_BASE number error of not from small to large.", false},
    {0xB0002016u, "CYLs DOs Id are error.", false},
    {0xB0002017u, "Setting CYLs Configuration failed.", false},
    {0xB0002018u, "CYLs DOs Not in the same card.", false},
    {0xB0002019u, "CYLs DIs Cfg error.", false},
    {0xB000201Au, "CYLs DIs Not in the same card.", false},
    {0xB000201Bu, "CYLs AXID Cfg error.", false},
    {0xB0003000u, "EthernetMode is error.", false},
    {0xB0003001u, "Ethernet is opened.", false},
    {0xB0003002u, "Faile to CloseCheckingEventThread.", false},
    {0xB0003003u, "Ethernet Opens Failed.", false},
    {0xB0003004u, "The Num. of Ethernet's dataNum  is error", false},
    {0xB0003005u, "Ethernet not open.", false},
    {0xB0003006u, "Ethernet read failed.", false},
    {0xB0003007u, "Ethernet reset failed.", false},
    {0xB0003008u, "Ethernet write failed.", false},
    {0xB0003009u, "Ethernet read VR failed.", false},
    {0xB000300Au, "Ethernet write VR failed.", false},
    {0xB0003100u, "SerialPort is wrong ID.", false},
    {0xB0003101u, "SerialPort opens failed.", false},
    {0xB0003102u, "SerialPort closes failed.", false},
    {0xB0003103u, "SerialPort not open.", false},
    {0xB0003104u, "the wrongCfg for serialPort.", false},
    {0xB0003105u, "SerialPort sets cfg failed.", false},
    {0xB0003106u, "SerialPort writes failed.", false},
    {0xB0003107u, "SerialPort reads failed.", false},
    {0xB0003108u, "SerialPort resets failed.", false},
    {0xB0003109u, "SerialPort writes VR failed.", false},
    {0xB000310Au, "SerialPort reads VR failed.", false},
    {0xB000310Bu, "Ethernet Waits Connect Failed.", false},
    {0xB000310Cu, "Ethernet Gets CharsNum Failed.", false},
    {0xB000310Du, "Ethernet Gets TcpStatus Failed.", false},
    {0xB000310Eu, "Ethernet Data Format error.", false},
    {0xB000310Fu, "Invalid modbus function code.", false},
    {0xB0003110u, "Invalid modbus address count.", false},
    {0xB0003111u, "Invalid modbus index.", false},
    {0xB0003112u, "The modbus index is exist.", false},
    {0xB0003113u, "Failed to read modbus data.", false},
    {0xB0003114u, "Invalid modbus address.", false},
    {0xB0003115u, "Modbus communication is time-out.", false},
    {0xB0003116u, "Modbus communication is failed.", false},
    {0xB0004000u, "Invalid input parameter.", false},
};

// The motion API's own wording, fetched at run time so that the expectations below do not repeat
// it. The buffer is zeroed and one byte longer than the size passed, so the text ends in a NUL
// even when the API fills all 255.
std::string ApiText(std::uint32_t code) {
  char buf[256] = {};
  Mvx_GetErrorMessage(code, buf, 255);
  return buf;
}

TEST(ZebErrorCodes, EveryCodeGivesItsTextAndTheDetailOfItsStep) {
  // Detail texts of the seven steps, told apart.
  const zeb::ErrorDetail details[] = {zeb::ErrorDetail::kXml,          zeb::ErrorDetail::kDeviceList,
                                      zeb::ErrorDetail::kDeviceConfig, zeb::ErrorDetail::kSharedMemory,
                                      zeb::ErrorDetail::kRefresh,      zeb::ErrorDetail::kSetDevCfg,
                                      zeb::ErrorDetail::kEventInit};
  // Each detail gets a text with its own number, such as "<detail " followed by the enumerator's
  // value and ">", so two codes that read the same detail can be told from two that read different
  // ones.
  for (zeb::ErrorDetail d : details) zeb::SetDetailText(d, "<detail " + std::to_string(static_cast<int>(d)) + ">");
  std::set<std::string> seen_details;
  // A new runtime code needs a row in kCodes and this count raised. The comparison with
  // ZebErrorTexts() on the next line fails when just one of the two tables has grown.
  EXPECT_EQ(std::size(kCodes), 102u);
  EXPECT_EQ(zeb::ZebErrorTexts().size(), std::size(kCodes));
  for (const CodeRow& row : kCodes) {
    // The marker shows that the call really replaced the text and did not merely return true.
    std::string text = "untouched";
    ASSERT_TRUE(ZEB_GetBasicErrorMessage(row.code, &text)) << std::hex << row.code;
    if (row.has_detail) {
      // rfind with position 0 can match at the very beginning only, so this asks whether the
      // message starts with the fixed text. What follows it is then the detail.
      ASSERT_EQ(text.rfind(row.text, 0), 0u) << std::hex << row.code;
      std::string detail = text.substr(std::strlen(row.text));
      EXPECT_EQ(detail.rfind("<detail ", 0), 0u) << std::hex << row.code;
      seen_details.insert(detail);
    } else {
      EXPECT_EQ(text, row.text) << std::hex << row.code;
    }
  }
  // Seven rows carry a detail and the set drops duplicates, so seven different texts mean that no
  // two codes share one. Which detail belongs to which code is not settled here; the next case
  // checks that for the device list.
  EXPECT_EQ(seen_details.size(), 7u) << "each detail belongs to one code";
}

TEST(ZebErrorCodes, SharedTextsAndTheDetailsTheirStepsWrite) {
  std::string a, b, c;
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(ZEB_ERR_CFG_MOTION_COUNT, &a));
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(ZEB_ERR_CFG_OUTPUT_MOTION_COUNT, &b));
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(ZEB_ERR_CFG_INPUT_MOTION_COUNT, &c));
  EXPECT_EQ(a, b);
  // The input section's text is the same sentence without the final exclamation mark. Callers know
  // the texts as they are, so the difference is kept.
  EXPECT_EQ(c + "!", a);
  // The detail is stored apart from the code and joined when the message is asked for. The fixed
  // text already ends in ": ", so nothing is put between the two.
  zeb::SetDetailText(zeb::ErrorDetail::kDeviceList, "Success.");
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(ZEB_ERR_DEVICE_LIST, &a));
  EXPECT_EQ(a, "Create device object list: Success.");
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(ZEB_ERR_ALREADY_INITIALIZED, &a));
  EXPECT_EQ(a, "ZEB is already initialized! Please reset first.");
}

// A code outside the runtime's table is passed to the motion API, and if that does not know it
// either, the call returns false and leaves the caller's string alone. The unknown codes are
// chosen at the edges: 0xB000001A and 0xB000200D are gaps in the numbering, 0xB0000021 and
// 0xB0004001 follow the last code of their range, and ZEB_ERR_VR_RESET has a name but no text.
TEST(ZebErrorCodes, OtherCodesGoToTheMotionApiAndUnknownOnesLeaveTheText) {
  struct Case {
    std::uint32_t code;
    bool known;
  } cases[] = {
      {0u, true},           {MVX_ERR_INVALID_HANDLE, true}, {MVX_ERR_INVALID_INPUT_PARAM, true},
      {ZEB_ERR_VR_RESET, false}, {0xB000001Au, false},      {0xB000200Du, false},
      {0xB0000021u, false}, {0xB0004001u, false},           {0x7FFFFFFFu, false},
  };
  for (const Case& c : cases) {
    std::string text = "untouched";
    EXPECT_EQ(ZEB_GetBasicErrorMessage(c.code, &text), c.known) << std::hex << c.code;
    // For a known code the answer must equal the API's text word for word; for an unknown one the
    // marker must survive.
    EXPECT_EQ(text, c.known ? ApiText(c.code) : "untouched") << std::hex << c.code;
  }
  std::string text;
  ASSERT_TRUE(ZEB_GetBasicErrorMessage(0, &text));
  EXPECT_EQ(text, "Success.");
  // Code 0 has a text, so the false comes from the null target alone.
  EXPECT_FALSE(ZEB_GetBasicErrorMessage(0, nullptr));
}

// ReportMvxError chooses the text by code, and LastMessage reads it back. ZEB_ERR_XML_PARSE is
// expected as its fixed text alone, without the detail that ZEB_GetBasicErrorMessage adds. A code
// nobody knows still produces a message, with the code in hexadecimal.
TEST(ZebReporters, MotionCodesTakeTheApiTextAndRuntimeCodesTheirOwn) {
  struct Case {
    std::uint32_t code;
    std::string expected;
  } cases[] = {
      {MVX_ERR_INVALID_HANDLE, ApiText(MVX_ERR_INVALID_HANDLE)},
      {0u, "Success."},
      {ZEB_ERR_WAIT_MODE, "Error of waitMode not Match."},
      {ZEB_ERR_XML_PARSE, "Parse XML file: "},
      // Known to nobody: never the text of the report before it.
      {0xB000200Du, "Unknown error code b000200d"},
      {0x7FFFFFFFu, "Unknown error code 7fffffff"},
  };
  for (const Case& c : cases) {
    // Without this an unknown code that reported nothing could pass on what the case before it
    // left behind.
    zeb::ReportMessage("previous text");
    zeb::ReportMvxError(c.code);
    EXPECT_EQ(zeb::LastMessage(), c.expected) << std::hex << c.code;
  }
  zeb::ReportParamError("SETSTA_VEL");
  // The statement's name is put in front, so the message tells which call had the bad parameter.
  EXPECT_EQ(zeb::LastMessage(), "SETSTA_VEL : " + ApiText(MVX_ERR_INVALID_INPUT_PARAM));
  // Lower-case digits without a 0x prefix.
  EXPECT_EQ(zeb::HexCode(MVX_ERR_INVALID_INPUT_PARAM), "80000009");
}

TEST(ZebReporters, ThreadsReportAtOnceAndEveryReadIsOneWholeText) {
  // The lengths differ widely and each text repeats one letter, so a read that mixed two writes,
  // or took the length of one and the characters of another, would equal none of the three.
  const std::vector<std::string> texts = {std::string(300, 'a'), "b", std::string(1000, 'c')};
  std::vector<std::thread> threads;
  // The threads only raise this flag; the check itself is made once, after all of them have been
  // joined.
  std::atomic<bool> torn{false};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The rest
    // is captured by reference and outlives the threads, which are joined before the case ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        zeb::ReportMessage(texts[(t + i) % texts.size()]);
        // The detail is one text ahead of the message: thread 0 starts with the 300 letters as
        // message and "b" as detail. Message and detail thus never get the same text in one round.
        zeb::SetDetailText(zeb::ErrorDetail::kRefresh, texts[(t + i + 1) % texts.size()]);
        std::string m = zeb::LastMessage();
        std::string d = zeb::DetailText(zeb::ErrorDetail::kRefresh);
        bool whole_m = false, whole_d = false;
        // Another thread may write between this one's store and its read, so the text read need
        // not be its own. It only has to be one of the three, complete.
        for (const auto& x : texts) {
          whole_m = whole_m || m == x;
          whole_d = whole_d || d == x;
        }
        if (!whole_m || !whole_d) torn = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(torn);
}

// The cut falls one character before the last parenthesis, whatever stands there: in "A (B) (M1)"
// it is the blank at index 5, leaving "A (B)", but in "XY(M1)" the Y is lost and "X" remains.
// Where the cut would leave nothing, as in "X(M1)" and "(M1)", or where there is no parenthesis,
// the name stays whole.
TEST(ZebDevInfo, TheModelNameIsTheDisplayNameCutBeforeItsLastParenthesis) {
  struct Case {
    const char* display;
    const char* model;
  } cases[] = {
      {"Tessa_VRN-9641 (M0)", "Tessa_VRN-9641"},
      {"VRN-9641 (M15)", "VRN-9641"},
      {"GEW-794Y Simulator", "GEW-794Y Simulator"},
      {"A (B) (M1)", "A (B)"},
      {"(M1)", "(M1)"},
      {"X(M1)", "X(M1)"},
      {"XY(M1)", "X"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zeb::ModelOfDisplayName(c.display), c.model) << c.display;
}

TEST(ZebDevInfo, FieldsTakeNineteenCharactersAndANul) {
  char field[24];
  // The array is four bytes longer than the field of 20, and the filling makes a write beyond the
  // field visible at index 20.
  std::memset(field, '#', sizeof field);
  // Of the 255 characters 19 are kept, and the NUL takes the last place, index 19.
  zeb::CopyField(field, 20, std::string(255, 'x').c_str());
  EXPECT_EQ(std::string(field), std::string(19, 'x'));
  EXPECT_EQ(field[20], '#') << "nothing past the field";
  // A shorter text over a longer one: it must end in its own NUL, or the x characters of the first
  // copy would show behind it.
  zeb::CopyField(field, 20, "short");
  EXPECT_STREQ(field, "short");
}

}  // namespace
