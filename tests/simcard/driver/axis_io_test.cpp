// The axis I/O, compare and latch exports against a fake card: which
// requests each one sends (and which it refuses to send), with a unit
// factor of 1000 and the firmware version words the test sets.
#include "simcard/driver/axis_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/fake_card.h"
#include "tests/support/temp_root.h"

namespace {

using devtest::FakeCard;
using devtest::Request;

constexpr std::uint32_t kAllAxisFeatures = 0x37FDF7;  // compare and latch among them
// Differs from the word above by 0x17800: bits 11 to 14 and bit 16 are clear, the rest are the
// same.
constexpr std::uint32_t kNoCompareOrLatch = 0x3685F7;

// Copies a payload into a zeroed T, taking the smaller of the two sizes. A table chunk is sent
// only as long as its points need, so the points it did not carry read as zero here.
template <typename T>
T As(const Request& r) {
  T v{};
  std::memcpy(&v, r.payload.data(), std::min(sizeof v, r.payload.size()));
  return v;
}

// What the card reports about itself, fixed before the device is opened. The two version words are
// separate: the tests vary fw_word for the automatic compare and fw_version for the index change,
// each without touching the other.
struct CardSetup {
  std::uint32_t axis_features = kAllAxisFeatures;
  std::uint32_t fw_word = 0x10050000;   // FWP_DEV_10
  std::uint32_t fw_version = 0x1005;    // FWP_DEV_FW_VERSION
};

// A fake card with one axis (index 1) opened through the exports. It
// answers the axis open, the parameter snapshot (1000 pulses per unit), the
// compare read, and the latch buffer's count and data from a queue.
class AxisIoTest : public ::testing::Test {
 protected:
  // The order matters: the values and the answer function must be in place before the device and
  // the axis are opened, since opening already queries the card. The requests made by opening are
  // cleared last, so a test sees only those its own calls cause.
  void Open(const CardSetup& setup = {}) {
    static unsigned board = 0;
    // The counter is static and keeps rising over all tests in the process: the first card is
    // 0xA7065000 (101 shifted by 12 bits), the next 0xA7066000.
    number_ = 0xA7000000u | ((++board + 100) << 12);  // a device record of its own
    card_ = std::make_unique<FakeCard>(number_);
    ASSERT_TRUE(card_->listening());
    card_->SetValue(0, simcard::FWP_AX_FEATURE_FLAGS, setup.axis_features);
    card_->SetValue(0, simcard::FWP_DEV_10, setup.fw_word);
    card_->SetValue(0, simcard::FWP_DEV_FW_VERSION, setup.fw_version);
    card_->SetAnswer([this](std::uint32_t code, std::uint8_t* p, std::size_t n) { return Answer(code, p, n); });
    ASSERT_EQ(Mvx_DevOpen(number_, &dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev_, 1, &ax_), MVX_SUCCESS);
    card_->ClearRequests();
  }
  // Closes the device while the card is still there to answer. The index change test also calls
  // this itself between two opens, so it must tolerate running again before the next Open.
  void TearDown() override {
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
    card_.reset();
  }

  // Replaces whatever was still queued. The lock is the one Answer takes, since the driver's reads
  // empty the same queue.
  void FillLatchBuffer(const std::vector<std::int32_t>& positions) {
    std::lock_guard<std::mutex> hold(lock_);
    latched_.assign(positions.begin(), positions.end());
  }
  // The chunk is named by the table index of its first point, not by its number: 32 refuses the
  // second chunk of a table.
  void RefuseChunkAt(std::uint32_t first, std::uint32_t status) {
    std::lock_guard<std::mutex> hold(lock_);
    refused_chunk_ = first;
    refused_status_ = status;
  }

  std::vector<Request> Sent(std::uint32_t code) {
    std::vector<Request> out;
    for (const Request& r : card_->requests())
      if (r.code == code) out.push_back(r);
    return out;
  }
  // Many parameters share the two mailbox control codes, so a message is picked by its parameter
  // id as well as by its code.
  std::vector<simcard::MailboxMessage> Mailbox(std::uint32_t code, std::uint32_t id) {
    std::vector<simcard::MailboxMessage> out;
    for (const Request& r : Sent(code)) {
      const auto m = As<simcard::MailboxMessage>(r);
      if (m.id == id) out.push_back(m);
    }
    return out;
  }
  // The requests other than the parameter snapshot of a refresh.
  std::vector<Request> SentBesidesRefresh() {
    // Lets a test claim that an export sent nothing even where it first read the axis parameters
    // again.
    std::vector<Request> out;
    for (const Request& r : card_->requests())
      if (r.code != simcard::IOCTL_AX_READ_PARAMS) out.push_back(r);
    return out;
  }
  std::vector<simcard::CmpTableRequest> Chunks() {
    std::vector<simcard::CmpTableRequest> out;
    for (const Request& r : Sent(simcard::IOCTL_AX_SET_CMP_TABLE)) {
      // The payload ends with the last point in use: the head plus four bytes a point, so a chunk
      // of one point is the head and 4 bytes.
      EXPECT_EQ(r.payload.size(), simcard::kCmpTableHeadSize + 4 * As<simcard::CmpTableRequest>(r).count);
      out.push_back(As<simcard::CmpTableRequest>(r));
    }
    return out;
  }
  // Every point the chunks carried, in table order.
  std::vector<std::int32_t> ChunkPoints() {
    std::vector<std::int32_t> v;
    for (const auto& c : Chunks()) {
      // Each chunk must begin where the one before ended, so a gap, a repeat or a wrong order
      // fails here: 33 points come as first 0, then first 32.
      EXPECT_EQ(c.first, v.size());
      v.insert(v.end(), c.points, c.points + c.count);
    }
    return v;
  }

  mvxtest::TempRoot root_;  // before the card, which works under it
  std::uint32_t number_ = 0;
  std::unique_ptr<FakeCard> card_;
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;

 private:
  // Writes the answer over the request in place and returns true, or returns false with the buffer
  // untouched. Each branch first tests that the buffer holds what it copies, and starts from the
  // request so that fields it does not set go back as they came.
  bool Answer(std::uint32_t code, std::uint8_t* p, std::size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (code == simcard::IOCTL_AX_OPEN && n >= sizeof(simcard::AxOpenRequest)) {
      simcard::AxOpenRequest r;
      std::memcpy(&r, p, sizeof r);
      r.axis_token = 7;
      std::memcpy(p, &r, sizeof r);
      return true;
    }
    if (code == simcard::IOCTL_AX_READ_PARAMS && n >= sizeof(simcard::AxParamSnapshot)) {
      simcard::AxParamSnapshot s;
      std::memcpy(&s, p, sizeof s);
      // 1000 over 1 makes a pulse a thousandth of a unit, the factor behind every expected value
      // below.
      s.pls_per_unit = 1000;
      s.ppu_denominator = 1;
      std::memcpy(p, &s, sizeof s);
      return true;
    }
    if (code == simcard::IOCTL_AX_GET_CMP_DATA && n >= sizeof(simcard::AxCmpDataRequest)) {
      simcard::AxCmpDataRequest r;
      std::memcpy(&r, p, sizeof r);
      r.value = -1235;
      std::memcpy(p, &r, sizeof r);
      return true;
    }
    if (code == simcard::IOCTL_AX_SET_CMP_TABLE && n >= simcard::kCmpTableHeadSize) {
      simcard::CmpTableRequest r{};
      // Copies the head alone, because a short chunk ends before the full structure does; the
      // points are neither read nor changed.
      std::memcpy(&r, p, simcard::kCmpTableHeadSize);
      if (r.first == refused_chunk_) r.status = refused_status_;
      std::memcpy(p, &r, simcard::kCmpTableHeadSize);
      return true;
    }
    if (code == simcard::IOCTL_DEV_READ_MAILBOX && n >= sizeof(simcard::MailboxMessage)) {
      simcard::MailboxMessage m;
      std::memcpy(&m, p, sizeof m);
      if (m.id == simcard::FWP_AX_LATCH_BUF_COUNT) {
        m.data[0] = static_cast<std::uint32_t>(latched_.size());
      } else if (m.id == simcard::FWP_AX_LATCH_BUF_DATA) {
        // Values leave the queue as they are read, so the next read goes on where this one
        // stopped. Asking for the count above takes nothing out.
        for (std::uint32_t j = 0; j < m.word_count && !latched_.empty(); ++j) {
          m.data[j] = static_cast<std::uint32_t>(latched_.front());
          latched_.pop_front();
        }
      } else {
        return false;
      }
      m.status = 0;
      std::memcpy(p, &m, sizeof m);
      return true;
    }
    return false;
  }

  std::mutex lock_;
  std::deque<std::int32_t> latched_;
  // No chunk starts at this index, so nothing is refused until a test names a chunk.
  std::uint32_t refused_chunk_ = ~0u;
  std::uint32_t refused_status_ = 0;
};

TEST_F(AxisIoTest, ChannelsOutsideTheirRangeSendNothing) {
  Open();
  // A marker value: it must still be 9 after the refused reads, which shows that they do not write
  // to the caller's byte.
  std::uint8_t v = 9;
  EXPECT_EQ(Mvx_AxDoSetBit(ax_, 3, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxDoSetBit(ax_, 8, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxDoGetBit(ax_, 3, &v), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxDiSetBit(ax_, 4, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxDiGetBit(ax_, 4, &v), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(card_->requests().empty());
  // Channel 7 is the last output accepted, just as 8 above is the first one past the end; input 0
  // is likewise the low end of its range.
  EXPECT_EQ(Mvx_AxDoSetBit(ax_, 7, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxDiSetBit(ax_, 0, 1), MVX_SUCCESS);
  ASSERT_EQ(Sent(simcard::IOCTL_AX_DI_SET_BIT).size(), 1u);
  const auto di = As<simcard::AxValueRequest>(Sent(simcard::IOCTL_AX_DI_SET_BIT)[0]);
  EXPECT_EQ(di.axis, 1);
  EXPECT_EQ(di.word, 0);
  EXPECT_EQ(di.value, 1);
}

TEST_F(AxisIoTest, ServoOnIsOutputChannelSixWithTheLowByte) {
  Open();
  ASSERT_EQ(Mvx_AxSetSvOn(ax_, 1), MVX_SUCCESS);
  // 256 is 0x100, whose low byte is zero, so this call switches the output off although its
  // argument is not zero.
  ASSERT_EQ(Mvx_AxSetSvOn(ax_, 256), MVX_SUCCESS);
  const auto sent = Sent(simcard::IOCTL_AX_DO_SET_BIT);
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto r = As<simcard::AxValueRequest>(sent[i]);
    EXPECT_EQ(r.device_number, number_);
    EXPECT_EQ(r.word, 6);
    EXPECT_EQ(r.value, i == 0 ? 1 : 0);
  }
}

TEST_F(AxisIoTest, SpecialInputsAreFirmwareParametersFrom1748) {
  Open();
  // Channel n goes to parameter 1748 + n, here 1750. The cast has already cut 0x101 down to 1
  // before the export sees it.
  ASSERT_EQ(Mvx_AxSpecialDiSetBit(ax_, 2, static_cast<std::uint8_t>(0x101)), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSpecialDiSetBit(ax_, 5, 1), MVX_SUCCESS);  // not bounded: reaches 1753
  const auto w = Mailbox(simcard::IOCTL_DEV_WRITE_MAILBOX, simcard::FWP_AX_SPECIAL_DI_2);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].index, 1u);
  EXPECT_EQ(w[0].word_count, 1u);
  EXPECT_EQ(w[0].data[0], 1u);
  EXPECT_EQ(Mailbox(simcard::IOCTL_DEV_WRITE_MAILBOX, simcard::FWP_AX_1753).size(), 1u);
  EXPECT_EQ(Mvx_AxSpecialDiSetBit(nullptr, 0, 1), MVX_ERR_INVALID_HANDLE);
}

TEST_F(AxisIoTest, CompareValueIsRoundedAndRangeTested) {
  Open();
  // 1234.5 pulses, which round up to 1235; truncation would give 1234.
  ASSERT_EQ(Mvx_AxSetCmpData(ax_, 1.2345), MVX_SUCCESS);
  // 2147483648.5 pulses, beyond the largest 32-bit value of 2147483647. Neither this nor the NaN
  // may reach the card, hence the single request expected below.
  EXPECT_EQ(Mvx_AxSetCmpData(ax_, 2147483.6485), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxSetCmpData(ax_, std::nan("")), MVX_ERR_INVALID_INPUT_PARAM);
  const auto sent = Sent(simcard::IOCTL_AX_SET_CMP_DATA);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(As<simcard::AxCmpDataRequest>(sent[0]).value, 1235);
  double p = 0;
  ASSERT_EQ(Mvx_AxGetCmpData(ax_, &p), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(p, -1.235);
}

TEST_F(AxisIoTest, CompareTableGoesOutInChunksOf32) {
  Open();
  // A count of zero is answered with the count error even though the pointer is null too.
  EXPECT_EQ(Mvx_AxSetCmpTable(ax_, nullptr, 0), MVX_ERR_INVALID_COMPARE_COUNT);
  std::vector<double> big(100001, 1.0);
  EXPECT_EQ(Mvx_AxSetCmpTable(ax_, big.data(), 100001), MVX_ERR_INVALID_COMPARE_COUNT);
  EXPECT_TRUE(Chunks().empty());

  std::vector<double> table;
  for (int i = 0; i < 33; ++i) table.push_back(i);
  // Point 5 now lies below point 4, yet the direction expected below is still 0: one step back
  // inside a rising table does not turn it.
  table[5] = 1.2345;
  ASSERT_EQ(Mvx_AxSetCmpTable(ax_, table.data(), 33), MVX_SUCCESS);
  auto chunks = Chunks();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].count, 32u);
  EXPECT_EQ(chunks[0].first, 0u);
  EXPECT_EQ(chunks[1].count, 1u);
  EXPECT_EQ(chunks[1].first, 32u);
  EXPECT_EQ(chunks[0].points[5], 1235);
  EXPECT_EQ(chunks[1].points[0], 32000);
  for (const auto& c : chunks) {
    EXPECT_EQ(c.direction, 0);
    EXPECT_EQ(c.device_number, number_);
    EXPECT_EQ(c.axis, 1);
  }

  card_->ClearRequests();
  std::vector<double> falling(40);
  for (int i = 0; i < 40; ++i) falling[i] = 100.0 - i;
  ASSERT_EQ(Mvx_AxSetCmpTable(ax_, falling.data(), 40), MVX_SUCCESS);
  chunks = Chunks();
  ASSERT_EQ(chunks.size(), 2u);
  // The second chunk, with its 8 points, carries the same direction as the first.
  for (const auto& c : chunks) EXPECT_EQ(c.direction, 1);
}

TEST_F(AxisIoTest, CompareTableWithAPointOutsideThePulseRangeSendsNoChunk) {
  Open();
  for (double bad : {2147483.648, -2147483.649, std::nan("")}) {
    std::vector<double> table(70, 1.0);
    // Point 65 belongs to the third chunk. That no chunk goes out shows the whole table is
    // converted before the first one is sent; otherwise the card would be left with 64 points of a
    // refused table. The two numbers are one pulse past either end of the 32-bit range.
    table[65] = bad;
    EXPECT_EQ(Mvx_AxSetCmpTable(ax_, table.data(), 70), MVX_ERR_INVALID_INPUT_PARAM) << bad;
  }
  EXPECT_TRUE(Chunks().empty());
}

TEST_F(AxisIoTest, RefusedChunkStopsTheTable) {
  Open();
  RefuseChunkAt(32, 0x8000500Bu);
  std::vector<double> table(70, 2.0);
  EXPECT_EQ(Mvx_AxSetCmpTable(ax_, table.data(), 70), MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE);
  // 70 points make chunks of 32, 32 and 6; the second is refused, so the third is never sent.
  EXPECT_EQ(Chunks().size(), 2u);
}

TEST_F(AxisIoTest, IndexChangeCarriesTheIndexFromFirmware4101) {
  // 0x1004 is 4100 and 0x1005 is 4101, the versions on either side of the change.
  for (std::uint32_t version : {0x1004u, 0x1005u}) {
    SCOPED_TRACE(version);
    CardSetup setup;
    setup.fw_version = version;
    Open(setup);
    EXPECT_EQ(Mvx_AxChangeCmpIndex(ax_, 100001), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_TRUE(card_->requests().empty());
    ASSERT_EQ(Mvx_AxChangeCmpIndex(ax_, 77), MVX_SUCCESS);
    const auto sent = Sent(simcard::IOCTL_AX_CHANGE_CMP_INDEX);
    ASSERT_EQ(sent.size(), 1u);
    const auto r = As<simcard::AxCmpIndexRequest>(sent[0]);
    EXPECT_EQ(r.device_number, 0u);  // zero instead of the device number
    EXPECT_EQ(r.axis, 1);
    // Older firmware still gets the request, but with a zero where the index would be, and the
    // export reports success all the same.
    EXPECT_EQ(r.index, version >= 0x1005 ? 77u : 0u);
    EXPECT_TRUE(Sent(simcard::IOCTL_AX_READ_PARAMS).empty());  // no refresh
    // Each version needs a card of its own, as the version is set before the device is opened.
    TearDown();
  }
}

TEST_F(AxisIoTest, AutomaticCompareOnFirmwareThatRunsIt) {
  Open();
  // The interval's sign does not count here: with the end above the start, -1.0 goes out as +1000
  // pulses.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 10.0, -1.0), MVX_SUCCESS);
  auto sent = Sent(simcard::IOCTL_AX_SET_CMP_AUTO);
  ASSERT_EQ(sent.size(), 1u);
  auto r = As<simcard::AxCmpAutoRequest>(sent[0]);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.end, 10000);
  EXPECT_EQ(r.interval, 1000);
  EXPECT_EQ(Mailbox(simcard::IOCTL_DEV_READ_MAILBOX, simcard::FWP_DEV_10).size(), 1u);
  // 0.0015 units are 1.5 pulses, cut to 1 and then negated because the end lies below the start.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 10.0, 0.0, 0.0015), MVX_SUCCESS);  // turned downward, truncated
  r = As<simcard::AxCmpAutoRequest>(Sent(simcard::IOCTL_AX_SET_CMP_AUTO)[1]);
  EXPECT_EQ(r.interval, -1);
  const double nan = std::nan("");
  // The first interval is half a pulse and truncates to zero, which could never reach the end; the
  // others leave the 32-bit pulse range or are not numbers.
  struct Bad {
    double s, e, i;
  } bad[] = {{0, 10, 0.0005}, {0, 10, 2147484.0}, {-2147483.649, 0, 1}, {0, 2147483.648, 1}, {0, 10, nan}, {nan, 10, 1},
                {0, -10, 3000000.0}};  // turned downward: -3e9 pulses
  for (const Bad& b : bad) EXPECT_EQ(Mvx_AxSetCmpAuto(ax_, b.s, b.e, b.i), MVX_ERR_INVALID_INPUT_PARAM) << b.i;
  EXPECT_EQ(Sent(simcard::IOCTL_AX_SET_CMP_AUTO).size(), 2u);
  EXPECT_TRUE(Chunks().empty());
}

TEST_F(AxisIoTest, AutomaticCompareOnOlderFirmwareLoadsATable) {
  CardSetup setup;
  setup.fw_word = 0x10030003;
  Open(setup);
  // Eleven points a unit apart reach 10000, and the end at 10500, which is off that grid, is added
  // as a twelfth.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 10.5, 1.0), MVX_SUCCESS);
  EXPECT_EQ(ChunkPoints(), (std::vector<std::int32_t>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
                                                      10000, 10500}));
  EXPECT_TRUE(Sent(simcard::IOCTL_AX_SET_CMP_AUTO).empty());

  card_->ClearRequests();
  // The interval is given as positive and applied downward. The end falls on the grid, so it
  // appears once and not twice.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 10.0, 0.0, 1.0), MVX_SUCCESS);
  EXPECT_EQ(ChunkPoints(),
            (std::vector<std::int32_t>{10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 0}));
  EXPECT_EQ(Chunks()[0].direction, 1);

  card_->ClearRequests();
  // The negative interval that newer firmware's path turns around is refused on this one.
  EXPECT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 10.0, -1.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 200.0, 0.001), MVX_ERR_INVALID_COMPARE_COUNT);  // 200,001 points
  // Over 2^31 pulses apart: counted in 64 bits, never a wrapped negative count.
  EXPECT_EQ(Mvx_AxSetCmpAuto(ax_, -2000000.0, 2000000.0, 1.0), MVX_ERR_INVALID_COMPARE_COUNT);
  EXPECT_TRUE(Chunks().empty());
  // The ends are 4,000,000,000 pulses apart, more than 32 bits with a sign can hold; steps of
  // 100,000,000 give 40 intervals and so 41 points.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, -2000000.0, 2000000.0, 100000.0), MVX_SUCCESS);
  const std::vector<std::int32_t> points = ChunkPoints();
  ASSERT_EQ(points.size(), 41u);
  EXPECT_EQ(points.front(), -2000000000);
  EXPECT_EQ(points.back(), 2000000000);
}

TEST_F(AxisIoTest, AutomaticCompareWhenTheVersionReadFailsTakesTheOlderRoad) {
  Open();
  // Refused only after Open, so that just the version read made by the export itself fails.
  card_->Refuse(0, simcard::FWP_DEV_10, 0x80005002u);
  // The failed read is not reported to the caller; the table goes out and the call succeeds.
  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 1.0, 1.0), MVX_SUCCESS);
  EXPECT_EQ(ChunkPoints(), (std::vector<std::int32_t>{0, 1000}));
}

TEST_F(AxisIoTest, LatchNumberAndBufferStatus) {
  Open();
  double p = 5;
  EXPECT_EQ(Mvx_AxGetLatchData(ax_, 2, &p), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(p, 5);
  EXPECT_TRUE(Sent(simcard::IOCTL_AX_GET_LATCH_DATA).empty());
  FillLatchBuffer({1, 2, 3, 4, 5});
  std::uint32_t count = 0;
  std::int32_t free = 0;
  ASSERT_EQ(Mvx_AxGetLatchBufferStatus(ax_, &count, &free), MVX_SUCCESS);
  EXPECT_EQ(count, 5u);
  // 128 places less the 5 in use.
  EXPECT_EQ(free, 123);
  EXPECT_EQ(Mvx_AxGetLatchBufferStatus(ax_, nullptr, &free), MVX_ERR_INVALID_INPUT_PARAM);
  ASSERT_EQ(Mvx_AxResetLatchBuffer(ax_), MVX_SUCCESS);
  const auto reset = Mailbox(simcard::IOCTL_DEV_WRITE_MAILBOX, simcard::FWP_AX_LATCH_BUF_RESET);
  ASSERT_EQ(reset.size(), 1u);
  // The reset is a write without any data words; the parameter id alone carries the request.
  EXPECT_EQ(reset[0].word_count, 0u);
}

TEST_F(AxisIoTest, LatchBufferIsReadThirtyTwoAtATime) {
  Open();
  std::vector<std::int32_t> latched;
  // Starts at -3, so a negative position has to survive the trip through the mailbox's unsigned
  // words and come out as -0.003.
  for (int i = 0; i < 35; ++i) latched.push_back(1500 * i - 3);
  FillLatchBuffer(latched);
  std::vector<double> out(40, -1.0);
  // Goes in as the room in the caller's array and comes back as the number of values read.
  std::uint32_t count = 40;
  ASSERT_EQ(Mvx_AxReadLatchBuffer(ax_, out.data(), &count), MVX_SUCCESS);
  EXPECT_EQ(count, 35u);
  const auto reads = Mailbox(simcard::IOCTL_DEV_READ_MAILBOX, simcard::FWP_AX_LATCH_BUF_DATA);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].word_count, 32u);
  // The second read asks for the 3 values that are left, not for the 8 places still free in the
  // caller's array.
  EXPECT_EQ(reads[1].word_count, 3u);
  for (int i = 0; i < 35; ++i) EXPECT_DOUBLE_EQ(out[i], (1500 * i - 3) / 1000.0) << i;
  EXPECT_EQ(out[35], -1.0);

  card_->ClearRequests();
  FillLatchBuffer({7, 8});
  // No room is not an error: the call succeeds, and the two waiting values are not read. A null
  // array is still refused, even with a count of zero.
  count = 0;
  EXPECT_EQ(Mvx_AxReadLatchBuffer(ax_, out.data(), &count), MVX_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(Mailbox(simcard::IOCTL_DEV_READ_MAILBOX, simcard::FWP_AX_LATCH_BUF_DATA).empty());
  EXPECT_EQ(Mvx_AxReadLatchBuffer(ax_, nullptr, &count), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(AxisIoTest, ExportsOfAMissingUnitAnswerNotSupportedAndSendNothing) {
  CardSetup setup;
  setup.axis_features = kNoCompareOrLatch;
  Open(setup);
  double d = 0;
  std::uint8_t flag = 0;
  std::uint32_t count = 0;
  std::int32_t free = 0;
  const double table[2] = {1, 2};
  const MvxErrorCode results[] = {
      Mvx_AxGetCmpData(ax_, &d),           Mvx_AxSetCmpData(ax_, 1),
      Mvx_AxSetCmpTable(ax_, table, 2),    Mvx_AxChangeCmpIndex(ax_, 0),
      Mvx_AxSetCmpAuto(ax_, 0, 10, 1),     Mvx_AxGetLatchData(ax_, 0, &d),
      Mvx_AxResetLatch(ax_),               Mvx_AxGetLatchFlag(ax_, &flag),
      Mvx_AxTriggerLatch(ax_),             Mvx_AxGetLatchBufferStatus(ax_, &count, &free),
      Mvx_AxResetLatchBuffer(ax_),         Mvx_AxReadLatchBuffer(ax_, &d, &count),
  };
  for (MvxErrorCode rc : results) EXPECT_EQ(rc, MVX_ERR_FUNCTION_NOT_SUPPORTED);
  // Only the parameter snapshot is tolerated: reading it again may precede the refusal, but no
  // compare or latch request may.
  EXPECT_TRUE(SentBesidesRefresh().empty());
}

TEST_F(AxisIoTest, EveryExportChecksItsHandle) {
  Open();
  int not_an_axis = 0;
  // Null, an address that was never a handle, and a device handle that is open but of the wrong
  // kind; all must give the same answer.
  for (MvxHandle h : {static_cast<MvxHandle>(nullptr), static_cast<MvxHandle>(&not_an_axis), dev_}) {
    double d = 0;
    std::uint8_t b = 0;
    std::uint32_t count = 1;
    std::int32_t free = 0;
    const double table[1] = {1};
    const MvxErrorCode results[] = {
        Mvx_AxDoSetBit(h, 4, 1),        Mvx_AxDoGetBit(h, 4, &b),          Mvx_AxDiSetBit(h, 0, 1),
        Mvx_AxDiGetBit(h, 0, &b),       Mvx_AxSetSvOn(h, 1),               Mvx_AxGetCmpData(h, &d),
        Mvx_AxSetCmpData(h, 1),         Mvx_AxSetCmpTable(h, table, 1),    Mvx_AxChangeCmpIndex(h, 0),
        Mvx_AxSetCmpAuto(h, 0, 10, 1),  Mvx_AxGetLatchData(h, 0, &d),      Mvx_AxResetLatch(h),
        Mvx_AxTriggerLatch(h),          Mvx_AxGetLatchFlag(h, &b),         Mvx_AxGetLatchBufferStatus(h, &count, &free),
        Mvx_AxResetLatchBuffer(h),      Mvx_AxReadLatchBuffer(h, &d, &count),
    };
    for (MvxErrorCode rc : results) EXPECT_EQ(rc, MVX_ERR_INVALID_HANDLE);
  }
  // Stricter than the test above: with a bad handle not even a parameter snapshot may be
  // requested.
  EXPECT_TRUE(card_->requests().empty());
}

}  // namespace
