// The host side of the card's handshakes against a stand-in firmware that
// acknowledges as the real one does, and against a stopped one.
#include "simcard/service/mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard;
using namespace simcard::service;
namespace fw = simcard::fw;

// Takes posted axis and group commands and completes their handshakes the
// way the firmware cycle does, remembering what it took.
class AckingFirmware {
 public:
  // The thread starts in the constructor body, when the members it reads are already initialised.
  // It polls the block without a wake-up signal, so a posted command may wait up to one sweep
  // before it is seen.
  explicit AckingFirmware(fw::SharedBlock& shared) : shared_(shared) {
    thread_ = std::thread([this] { Run(); });
  }
  // Setting the flag before the join lets Run leave its loop; the other way round would block
  // forever. The tests declare the shared block before this object, so the thread has ended when
  // the block is freed.
  ~AckingFirmware() {
    stop_ = true;
    thread_.join();
  }
  int AxisTakes(unsigned a) const { return axis_takes_[a].load(); }
  int GroupTakes(unsigned g) const { return group_takes_[g].load(); }
  // Returns a copy made under the lock Serve writes with. Only the latest record per axis is kept,
  // so after a command that runs twice this is the record of the second run.
  fw::AxisCommandRecord TakenAxisRecord(unsigned a) {
    std::lock_guard<std::mutex> l(mutex_);
    return taken_axis_[a];
  }
  fw::GroupCommandRecord TakenGroupRecord(unsigned g) {
    std::lock_guard<std::mutex> l(mutex_);
    return taken_group_[g];
  }

 private:
  // Takes a posted record (posted -> taken), then completes the pair.
  template <typename Record>
  void Serve(fw::HandshakePair& p, const Record& shared_record, Record& taken, std::atomic<int>& takes) {
    // An odd state means posted and not yet taken. Every other state is left alone, so one post is
    // counted once however often the sweep passes it.
    if ((fw::HandshakeState(p) & 1) == 0) return;
    {
      // The copy is made before the first acknowledgement step, while the host still waits and has
      // no reason to rewrite the record.
      std::lock_guard<std::mutex> l(mutex_);
      taken = fw::SharedSnapshot(shared_record);
    }
    // Flipping bit 0 of the ack word makes the state even, which marks the record as taken.
    // Setting ack equal to host then closes the exchange. The count goes up between the two steps,
    // so a sender that has seen the completion also finds its take counted.
    fw::AtomicStore(p.ack, fw::AtomicLoad(p.ack) ^ 1);
    ++takes;
    fw::AtomicStore(p.ack, fw::AtomicLoad(p.host));
  }

  // One sweep serves 8 axes and 4 groups, then sleeps at least 200 us. The host waits for 10,001
  // polls of at least 100 us, about one second, so a sweep normally falls well inside one wait.
  void Run() {
    while (!stop_) {
      for (unsigned a = 0; a < 8; ++a) {
        Serve(shared_.axis_handshake[a], shared_.axis_command[a], taken_axis_[a], axis_takes_[a]);
      }
      for (unsigned g = 0; g < 4; ++g) {
        Serve(shared_.group_handshake[g], shared_.group_command[g], taken_group_[g], group_takes_[g]);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  fw::SharedBlock& shared_;
  std::atomic<bool> stop_{false};
  // The counters are atomic because the test thread reads them while Run is still sweeping.
  std::atomic<int> axis_takes_[8]{};
  std::atomic<int> group_takes_[4]{};
  // Guards the two arrays of taken records below; Serve writes them on the firmware thread and the
  // Taken... calls copy them on the test's thread.
  std::mutex mutex_;
  fw::AxisCommandRecord taken_axis_[8]{};
  fw::GroupCommandRecord taken_group_[4]{};
  std::thread thread_;
};

// A system-command processor that answers the way the firmware's does:
// records what was posted, answers id + index in the result word and, for a
// GET, fills the asked words with (id << 8) + n, then acknowledges.
struct EchoProcessor {
  // Not owned; the block must outlive the processor and the mailbox that calls it.
  fw::SharedBlock* shared;
  // What was posted, captured before the answer overwrites the data words. That is how a test can
  // still see the words a GET carried in.
  fw::SystemCommandBlock last{};
  // There is no lock here. With several callers, last and the data words stay consistent only if
  // the mailbox lets one system command finish before the next begins.
  void operator()() {
    fw::SystemHandshake& h = shared->system_handshake;
    // Equal host and ack words mean nothing is outstanding, so an extra call changes nothing.
    if (fw::AtomicLoad(h.host) == fw::AtomicLoad(h.ack)) return;
    last = fw::SharedSnapshot(shared->system_command);
    if (last.set_flag != 1) {
      // The second bound keeps the fill inside the 32 data words even if a larger count were
      // posted.
      for (std::uint32_t n = 0; n < last.word_count && n < 32; ++n) {
        // Id and word number both go into the value, so an answer to another request, or a shifted
        // word, is recognisable. With id 5, word 2 holds 5 * 256 + 2 = 1282.
        fw::SetSharedField(shared->system_command.data[n], (std::uint32_t{last.id} << 8) + n);
      }
    }
    // Written before the ack word changes, because the change tells the host that the result and
    // data are ready to read.
    fw::SetSharedField(shared->system_command.result, std::uint32_t{last.id} + last.index);
    fw::AtomicStore(h.ack, fw::AtomicLoad(h.ack) == 0 ? 1u : 0u);
  }
};

// A zeroed block has equal host and ack words in each handshake, so a mailbox starts with nothing
// outstanding. The tests also rely on the zeros to show that a field was not written.
std::unique_ptr<fw::SharedBlock> NewBlock() {
  auto b = std::make_unique<fw::SharedBlock>();
  std::memset(b.get(), 0, sizeof(fw::SharedBlock));
  return b;
}

// The nonzero values differ from one another, so a field copied to the wrong place shows up. Both
// S-curve values are 0, which selects the trapezoidal pair 1100 and 1200; a test that wants the
// other pair sets them itself.
AxisCommandParams SampleParams() {
  AxisCommandParams p;
  p.direction = 0xFF;
  p.bit_value = 1;
  p.home_mode = 0x1207;
  p.trap_acc = 1100;
  p.trap_dec = 1200;
  p.s_acc = 0;
  p.s_dec = 0;
  p.start_vel = 100;
  p.drive_vel = 5000;
  p.distance = -777;
  p.decel_distance = 333;
  return p;
}

// With no thread serving the block, the first command is written and posted and then times out
// after 10,001 * 100 us = 1.0001 s or more. It is not withdrawn, which is what makes the second
// one fail.
TEST(MailboxStopped, AxisCommandAnswersNoAckAndTheNextWritesNothing) {
  auto shared = NewBlock();
  FirmwareMailbox mb(*shared, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(mb.SendAxisCommand(2, SampleParams(), 1), kMailboxNoAck);
  const auto waited = std::chrono::steady_clock::now() - t0;
  // 10,001 polls of at least 100 us each.
  EXPECT_GE(waited, std::chrono::microseconds(10001 * 100));
  EXPECT_EQ(fw::HandshakeState(shared->axis_handshake[2]), 3u);  // stays posted
  EXPECT_EQ(shared->axis_command[2].type, 1);

  // The previous command is still outstanding: refused at the first wait,
  // with nothing written.
  const fw::AxisCommandRecord before = fw::SharedSnapshot(shared->axis_command[2]);
  AxisCommandParams other = SampleParams();
  // The changed distance and the different type, 4 instead of 1, would both show in the comparison
  // below if the refused command had touched the record.
  other.distance = 99;
  EXPECT_EQ(mb.SendAxisCommand(2, other, 4), kMailboxNoAck);
  EXPECT_EQ(std::memcmp(&before, &shared->axis_command[2], sizeof(before)), 0);
  EXPECT_EQ(fw::HandshakeState(shared->axis_handshake[2]), 3u);
}

// Group and system commands use handshakes of their own but share the rule of the axis commands:
// an unanswered command stays posted and blocks the next on that handshake.
TEST(MailboxStopped, GroupAndSystemCommandsAnswerNoAck) {
  auto shared = NewBlock();
  FirmwareMailbox mb(*shared, [] {});  // a processor that never answers
  fw::GroupCommandRecord tmpl{};
  tmpl.code = 103;  // GPCMD_STOP_DEC
  EXPECT_EQ(mb.SendGroupCommand(&tmpl, 1, 0, GroupSpeedParams{}), kMailboxNoAck);
  EXPECT_EQ(fw::HandshakeState(shared->group_handshake[1]), 3u);

  std::uint32_t v = 7;
  EXPECT_EQ(mb.SendSystemCommand(FWP_AX_VEL_LOW, 0, 0, &v, 4), kMailboxNoAck);
  // Still posted: the next system command fails at its first wait.
  std::uint32_t out[2] = {0xAAAA, 0xBBBB};
  // The two marker values must survive, which shows that a failed read leaves the caller's buffer
  // as it was.
  EXPECT_EQ(mb.ReadSystemParameter(FWP_AX_VEL_LOW, 0, 0, 2, out), kMailboxNoAck);
  EXPECT_EQ(out[0], 0xAAAAu);
  EXPECT_EQ(out[1], 0xBBBBu);
}

// One row of the table: true means the field must come from the parameters, false that the staging
// marker must remain. The speed flag covers velocities, acceleration, profile type and direction;
// change_pos stands for direction alone.
struct AxisFieldCase {
  std::uint8_t type;
  bool distance, decel, speed, home, bit, change_pos;
};

TEST(MailboxAxis, EachTypeWritesItsFields) {
  // Fields a type does not write keep the staging record's previous value.
  const AxisFieldCase cases[] = {
      {1, true, true, true, false, false, false},   {37, true, true, true, false, false, false},
      {9, true, true, true, true, false, false},    {36, false, true, true, false, false, false},
      {3, false, false, true, false, false, false}, {85, false, false, true, false, false, false},
      {17, true, false, false, false, false, true}, {50, true, false, false, false, false, false},
      {19, false, false, false, false, true, false}, {4, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // A new block, firmware and mailbox for each row keep the rows apart: no field is left over
    // from the previous type, and the take count must be exactly 1.
    auto shared = NewBlock();
    AckingFirmware fwsim(*shared);
    FirmwareMailbox mb(*shared, nullptr);
    // Fill the staging record with a marker first.
    std::memset(&mb.StagingAxisRecord(3), 0x5A, sizeof(fw::AxisCommandRecord));
    ASSERT_EQ(mb.SendAxisCommand(3, SampleParams(), c.type), kMailboxOk) << int(c.type);
    const fw::AxisCommandRecord r = fwsim.TakenAxisRecord(3);
    // Four marker bytes of 0x5A read as one 32-bit field; the one-byte fields below are compared
    // with 0x5A itself.
    const std::int32_t marker = 0x5A5A5A5A;
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.value, c.distance ? -777 : marker) << int(c.type);
    EXPECT_EQ(r.speed.decel_distance, c.decel ? 333 : marker) << int(c.type);
    EXPECT_EQ(r.speed.start_velocity, c.speed ? 100 : marker) << int(c.type);
    EXPECT_EQ(r.speed.driving_velocity, c.speed ? 5000 : marker) << int(c.type);
    EXPECT_EQ(r.speed.acceleration, c.speed ? 1100 : marker) << int(c.type);
    // Both S-curve values of the sample are 0, so a type that writes the speed block gives profile
    // type 0.
    EXPECT_EQ(r.speed.profile_type, c.speed ? 0 : 0x5A) << int(c.type);
    // Type 17 is the row that needs the second condition: it writes the direction but leaves
    // velocities and rates at the marker.
    EXPECT_EQ(r.speed.direction, (c.speed || c.change_pos) ? 0xFF : 0x5A) << int(c.type);
    // One byte with two uses. The homing type takes the low byte of the mode, 0x1207 giving 0x07,
    // and the bit type takes bit_value, which is 1.
    EXPECT_EQ(r.sub_argument, c.home ? 0x07 : c.bit ? 1 : 0x5A) << int(c.type);
    EXPECT_EQ(fwsim.AxisTakes(3), 1);
  }
}

// One command type after another runs on the same axis, so each check also shows that the values
// of the type before were replaced.
TEST(MailboxAxis, SCurvePairChosenWhenEitherValueIsSet) {
  auto shared = NewBlock();
  AckingFirmware fwsim(*shared);
  FirmwareMailbox mb(*shared, nullptr);
  AxisCommandParams p = SampleParams();
  p.s_acc = 0;
  p.s_dec = 4400;
  ASSERT_EQ(mb.SendAxisCommand(0, p, 85), kMailboxOk);  // jog
  fw::AxisCommandRecord r = fwsim.TakenAxisRecord(0);
  EXPECT_EQ(r.speed.profile_type, 1);
  // The pair is taken as a whole: s_dec = 4400 selects it, and s_acc = 0 goes along with it
  // instead of being filled in from trap_acc = 1100.
  EXPECT_EQ(r.speed.acceleration, 0);
  EXPECT_EQ(r.speed.deceleration, 4400);

  // A move (here a velocity move) takes its S-curve with its rates, and the
  // profile type that says so: the card derives its jerks.
  ASSERT_EQ(mb.SendAxisCommand(0, p, 3), kMailboxOk);
  r = fwsim.TakenAxisRecord(0);
  EXPECT_EQ(r.speed.profile_type, fw::kProfileSCurveRates);
  EXPECT_EQ(r.speed.acceleration, 1100);
  EXPECT_EQ(r.speed.deceleration, 1200);

  // The velocity changes take the profile type from the S-curve deceleration
  // and clear what follows the driving velocity.
  ASSERT_EQ(mb.SendAxisCommand(0, p, 18), kMailboxOk);
  r = fwsim.TakenAxisRecord(0);
  EXPECT_EQ(r.speed.driving_velocity, 5000);
  EXPECT_EQ(r.speed.profile_type, 1);
  EXPECT_EQ(r.speed.acceleration, 0);
  EXPECT_EQ(r.speed.deceleration, 0);
  EXPECT_EQ(r.speed.decel_distance, 0);
  // Type 27 differs from 18 in that it carries the trapezoidal rates. Both clear the deceleration
  // distance, although the parameters hold 333.
  ASSERT_EQ(mb.SendAxisCommand(0, p, 27), kMailboxOk);
  r = fwsim.TakenAxisRecord(0);
  EXPECT_EQ(r.speed.acceleration, 1100);
  EXPECT_EQ(r.speed.deceleration, 1200);
  EXPECT_EQ(r.speed.decel_distance, 0);
}

// Types 25 and 26 each go through the whole handshake twice per call, so the take count goes 0, 2,
// 4. It then stays at 4, because an unknown type is refused before it is posted.
TEST(MailboxAxis, SetPositionRunsTwiceAndUnknownTypesAreRefused) {
  auto shared = NewBlock();
  AckingFirmware fwsim(*shared);
  FirmwareMailbox mb(*shared, nullptr);
  ASSERT_EQ(mb.SendAxisCommand(1, SampleParams(), 25), kMailboxOk);
  EXPECT_EQ(fwsim.AxisTakes(1), 2);
  ASSERT_EQ(mb.SendAxisCommand(1, SampleParams(), 26), kMailboxOk);
  EXPECT_EQ(fwsim.AxisTakes(1), 4);

  EXPECT_EQ(mb.SendAxisCommand(1, SampleParams(), 65), kMailboxBadAxisCommand);
  EXPECT_EQ(fwsim.AxisTakes(1), 4);
  // Axes run from 0 to 7. An index past the end gets the size error even though type 1 is valid.
  EXPECT_EQ(mb.SendAxisCommand(8, SampleParams(), 1), kMailboxBadSize);
}

// Adding an axis puts the speed values into the mailbox's staging record for the master axis and
// leaves the shared record alone. Driving velocity 20 is therefore found in staging while the
// shared block still reads 0.
TEST(MailboxGroup, AddAxisToAnEmptyGroupStagesButDoesNotPostTheMaster) {
  auto shared = NewBlock();
  AckingFirmware fwsim(*shared);
  FirmwareMailbox mb(*shared, nullptr);
  fw::GroupCommandRecord tmpl{};
  tmpl.code = 108;  // GPCMD_ADD_AXIS
  tmpl.axis_index = 2;
  GroupSpeedParams s;
  s.start_vel = 10;
  s.drive_vel = 20;
  s.trap_acc = 30;
  s.trap_dec = 40;
  s.decel_distance = 50;
  ASSERT_EQ(mb.SendGroupCommand(&tmpl, 0, 0, s), kMailboxOk);
  EXPECT_EQ(fwsim.TakenGroupRecord(0).code, 108);
  EXPECT_EQ(fwsim.TakenGroupRecord(0).axis_index, 2);
  EXPECT_EQ(mb.StagingAxisRecord(0).speed.driving_velocity, 20);
  EXPECT_EQ(mb.StagingAxisRecord(0).speed.direction, 1);
  EXPECT_EQ(shared->axis_command[0].speed.driving_velocity, 0);
  EXPECT_EQ(fwsim.AxisTakes(0), 0);
}

TEST(MailboxGroup, LinePostsTheMasterSpeedBlock) {
  auto shared = NewBlock();
  AckingFirmware fwsim(*shared);
  FirmwareMailbox mb(*shared, nullptr);
  fw::GroupCommandRecord tmpl;
  // Filling the template with 0x11 separates the fields a line copies, which arrive as 0x11111111,
  // from those it does not, which arrive as 0.
  std::memset(&tmpl, 0x11, sizeof(tmpl));
  tmpl.code = 97;  // GPCMD_MOVE_LINE
  tmpl.axis_count = 2;
  GroupSpeedParams s;
  s.start_vel = 10;
  s.drive_vel = 20;
  s.s_acc = 60;
  s.s_dec = 0;
  s.trap_acc = 30;
  // Group 1 with axis 5 as master: the speed block must appear in the shared record of axis 5 and
  // the command in that of group 1.
  ASSERT_EQ(mb.SendGroupCommand(&tmpl, 1, 5, s), kMailboxOk);
  EXPECT_EQ(shared->axis_command[5].speed.driving_velocity, 20);
  EXPECT_EQ(shared->axis_command[5].speed.acceleration, 60);  // signed > 0 picks the S pair
  EXPECT_EQ(shared->axis_command[5].speed.profile_type, 1);
  const fw::GroupCommandRecord r = fwsim.TakenGroupRecord(1);
  EXPECT_EQ(r.axis_count, 2);
  EXPECT_EQ(r.end[0], 0x11111111);
  EXPECT_EQ(r.path_length, 0x11111111u);
  EXPECT_EQ(r.value, 0u);        // not copied for a line
  EXPECT_EQ(r.arc_direction, 0);
  EXPECT_EQ(fwsim.AxisTakes(5), 0);  // the axis handshake is not touched
}

// The master's speed block is written before the segment kind is looked up. A refused segment
// therefore leaves 1234 in the shared axis record, while the group handshake is not posted.
TEST(MailboxGroup, PathSegmentKindsOutsideTheTableAreRefusedAfterTheMasterBlock) {
  auto shared = NewBlock();
  AckingFirmware fwsim(*shared);
  FirmwareMailbox mb(*shared, nullptr);
  fw::GroupCommandRecord tmpl{};
  tmpl.code = 115;  // GPCMD_ADD_PATH
  GroupSpeedParams s;
  s.drive_vel = 1234;
  for (std::uint8_t kind : {130, 131, 0, 200}) {
    tmpl.segment_kind = kind;
    EXPECT_EQ(mb.SendGroupCommand(&tmpl, 0, 1, s), kMailboxBadPathSegment) << int(kind);
  }
  EXPECT_EQ(shared->axis_command[1].speed.driving_velocity, 1234);
  EXPECT_EQ(fwsim.GroupTakes(0), 0);

  tmpl.segment_kind = 99;  // an arc segment
  tmpl.arc_direction = 1;
  tmpl.sub_mode = 2;
  tmpl.centre[0] = 4321;
  ASSERT_EQ(mb.SendGroupCommand(&tmpl, 0, 1, s), kMailboxOk);
  const fw::GroupCommandRecord r = fwsim.TakenGroupRecord(0);
  EXPECT_EQ(r.segment_kind, 99);
  EXPECT_EQ(r.sub_mode, 2);
  EXPECT_EQ(r.arc_direction, 1);
  EXPECT_EQ(r.centre[0], 4321);

  fw::GroupCommandRecord bad{};
  bad.code = 7;
  // An unknown code and a null template are answered with the same error.
  EXPECT_EQ(mb.SendGroupCommand(&bad, 0, 1, s), kMailboxBadGroupCommand);
  EXPECT_EQ(mb.SendGroupCommand(nullptr, 0, 1, s), kMailboxBadGroupCommand);
}

TEST(MailboxSystem, WordCountsAndTheSizeBound) {
  auto shared = NewBlock();
  EchoProcessor proc{shared.get()};
  FirmwareMailbox mb(*shared, [&] { proc(); });
  const std::uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes fill one and a half words, so the count is rounded up to 2. The reply is the
  // processor's result word, here the id plus index 3.
  EXPECT_EQ(mb.SendSystemCommand(FWP_AX_VEL_LOW, 3, 9, six, 6), FWP_AX_VEL_LOW + 3u);
  EXPECT_EQ(proc.last.word_count, 2u);
  EXPECT_EQ(proc.last.set_flag, 1);
  EXPECT_EQ(proc.last.sub_index, 9u);
  // The last two bytes land in the low half of the second word, low byte first: 5 + 6 * 256 =
  // 0x0605, with zeros above.
  EXPECT_EQ(proc.last.data[1], 0x0605u);
  EXPECT_EQ(mb.SendSystemCommand(FWP_DEV_774, 0, 0, six, 6), FWP_DEV_774 + 0u);
  // The same six bytes count as 3 for this id, one per two bytes, so the word count depends on the
  // id as well as on the size.
  EXPECT_EQ(proc.last.word_count, 3u);

  // More than the data area holds: refused, nothing written or posted.
  const fw::SystemCommandBlock before = fw::SharedSnapshot(shared->system_command);
  const std::uint32_t host_before = shared->system_handshake.host;
  std::uint8_t big[132] = {};
  // 129 bytes would need a 33rd word, one more than the data area has. The buffer is 132 bytes
  // long, so the size passed stays inside it.
  EXPECT_EQ(mb.SendSystemCommand(FWP_CAM_POINT, 0, 0, big, 129), kMailboxBadSize);
  std::uint32_t out[33] = {};
  EXPECT_EQ(mb.ReadSystemParameter(FWP_MDAQ_DATA, 0, 0, 33, out), kMailboxBadSize);
  EXPECT_EQ(std::memcmp(&before, &shared->system_command, sizeof(before)), 0);
  EXPECT_EQ(shared->system_handshake.host, host_before);
  EXPECT_EQ(out[0], 0u);

  // 128 bytes and 32 words are the limits that pass.
  EXPECT_EQ(mb.SendSystemCommand(FWP_CAM_POINT, 1, 0, big, 128), FWP_CAM_POINT + 1u);
  EXPECT_EQ(mb.ReadSystemParameter(FWP_MDAQ_DATA, 2, 0, 32, out), FWP_MDAQ_DATA + 2u);
  EXPECT_EQ(out[31], (std::uint32_t{FWP_MDAQ_DATA} << 8) + 31);
}

TEST(MailboxSystem, EepromReadSendsTheKeyWords) {
  auto shared = NewBlock();
  EchoProcessor proc{shared.get()};
  FirmwareMailbox mb(*shared, [&] { proc(); });
  std::uint32_t v[4] = {11, 22, 33, 44};
  ASSERT_EQ(mb.SendSystemCommand(FWP_EEPROM_WRITE, 1, 0, v, 16), FWP_EEPROM_WRITE + 1u);
  // A GET keeps the data words of the previous command...
  std::uint32_t out[2] = {0, 0};
  // Zero words are asked for, so the processor fills nothing and the 33 from the write is still in
  // the block for the next command.
  mb.ReadSystemParameter(FWP_DEV_FW_VERSION, 0, 0, 0, out);
  EXPECT_EQ(proc.last.data[2], 33u);
  EXPECT_EQ(proc.last.set_flag, 0);
  // ...except the EEPROM read, whose first two are the caller's keys.
  std::uint32_t keys[2] = {0xAB, 0xCD};
  // The buffer goes both ways: it holds the keys on entry and receives the answer. The checks
  // below read proc.last, which was captured before the answer replaced the keys in the block.
  mb.ReadSystemParameter(FWP_EEPROM_READ, 1, 0, 2, keys);
  EXPECT_EQ(proc.last.data[0], 0xABu);
  EXPECT_EQ(proc.last.data[1], 0xCDu);
  EXPECT_EQ(proc.last.data[2], 33u);
}

// Every thread asks for its own id and index, so a reply meant for another thread fails the
// comparison. Thread 2, for example, expects a result of FWP_AX_VEL_LOW + 4.
TEST(MailboxSystem, ConcurrentReadersSeeTheirOwnAnswers) {
  auto shared = NewBlock();
  EchoProcessor proc{shared.get()};
  FirmwareMailbox mb(*shared, [&] { proc(); });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::uint16_t id = static_cast<std::uint16_t>(FWP_AX_VEL_LOW + t);
      for (int i = 0; i < 200; ++i) {
        std::uint32_t out[3] = {};
        const std::uint32_t r = mb.ReadSystemParameter(id, static_cast<std::uint8_t>(t), 0, 3, out);
        if (r != id + static_cast<std::uint32_t>(t) || out[2] != (std::uint32_t{id} << 8) + 2) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- Against the card's own firmware ----

struct Card {
  // The type goes into the top byte of the card number, so 0xA7 becomes 0xA7000000. The mailbox
  // callback captures this, so a Card must stay where it was built.
  explicit Card(std::uint8_t type)
      : shared(NewBlock()), fw(std::make_unique<fw::Firmware>(*shared, std::uint32_t{type} << 24)),
        mailbox(*shared, [this] { fw->ProcessSystemCommand(); }) {
    fw->Start();
  }
  // Four cycles run on the calling thread. Call it before a Ticker exists, so that two threads do
  // not run the cycle at once.
  void StartUp() {
    for (int i = 0; i < 4; ++i) fw->Tick();
  }
  // The order of these three members matters: the firmware and the mailbox refer to the block, and
  // members are destroyed in reverse, so the block goes last.
  std::unique_ptr<fw::SharedBlock> shared;
  std::unique_ptr<fw::Firmware> fw;
  FirmwareMailbox mailbox;
};

// The firmware's cycle about once a millisecond, from a thread of its own,
// until the object goes.
class Ticker {
 public:
  explicit Ticker(fw::Firmware& firmware) : thread_([this, &firmware] {
    while (!stop_) {
      firmware.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  ~Ticker() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Must stay declared before thread_, which starts in the initialiser list and reads this flag at
  // once.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MailboxWithFirmware, ParametersRoundTripThroughTheProcessor) {
  Card card(0xA7);
  card.StartUp();
  std::uint32_t v = 4321;
  EXPECT_EQ(card.mailbox.SendSystemCommand(FWP_AX_VEL_HIGH, 2, 0, &v, 4), MVX_SUCCESS);
  std::uint32_t out[1] = {};
  EXPECT_EQ(card.mailbox.ReadSystemParameter(FWP_AX_VEL_HIGH, 2, 0, 1, out), MVX_SUCCESS);
  EXPECT_EQ(out[0], 4321u);
  // The firmware's own refusal comes back as the reply, as does the different code for index 9 on
  // a card with eight axes.
  v = 0xFFFFFFF0u;
  EXPECT_EQ(card.mailbox.SendSystemCommand(FWP_AX_VEL_HIGH, 2, 0, &v, 4), MVX_ERR_AX_INVALID_HIGH_VEL_PARAM);
  EXPECT_EQ(card.mailbox.ReadSystemParameter(FWP_AX_VEL_HIGH, 9, 0, 1, out), MVX_ERR_AX_INVALID_PHYSICAL_AXIS);

  // The first two words are the record's keys and the last two its contents. Reading with keys 5
  // and 6 replaces them in the buffer with 70 and 80.
  std::uint32_t rec[4] = {5, 6, 70, 80};
  EXPECT_EQ(card.mailbox.SendSystemCommand(FWP_EEPROM_WRITE, 3, 0, rec, 16), MVX_SUCCESS);
  std::uint32_t keys[2] = {5, 6};
  EXPECT_EQ(card.mailbox.ReadSystemParameter(FWP_EEPROM_READ, 3, 0, 2, keys), MVX_SUCCESS);
  EXPECT_EQ(keys[0], 70u);
  EXPECT_EQ(keys[1], 80u);
}

TEST(MailboxWithFirmware, StoppedCycleAnswersTheBoundedWaitError) {
  Card card(0xA7);
  card.StartUp();  // running, but nothing ticks from here on
  AxisCommandParams p = SampleParams();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(card.mailbox.SendAxisCommand(0, p, 12), kMailboxNoAck);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(10001 * 100));
  fw::GroupCommandRecord tmpl{};
  tmpl.code = 110;  // GPCMD_RESET_ERROR
  EXPECT_EQ(card.mailbox.SendGroupCommand(&tmpl, 0, 0, GroupSpeedParams{}), kMailboxNoAck);
  // System commands do not wait for the cycle.
  std::uint32_t out[1] = {};
  EXPECT_EQ(card.mailbox.ReadSystemParameter(FWP_DEV_FW_VERSION, 0, 0, 1, out), MVX_SUCCESS);
  EXPECT_EQ(out[0], 4101u);
}

TEST(MailboxWithFirmware, RunningCycleAcknowledgesInTheNextTick) {
  Card card(0xA7);
  card.StartUp();
  // Declared after the card, so it is destroyed first and its thread has ended before the firmware
  // goes.
  const Ticker ticker(*card.fw);
  const AxisCommandParams p = SampleParams();
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, 12), kMailboxOk);
  // Type 25 takes two handshakes, so the running cycle has to acknowledge twice before this
  // returns.
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, 25), kMailboxOk);
}

// The reply of an axis or group command is the card's verdict on it, which
// comes with the acknowledgement; the acknowledgement alone is answered
// only when asked for.
TEST(MailboxWithFirmware, TheReplyIsTheCardsVerdict) {
  Card card(0xA7);
  card.StartUp();
  const Ticker ticker(*card.fw);
  const AxisCommandParams p = SampleParams();
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, fw::AXCMD_OPEN), kMailboxOk);
  // A phase shift of an axis that follows nothing, a type the card has not.
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, fw::AXCMD_PHASE), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, 2), MVX_ERR_AX_INVALID_COMMAND);
  // The same refused type answers OK when only the acknowledgement is asked for; the refusal can
  // still be read from the axis's last error.
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, 2, CommandReply::kAcknowledgement), kMailboxOk);
  EXPECT_EQ(fw::SharedField(card.shared->last_error.axis[1]), MVX_ERR_AX_INVALID_COMMAND);
  EXPECT_EQ(card.mailbox.SendAxisCommand(1, p, fw::AXCMD_SET_CMD_POSITION), kMailboxOk);
  fw::GroupCommandRecord tmpl{};
  tmpl.code = 98;  // GPCMD_RESERVED_98: posted, and refused by the card
  EXPECT_EQ(card.mailbox.SendGroupCommand(&tmpl, 0, 0, GroupSpeedParams{}), MVX_ERR_GP_INVALID_COMMAND);
  EXPECT_EQ(card.mailbox.SendGroupCommand(&tmpl, 0, 0, GroupSpeedParams{}, CommandReply::kAcknowledgement),
            kMailboxOk);
  tmpl.code = 113;  // GPCMD_RESET_PATH
  EXPECT_EQ(card.mailbox.SendGroupCommand(&tmpl, 0, 0, GroupSpeedParams{}), kMailboxOk);
}

}  // namespace
