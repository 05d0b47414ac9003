// The driver's sampler, CAM table and EEPROM exports: the requests they
// send (against a scripted stand-in card on a real pipe) and what reaches
// the firmware (against the real card service in this process).
#include "simcard/driver/dev_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "simcard/driver/dev_open.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/fake_card.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/support/temp_root.h"

namespace {

using devtest::FakeCard;

template <typename Record>
Record As(const devtest::Request& r) {
  Record rec{};
  std::memcpy(&rec, r.payload.data(), std::min(sizeof rec, r.payload.size()));
  return rec;
}

// A device opened on a scripted card of the VRN-9641's features. Device
// records live as long as the library, and a record keeps its CAM table
// flags: every test has a board number of its own.
std::uint32_t FreshNumber() {
  static unsigned next = 16;
  const unsigned board = next;
  next = next == 255 ? 16 : next + 1;
  return 0xA7000000u | (board << 12);
}

class ScriptedDevice : public ::testing::Test {
 protected:
  ScriptedDevice() : number_(FreshNumber()), card_(number_) {}
  void SetUp() override {
    ASSERT_TRUE(card_.listening());
    card_.SetValue(0, simcard::FWP_DEV_MOTION_FEATURE_FLAGS, 0x090F3D07);
    card_.SetValue(0, simcard::FWP_DEV_IO_FEATURE_FLAGS, 0x1B87);
    ASSERT_EQ(Mvx_DevOpen(number_, &dev_), MVX_SUCCESS);
    card_.ClearRequests();
  }
  void TearDown() override {
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  std::vector<devtest::Request> Sent(std::uint32_t code) {
    std::vector<devtest::Request> out;
    for (const auto& r : card_.requests())
      if (r.code == code) out.push_back(r);
    return out;
  }

  mvxtest::TempRoot root_;
  std::uint32_t number_;
  FakeCard card_;
  MvxHandle dev_ = nullptr;
};

struct SamplerReads : ScriptedDevice {};

TEST_F(SamplerReads, TwoThousandSamplesComeInSixtyThreeChunks) {
  // The card answers sample i with 7 i; chunk 64 to 95 when asked to fail.
  std::uint32_t fail_at = 0xFFFFFFFF;
  card_.SetAnswer([&](std::uint32_t code, std::uint8_t* p, std::size_t) {
    if (code != simcard::IOCTL_DEV_MDAQ_GET_DATA) return false;
    simcard::MDaqDataBlock b;
    std::memcpy(&b, p, sizeof b);
    for (std::uint32_t i = 0; i < b.count; ++i) b.data[i] = 7 * (b.first + i);
    b.status = b.first == fail_at ? MVX_ERR_DEV_DATA_NOT_READY : 0;
    std::memcpy(p, &b, sizeof b);
    return true;
  });
  std::vector<std::uint32_t> samples(2000, 0);
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 2, 0, 2000, samples.data()), MVX_SUCCESS);
  const auto sent = Sent(simcard::IOCTL_DEV_MDAQ_GET_DATA);
  ASSERT_EQ(sent.size(), 63u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto b = As<simcard::MDaqDataBlock>(sent[i]);
    EXPECT_EQ(b.device_number, number_);
    EXPECT_EQ(b.channel, 2u);
    EXPECT_EQ(b.first, 32u * i);
    EXPECT_EQ(b.count, i < 62 ? 32u : 16u);
  }
  for (std::uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(samples[i], 7 * i);

  // A refused chunk is answered at once; the caller's array stays as it was.
  card_.ClearRequests();
  fail_at = 64;
  std::vector<std::uint32_t> untouched(100, 0xABCD);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, 100, untouched.data()), MVX_ERR_DEV_DATA_NOT_READY);
  EXPECT_EQ(Sent(simcard::IOCTL_DEV_MDAQ_GET_DATA).size(), 3u);
  EXPECT_EQ(untouched, std::vector<std::uint32_t>(100, 0xABCD));

  // Nothing is sent for a count of 0 or a refused argument.
  card_.ClearRequests();
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 1990, 0, samples.data()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 1990, 11, samples.data()), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 2001, 0, samples.data()), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, 2001, samples.data()), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevMDaqConfig(dev_, 0, 0, 0, 1, 0, 10), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevMDaqConfig(dev_, 0, 256, 0, 1, 0, 10), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevMDaqGetStatus(dev_, 5, nullptr, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_TRUE(card_.requests().empty());

  // Channel 4 passes the driver.
  EXPECT_EQ(Mvx_DevMDaqConfig(dev_, 4, 255, 3, 10, 3, 2000), MVX_SUCCESS);
  const auto cfg = As<simcard::MDaqConfigRequest>(Sent(simcard::IOCTL_DEV_MDAQ_CONFIG).at(0));
  EXPECT_EQ(cfg.channel, 4u);
  EXPECT_EQ(cfg.period, 255u);
  EXPECT_EQ(cfg.axis, 3u);
  EXPECT_EQ(cfg.start_mode, 10u);
  EXPECT_EQ(cfg.source, 3u);
  EXPECT_EQ(cfg.sample_count, 2000u);
}

struct CamDownloads : ScriptedDevice {};

TEST_F(CamDownloads, HeadThenOneRequestPerSegment) {
  const double master[2] = {0, 100.9}, slave[2] = {0, 50}, width[2] = {10, 10}, slope[2] = {0.5, 0.5};
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 1, 1, 1, 1), MVX_ERR_CAM_TABLE_EMPTY);
  EXPECT_TRUE(card_.requests().empty());
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 1, master, slave, width, slope, 2), MVX_SUCCESS);
  const auto heads = Sent(simcard::IOCTL_DEV_CAM_TABLE_INIT);
  ASSERT_EQ(heads.size(), 1u);
  const auto head = As<simcard::CamTableHead>(heads[0]);
  EXPECT_EQ(head.table, 1u);
  EXPECT_EQ(head.segment_count, 3u);
  EXPECT_EQ(head.last_master, 100);  // truncated toward zero
  const auto segs = Sent(simcard::IOCTL_DEV_CAM_POINT);
  ASSERT_EQ(segs.size(), 3u);
  const auto expected = tessa::TessaCamSegments(master, slave, width, slope, 2);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto s = As<simcard::CamSegmentRequest>(segs[i]);
    EXPECT_EQ(s.table, 1u);
    EXPECT_EQ(s.segment, i);
    EXPECT_EQ(std::memcmp(s.coefficients, expected[i].c, sizeof s.coefficients), 0);
  }
  // Requests: head first, then the segments in order.
  EXPECT_EQ(card_.requests().front().code, simcard::IOCTL_DEV_CAM_TABLE_INIT);

  card_.ClearRequests();
  ASSERT_EQ(Mvx_DevConfigCAMTable(dev_, 1, 1, 0, 7), MVX_SUCCESS);
  const auto cfg = As<simcard::CamConfigRequest>(Sent(simcard::IOCTL_DEV_CONFIG_CAM_TABLE).at(0));
  EXPECT_EQ(cfg.table, 1u);
  EXPECT_EQ(cfg.options[0], 1);
  EXPECT_EQ(cfg.options[1], 0);
  EXPECT_EQ(cfg.options[2], 1);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 3, 1, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 1, 0, 0), MVX_ERR_CAM_TABLE_EMPTY);

  // 128 points: one head and 381 segments.
  card_.ClearRequests();
  std::vector<double> m(128), s(128, 0.0), w(128, 1.0), k(128, 0.0);
  for (int i = 0; i < 128; ++i) m[i] = 10.0 * i;
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, m.data(), s.data(), w.data(), k.data(), 128), MVX_SUCCESS);
  EXPECT_EQ(card_.requests().size(), 382u);
  EXPECT_EQ(As<simcard::CamTableHead>(Sent(simcard::IOCTL_DEV_CAM_TABLE_INIT).at(0)).segment_count, 381u);
}

struct CamRefusals : ScriptedDevice {};

TEST_F(CamRefusals, ARefusedSegmentEndsTheDownloadAndTheTableStaysMarked) {
  card_.SetAnswer([](std::uint32_t code, std::uint8_t* p, std::size_t) {
    if (code != simcard::IOCTL_DEV_CAM_POINT) return false;
    simcard::CamSegmentRequest r;
    std::memcpy(&r, p, sizeof r);
    if (r.segment == 1) r.status = MVX_ERR_DEV_CAM_TABLE_IN_USE;
    std::memcpy(p, &r, sizeof r);
    return true;
  });
  const double master[2] = {0, 100}, slave[2] = {0, 50}, width[2] = {10, 10}, slope[2] = {0.5, 0.5};
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 2, master, slave, width, slope, 2), MVX_ERR_DEV_CAM_TABLE_IN_USE);
  EXPECT_EQ(Sent(simcard::IOCTL_DEV_CAM_POINT).size(), 2u);
  EXPECT_EQ(static_cast<tessa::DevHandleBlock*>(dev_)->cam_table_loaded[2], 1);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 2, 0, 0, 0), MVX_SUCCESS);

  // A refused head marks nothing.
  card_.SetAnswer([](std::uint32_t code, std::uint8_t* p, std::size_t) {
    if (code != simcard::IOCTL_DEV_CAM_TABLE_INIT) return false;
    const std::uint32_t st = MVX_ERR_DEV_INVALID_TABLE_SIZE;
    std::memcpy(p + 16, &st, 4);
    return true;
  });
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, slave, width, slope, 2), MVX_ERR_DEV_INVALID_TABLE_SIZE);
  EXPECT_EQ(static_cast<tessa::DevHandleBlock*>(dev_)->cam_table_loaded[0], 0);
}

TEST_F(CamDownloads, SlopeAndWidthRules) {
  const double master[3] = {0, 100, 200}, slave[3] = {0, 10, 20};
  struct Case {
    const char* what;
    double width[3], slope[3];
    MvxErrorCode want;
  } const cases[] = {
      {"slope at the bound", {10, 10, 10}, {57.28996163, -57.28996163, 0}, MVX_SUCCESS},
      {"slope past it", {10, 10, 10}, {0, 57.28996164, 0}, MVX_ERR_INVALID_INPUT_PARAM},
      {"negative slope past it", {10, 10, 10}, {-57.28996164, 0, 0}, MVX_ERR_INVALID_INPUT_PARAM},
      {"last slope free", {10, 10, 10}, {0, 0, 1000}, MVX_SUCCESS},
      {"NaN slope", {10, 10, 10}, {NAN, 0, 0}, MVX_ERR_INVALID_INPUT_PARAM},
      {"width half the gap", {10, 50, 50}, {0, 0, 0}, MVX_SUCCESS},
      {"width past half", {10, 50.000001, 50}, {0, 0, 0}, MVX_ERR_INVALID_CAM_POINT_RANGE},
      {"first width free", {1000, 10, 10}, {0, 0, 0}, MVX_SUCCESS},
  };
  for (const Case& c : cases) {
    card_.ClearRequests();
    EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, slave, c.width, c.slope, 3), c.want) << c.what;
    EXPECT_EQ(card_.requests().size(), c.want == MVX_SUCCESS ? 7u : 0u) << c.what;
  }
  card_.ClearRequests();
  const double* none = nullptr;
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 3, master, slave, master, master, 3), MVX_ERR_INVALID_CAM_TABLE_ID);
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, none, slave, master, master, 3), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, slave, master, master, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, slave, master, master, 129), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_TRUE(card_.requests().empty());
}

struct EepromWrites : ScriptedDevice {};
struct EepromChecks : ScriptedDevice {};

TEST_F(EepromWrites, ThePollGivesUpAfterAHundredAndStopsOnATimeOut) {
  const std::uint32_t key[2] = {5, 6}, data[3] = {1, 2, 3};
  struct Case {
    std::uint32_t poll_answer;
    MvxErrorCode want;
    std::size_t polls;
  } const cases[] = {
      {0, MVX_SUCCESS, 1},
      {MVX_ERR_DEV_LAST_OPERATION_NOT_OVER, MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT, 100},
      {MVX_ERR_DEV_INVALID_PARAM, MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT, 100},
      {MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT, MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT, 1},
  };
  for (const Case& c : cases) {
    card_.ClearRequests();
    card_.Refuse(0, simcard::FWP_DEV_785, c.poll_answer);
    EXPECT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, 4, key, 2, data, 3), c.want) << std::hex << c.poll_answer;
    const auto polls = Sent(simcard::IOCTL_DEV_READ_MAILBOX);
    EXPECT_EQ(polls.size(), c.polls) << std::hex << c.poll_answer;
    for (const auto& p : polls) {
      EXPECT_EQ(p.id, simcard::FWP_DEV_785);
      EXPECT_EQ(p.word_count, 2u);
    }
  }
  const auto writes = Sent(simcard::IOCTL_DEV_WRITE_EEPROM);
  ASSERT_EQ(writes.size(), 1u);
  const auto b = As<simcard::EepromBlock>(writes[0]);
  EXPECT_EQ(b.record, 4);
  EXPECT_EQ(b.keys[0], 5u);
  EXPECT_EQ(b.keys[1], 6u);
  EXPECT_EQ(b.key_count, 2u);
  EXPECT_EQ(b.data[2], 3u);
  EXPECT_EQ(b.data_count, 3u);

  // A refused write still polls; its own status is the answer.
  card_.Refuse(0, simcard::FWP_DEV_785, 0);
  card_.SetAnswer([](std::uint32_t code, std::uint8_t* p, std::size_t) {
    if (code != simcard::IOCTL_DEV_WRITE_EEPROM) return false;
    const std::uint32_t st = MVX_ERR_DEV_INVALID_PRIVATE_ID;
    std::memcpy(p + 0x9C, &st, 4);
    return true;
  });
  EXPECT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, 8, key, 1, data, 2), MVX_ERR_DEV_INVALID_PRIVATE_ID);
}

TEST_F(EepromChecks, ArgumentsAreCheckedBeforeAnythingIsSent) {
  const std::uint32_t key[2] = {5, 6};
  std::uint32_t data[40] = {};
  struct Case {
    const char* what;
    std::uint16_t record;
    const std::uint32_t* keys;
    std::uint32_t key_count;
    std::uint32_t* data;
    std::uint32_t data_count;
  } const cases[] = {
      {"data count 1", 0, key, 2, data, 1},     {"data count 33", 0, key, 2, data, 33},
      {"key count 0", 0, key, 0, data, 2},      {"key count 3", 0, key, 3, data, 2},
      {"record 9", 9, key, 2, data, 2},         {"no keys", 0, nullptr, 2, data, 2},
      {"no data", 0, key, 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mvx_DevReadEEPROM_Ex(dev_, c.record, c.keys, c.key_count, c.data, c.data_count),
              MVX_ERR_INVALID_INPUT_PARAM)
        << c.what;
    EXPECT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, c.record, c.keys, c.key_count, c.data, c.data_count),
              MVX_ERR_INVALID_INPUT_PARAM)
        << c.what;
  }
  EXPECT_TRUE(card_.requests().empty());
  // One key word: the second goes as 0.
  ASSERT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 8, key, 1, data, 32), MVX_SUCCESS);
  const auto b = As<simcard::EepromBlock>(Sent(simcard::IOCTL_DEV_READ_EEPROM).at(0));
  EXPECT_EQ(b.record, 8);
  EXPECT_EQ(b.keys[0], 5u);
  EXPECT_EQ(b.keys[1], 0u);
  EXPECT_EQ(b.key_count, 1u);
  EXPECT_EQ(b.data_count, 32u);
  EXPECT_EQ(Mvx_DevReadEEPROM_Ex(nullptr, 0, key, 2, data, 2), MVX_ERR_INVALID_HANDLE);
}

// ---- Against the real card service and firmware

class CamOnTheCard : public motiontest::OpenedCardTest {
 protected:
  CamOnTheCard() : OpenedCardTest(FreshNumber(), {}) {}
  const simcard::fw::CamTable& Table(int t) { return card_.ctx().firmware->Params().cam.table(t); }
  std::filesystem::path File(const std::string& name, const std::vector<unsigned char>& bytes) {
    const auto p = std::filesystem::path(root_.path()) / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

TEST_F(CamOnTheCard, TheFirmwareHoldsTheSegmentsOfTheFormulas) {
  const double master[2] = {0, 100}, slave[2] = {0, 50}, width[2] = {10, 10}, slope[2] = {0.5, 0.5};
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, slave, width, slope, 2), MVX_SUCCESS);
  const simcard::fw::CamTable& t = Table(0);
  EXPECT_EQ(t.info.point_count, 3);
  EXPECT_EQ(t.info.length, 100);
  EXPECT_EQ(t.info.loaded, 1);
  const double seg0[9] = {0, 6.0 / 7, 0, 65.0 / 3, 3.0 / 35, 35.0 / 6, 0, 5, 0};
  const double seg2[9] = {-3, 27.0 / 7, 47.0 / 7, 100, 3.0 / 35, 35.0 / 6, -35.0 / 2, 45.0 / 2, 235.0 / 6};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(t.points[0].coeff[i], seg0[i]) << "segment 0, c" << i;
    EXPECT_EQ(t.points[2].coeff[i], seg2[i]) << "segment 2, c" << i;
  }
  // Options reach the table once it is downloaded; a table that ends 50
  // above its start cannot be made periodic.
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 1, 1, 0), MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  EXPECT_EQ(t.info.periodic, 0);
  ASSERT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 0, 1, 1), MVX_SUCCESS);
  EXPECT_EQ(t.info.periodic, 0);
  EXPECT_EQ(t.info.absolute_master, 1);
  EXPECT_EQ(t.info.absolute_slave, 1);
}

TEST(CamSegments, ADegenerateWindowDividesByTheSmallStandIn) {
  // Four control points at one master position: m is exactly 0.
  const double master[2] = {0, 0}, slave[2] = {0, 1}, width[2] = {0, 0}, slope[2] = {0, 0};
  const auto s = tessa::TessaCamSegments(master, slave, width, slope, 2);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].c[4], 6 / 0.00001);
  EXPECT_TRUE(tessa::TessaCamSegments(master, slave, width, slope, 1).empty());
  // The slave's first control point is rounded to single precision.
  const double m1[2] = {0, 100}, s1[2] = {0.1, 0}, w1[2] = {1, 1}, k1[2] = {0, 0};
  const auto r = tessa::TessaCamSegments(m1, s1, w1, k1, 2);
  const double a = static_cast<double>(0.1f);
  EXPECT_EQ(r[0].c[8], (a + 4 * 0.1 + (2 * 0.1 - a)) / 6);
}

std::vector<unsigned char> CamFile(std::uint32_t count, std::uint32_t header, std::uint32_t points_written) {
  std::vector<unsigned char> bytes(8 + 32 * points_written);
  std::memcpy(bytes.data(), &count, 4);
  std::memcpy(bytes.data() + 4, &header, 4);
  for (std::uint32_t i = 0; i < points_written; ++i) {
    const double v[4] = {100.0 * i, 10.0 * i, 5, 0.25};
    std::memcpy(bytes.data() + 8 + 32 * i, v, sizeof v);
  }
  return bytes;
}

std::size_t OpenFiles() {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

TEST_F(CamOnTheCard, TableFiles) {
  std::uint32_t header = 0, count = 0;
  const auto good = File("good.cam", CamFile(3, 0xC0FFEE, 3));
  const std::size_t before = OpenFiles();
  ASSERT_EQ(Mvx_DevLoadCAMTableFile(dev_, good.c_str(), 2, &header, &count), MVX_SUCCESS);
  EXPECT_EQ(header, 0xC0FFEEu);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Table(2).info.point_count, 6);
  EXPECT_EQ(Table(2).info.length, 200);
  const double m[3] = {0, 100, 200}, s[3] = {0, 10, 20}, w[3] = {5, 5, 5}, k[3] = {0.25, 0.25, 0.25};
  const auto expect = tessa::TessaCamSegments(m, s, w, k, 3);
  EXPECT_EQ(std::memcmp(Table(2).points[5].coeff, expect[5].c, sizeof expect[5].c), 0);

  struct Case {
    const char* what;
    std::filesystem::path path;
    MvxErrorCode want;
  } const cases[] = {
      {"missing", std::filesystem::path(root_.path()) / "none.cam", MVX_ERR_FAILED_OPEN_FILE},
      {"a directory", root_.path(), MVX_ERR_FAILED_OPEN_FILE},
      {"empty", File("empty.cam", {}), MVX_ERR_FAILED_OPEN_FILE},
      {"count 1", File("one.cam", CamFile(1, 0, 1)), MVX_ERR_INVALID_PATH_COUNT},
      {"count 129", File("many.cam", CamFile(129, 0, 2)), MVX_ERR_INVALID_PATH_COUNT},
      // Shorter than its count announces: refused, not downloaded as zeros.
      {"short", File("short.cam", CamFile(4, 0, 3)), MVX_ERR_FAILED_OPEN_FILE},
      {"bad width", File("width.cam", [] {
         auto b = CamFile(2, 0, 2);
         const double wide = 60;
         std::memcpy(b.data() + 8 + 32 + 16, &wide, 8);
         return b;
       }()), MVX_ERR_INVALID_CAM_POINT_RANGE},
  };
  for (const Case& c : cases) {
    header = count = 0;
    EXPECT_EQ(Mvx_DevLoadCAMTableFile(dev_, c.path.c_str(), 1, &header, &count), c.want) << c.what;
    EXPECT_EQ(OpenFiles(), before) << c.what << ": the file stays open";
  }
  EXPECT_EQ(Table(1).info.point_count, 0);
  EXPECT_EQ(OpenFiles(), before);
  EXPECT_EQ(Mvx_DevLoadCAMTableFile(dev_, nullptr, 1, &header, &count), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevLoadCAMTableFile(dev_, good.c_str(), 3, &header, &count), MVX_ERR_INVALID_CAM_TABLE_ID);
}

}  // namespace
