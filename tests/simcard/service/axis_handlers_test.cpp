// The card service's axis handlers on a real device context with its
// firmware: the parameter cache and snapshot, the property table, status
// reads, and the command record every motion code posts.
#include "mvx/states.h"
#include "simcard/service/axis_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/service/context_card.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

// Builds a request with the axis number at offset 4, where every axis code here expects it. The
// other bytes stay at the message's default fill, so a test sets only the words it cares about.
Message AxisRequest(std::size_t size, std::uint16_t axis) {
  Message m(size);
  m.Put<std::uint16_t>(4, axis);
  return m;
}

// A card whose firmware runs on a thread of its own, as the timer runs it,
// unless a test wants it stopped. Every system command the service runs is
// recorded (its id), and a test may make the firmware refuse them.
class Card : public ctxcard::ContextCard {
 public:
  // The hook handed to the base class stands in for the firmware's own handling of system
  // commands. Axis commands do not pass through it, so they are neither recorded nor refused here.
  explicit Card(std::uint32_t number = 0xA7000000, bool ticking = true)
      : ContextCard(number, [this](DeviceContext& dev) { RunSystem(dev); }, ticking) {}

  // The flag is atomic because the test sets it while the hook may read it on another thread. It
  // stays set until it is cleared, so a test that turns refusal on keeps it for every later
  // request.
  void RefuseSystemCommands(bool refuse) { refuse_system_ = refuse; }
  const std::vector<std::uint16_t>& SystemIds() const { return system_ids_; }
  void ClearSystemIds() { system_ids_.clear(); }

  // Opens an axis for this connection; the open's status.
  std::uint32_t Open(std::uint16_t axis) {
    // The open's status sits at offset 24 of its 32-byte request, not in the last word as in most
    // of the other codes.
    Message m = AxisRequest(32, axis);
    Send(IOCTL_AX_OPEN, m);
    return m.Get<std::uint32_t>(24);
  }
  // Copies the axis's command record out of the shared block. The record stays there after the
  // firmware has taken the command, so it can be read once Send returns. It shows the latest post,
  // and a request that posts nothing leaves the earlier record in view.
  fw::AxisCommandRecord Posted(unsigned axis) { return fw::SharedSnapshot(dev().shared_block->axis_command[axis]); }
  // The host side of the axis handshake, which moves when a command is posted. An equal value
  // before and after a request therefore proves that nothing was posted, even where the record
  // alone would look the same.
  std::uint32_t HostWord(unsigned axis) { return fw::AtomicLoad(dev().shared_block->axis_handshake[axis].host); }

 private:
  // Runs in place of the firmware's system command step. The id is recorded before the refusal is
  // decided, so SystemIds() lists refused commands as well as served ones.
  void RunSystem(DeviceContext& dev) {
    fw::SharedBlock* shared = dev.shared_block.get();
    system_ids_.push_back(shared->system_command.id);
    if (refuse_system_) {
      // Answered at once with a refusal, as the firmware answers an id it
      // does not serve.
      shared->system_command.result = MVX_ERR_DEV_INVALID_PARAM;
      // Setting the acknowledge word equal to the host word marks the command as answered. The
      // result has to be in the block first, because the waiting side may read it as soon as the
      // two words match.
      fw::AtomicStore(shared->system_handshake.ack, fw::AtomicLoad(shared->system_handshake.host));
      return;
    }
    // Without a refusal the real firmware serves the command, so its parameter store and its own
    // checks take part in the test.
    dev.firmware->ProcessSystemCommand();
  }

  std::atomic<bool> refuse_system_{false};
  std::vector<std::uint16_t> system_ids_;
};

// Uses a hand-built request instead of Card::Open() so that the 64-bit word at offset 16 of the
// reply can be checked too.
TEST(AxisOpen, FirstOpenPostsTheOpenAndCachesTheFirmwareParameters) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message open = AxisRequest(32, 2);
  card.Send(IOCTL_AX_OPEN, open);
  EXPECT_EQ(open.Get<std::uint32_t>(24), 0u);
  EXPECT_NE(open.Get<std::uint64_t>(16), 0u);
  EXPECT_EQ(card.Posted(2).type, fw::AXCMD_OPEN);
  // Two counts are kept: one on the device's axis and one for this connection. With a single
  // connection they move together, here from 1 to 2 on the second open.
  EXPECT_EQ(card.dev().axes[2].open_count, 1);
  EXPECT_EQ(card.ap().open_counts[2], 1u);
  // The 26 parameters in their order.
  ASSERT_EQ(card.SystemIds().size(), AxisParamSources().size());
  // The recorded ids are compared one by one with the service's own source table, so adding or
  // reordering a parameter there does not need a second list here.
  for (std::size_t i = 0; i < AxisParamSources().size(); ++i)
    EXPECT_EQ(card.SystemIds()[i], AxisParamSources()[i].id) << i;

  // A second open counts without a command and without reading again.
  const std::uint32_t host = card.HostWord(2);
  // Drops the ids of the first open, so that an empty list after the second one shows the cache
  // was not read again.
  card.ClearSystemIds();
  EXPECT_EQ(card.Open(2), 0u);
  EXPECT_EQ(card.HostWord(2), host);
  EXPECT_TRUE(card.SystemIds().empty());
  EXPECT_EQ(card.dev().axes[2].open_count, 2);
  EXPECT_EQ(card.ap().open_counts[2], 2u);

  // Axes are numbered from 0, so 4 is the first number past the end.
  Message bad = AxisRequest(32, 4);  // a four-axis card
  card.Send(IOCTL_AX_OPEN, bad);
  EXPECT_EQ(bad.Get<std::uint32_t>(24), MVX_ERR_INVALID_PHYSICAL_AXIS);
}

TEST(AxisOpen, SnapshotCarriesTheCacheAndReadsThatFailKeepTheirDefaults) {
  Card card;
  ASSERT_TRUE(card.ok());
  // Has to come before the open, because the first open is what fills the cache. Refusing later
  // would leave the firmware's values in place.
  card.RefuseSystemCommands(true);
  ASSERT_EQ(card.Open(1), 0u);  // the open itself was acknowledged
  Message snap = AxisRequest(108, 1);
  card.Send(IOCTL_AX_READ_PARAMS, snap);
  EXPECT_EQ(snap.Get<std::uint32_t>(104), 0u);
  // The 24 default words of the snapshot in order, from offset 8 to offset 100. The status follows
  // directly at 8 + 4 * 24 = 104, which is why the request is 108 bytes long.
  const std::uint32_t expect[] = {1, 1, 5000000, 50000000, 50000000, 2000, 8000, 10000, 10000, 0, 50,
                                  2000, 8000, 10000, 10000, 0, 50, 10000, 2000, 8000, 10000, 10000, 0, 50};
  for (std::size_t i = 0; i < std::size(expect); ++i)
    EXPECT_EQ(snap.Get<std::uint32_t>(8 + 4 * i), expect[i]) << "offset " << 8 + 4 * i;
  // These two are looked up in the cache itself instead of in the reply.
  EXPECT_EQ(card.dev().axes[1].params.max_jerk, 1);
  EXPECT_EQ(card.dev().axes[1].params.kill_dec, 10000);
}

TEST(AxisOpen, FirmwareValuesReachTheSnapshot) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint32_t ppu = 1000;
  // The value goes straight to the firmware through the mailbox, ahead of the open. Afterwards the
  // cache would already hold the old value, and the snapshot is answered from the cache.
  ASSERT_EQ(card.dev().mailbox->SendSystemCommand(FWP_AX_PLS_PER_UNIT, 0, 0, &ppu, 4), 0u);
  ASSERT_EQ(card.Open(0), 0u);
  Message snap = AxisRequest(108, 0);
  card.Send(IOCTL_AX_READ_PARAMS, snap);
  // The default for this word is 1, as the previous test shows, so 1000 can only have come from
  // the firmware. The next word still reads 1, which shows that the neighbouring parameter was not
  // disturbed.
  EXPECT_EQ(snap.Get<std::uint32_t>(8), 1000u);
  EXPECT_EQ(snap.Get<std::uint32_t>(12), 1u);
}

TEST(AxisClose, OnlyTheLastCloseOfTheConnectionsPostsItAndLeavesTheGroup) {
  Card card;
  ASSERT_TRUE(card.ok());
  // The group is filled in by hand, with the axis to be closed in the middle. That makes the
  // removal visible: members 1, 2, 3 have to become 1, 3, with the order kept and the gap closed.
  GroupContext& g = card.dev().groups[0];
  g.member_count = 3;
  g.members[0].axis = 1;
  g.members[1].axis = 2;
  g.members[2].axis = 3;
  ASSERT_EQ(card.Open(2), 0u);
  // Opened twice, so the first close only takes the count from 2 to 1 and the second one reaches
  // 0.
  ASSERT_EQ(card.Open(2), 0u);

  // The same message is sent three times. Only its status at offset 8 is a reply, so the axis
  // number at offset 4 stays valid for the next send.
  Message close = AxisRequest(12, 2);
  card.Send(IOCTL_AX_CLOSE, close);
  EXPECT_EQ(close.Get<std::uint32_t>(8), 0u);
  EXPECT_EQ(card.Posted(2).type, fw::AXCMD_OPEN);  // nothing posted yet
  EXPECT_EQ(card.dev().axes[2].open_count, 1);

  card.Send(IOCTL_AX_CLOSE, close);
  // The close is posted only when the count reaches 0, and the same request takes the axis out of
  // its group.
  EXPECT_EQ(card.Posted(2).type, fw::AXCMD_CLOSE);
  EXPECT_EQ(card.dev().axes[2].open_count, 0);
  EXPECT_EQ(card.ap().open_counts[2], 0u);
  ASSERT_EQ(g.member_count, 2);
  EXPECT_EQ(g.members[0].axis, 1);
  EXPECT_EQ(g.members[1].axis, 3);

  // A connection that holds no open of the axis changes nothing.
  const std::uint32_t host = card.HostWord(2);
  card.Send(IOCTL_AX_CLOSE, close);
  EXPECT_EQ(close.Get<std::uint32_t>(8), 0u);
  EXPECT_EQ(card.HostWord(2), host);
}

// One set followed by one get of the same property. For a refused set, read_back is the value from
// before it, which shows that the cache was left alone.
struct PropCase {
  std::uint32_t id;
  std::int32_t value;
  std::uint32_t status;
  std::int32_t read_back;  // what a get answers afterwards
};

TEST(AxisProperties, CachedIdsCheckTheirBoundsAndKeepTheCacheOnRefusal) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(0), 0u);
  // The rows share one axis and run in order, so a row sees what the earlier ones stored. The
  // limits are inclusive: for 401 the value 5000000 is stored, then 5000001 is refused and the get
  // still answers 5000000. As an unsigned number -1 is 4294967295, far above any limit.
  const PropCase cases[] = {
      {401, 5000000, 0, 5000000},
      {401, 5000001, MVX_ERR_INVALID_AXIS_STARTING_VEL, 5000000},
      {402, 5000001, MVX_ERR_INVALID_AXIS_DRIVING_VEL, 8000},
      {402, -1, MVX_ERR_INVALID_AXIS_DRIVING_VEL, 8000},  // compared unsigned
      {403, 50000001, MVX_ERR_INVALID_AXIS_ACC_SETTING, 10000},
      {404, 50000001, MVX_ERR_INVALID_AXIS_DEC_SETTING, 10000},
      {415, 5000001, MVX_ERR_INVALID_AXIS_HOME_LOW_VEL_PARAM, 2000},
      {416, 5000001, MVX_ERR_INVALID_AXIS_HOME_HIGH_VEL_PARAM, 8000},
      {417, 50000001, MVX_ERR_INVALID_AXIS_HOME_ACC_PARAM, 10000},
      {418, 50000001, MVX_ERR_INVALID_AXIS_HOME_DEC_PARAM, 10000},
      {405, 7, 0, 7},
      {443, 25, 0, 25},
      {551, 0, 0, 1},      // a zero is ignored
      {551, 1000, 0, 1000},
      {657, 0, 0, 1},
      {657, 3, 0, 3},
  };
  // A property request holds the id at offset 8, the value at 12 and the status at 20. The get
  // uses a fresh message, so the value it returns cannot be left over from the set.
  for (const PropCase& c : cases) {
    Message set = AxisRequest(24, 0);
    set.Put<std::uint32_t>(8, c.id).Put<std::int32_t>(12, c.value);
    card.Send(IOCTL_AX_SET_PROPERTY, set);
    EXPECT_EQ(set.Get<std::uint32_t>(20), c.status) << c.id << " = " << c.value;
    Message get = AxisRequest(24, 0);
    get.Put<std::uint32_t>(8, c.id);
    card.Send(IOCTL_AX_GET_PROPERTY, get);
    EXPECT_EQ(get.Get<std::uint32_t>(20), 0u) << c.id;
    EXPECT_EQ(get.Get<std::int32_t>(12), c.read_back) << c.id;
  }
}

TEST(AxisProperties, FirmwareBackedIdsAndForwardedIds) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(0), 0u);
  // Written to the firmware first, cached only when it takes the value.
  card.ClearSystemIds();
  // The message is reused for the refused set below, which changes only the value word and keeps
  // id 553.
  Message set = AxisRequest(24, 0);
  set.Put<std::uint32_t>(8, 553).Put<std::int32_t>(12, 4000000);
  card.Send(IOCTL_AX_SET_PROPERTY, set);
  EXPECT_EQ(set.Get<std::uint32_t>(20), 0u);
  // Exactly one command: the set neither reads the value back nor refreshes other parameters.
  EXPECT_EQ(card.SystemIds(), std::vector<std::uint16_t>{FWP_AX_MAX_VEL});
  EXPECT_EQ(card.dev().axes[0].params.max_vel, 4000000);

  // Refusal stays on for the rest of this test. The forwarding checks below still work, because
  // the hook records an id before it refuses it, and they look only at the ids.
  card.RefuseSystemCommands(true);
  set.Put<std::int32_t>(12, 3000000);
  card.Send(IOCTL_AX_SET_PROPERTY, set);
  EXPECT_EQ(set.Get<std::uint32_t>(20), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(card.dev().axes[0].params.max_vel, 4000000);

  // Forwarded ids reach their firmware ids, both ways.
  struct Fwd { std::uint32_t prop; std::uint16_t fw; };
  const Fwd fwd[] = {{557, 1593}, {618, 1654}, {623, 1661}, {646, 1684}, {622, 1659}, {629, 1658}, {630, 1667},
                     {406, FWP_AX_HOME_MODE_EX}, {407, FWP_AX_HOME_EX_SWITCH_MODE}};
  for (const Fwd& f : fwd) {
    // Cleared for each property, so the list holds just the set and the get of this row. For 557
    // it has to be 1593 twice.
    card.ClearSystemIds();
    Message s = AxisRequest(24, 0);
    s.Put<std::uint32_t>(8, f.prop);
    card.Send(IOCTL_AX_SET_PROPERTY, s);
    Message g = AxisRequest(24, 0);
    g.Put<std::uint32_t>(8, f.prop);
    card.Send(IOCTL_AX_GET_PROPERTY, g);
    EXPECT_EQ(card.SystemIds(), (std::vector<std::uint16_t>{f.fw, f.fw})) << f.prop;
  }
  // Get-only ids read their firmware ids.
  const Fwd get_only[] = {{301, 1025}, {313, 1037}, {316, 1040}, {322, 1046}, {324, 1047}, {331, 1054},
                          {666, 1699}, {669, 1702}, {670, 1705}, {671, 1710}, {674, 1713}};
  // These ids have no matching set, so each row expects a single recorded command.
  for (const Fwd& f : get_only) {
    card.ClearSystemIds();
    Message g = AxisRequest(24, 0);
    g.Put<std::uint32_t>(8, f.prop);
    card.Send(IOCTL_AX_GET_PROPERTY, g);
    EXPECT_EQ(card.SystemIds(), std::vector<std::uint16_t>{f.fw}) << f.prop;
  }
  // Ids the axis does not have: nothing asked of the firmware.
  for (std::uint32_t id : {314u, 315u, 323u, 559u, 9999u}) {
    // An empty list afterwards is strong evidence here, since even a refused command would have
    // been recorded.
    card.ClearSystemIds();
    Message g = AxisRequest(24, 0);
    g.Put<std::uint32_t>(8, id);
    card.Send(IOCTL_AX_GET_PROPERTY, g);
    EXPECT_EQ(g.Get<std::uint32_t>(20), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED) << id;
    EXPECT_TRUE(card.SystemIds().empty()) << id;
  }
  // 301 is in the get-only list above, where it reaches firmware id 1025. A set of the same id is
  // answered like an unknown one.
  Message s = AxisRequest(24, 0);
  s.Put<std::uint32_t>(8, 301);  // read only
  card.Send(IOCTL_AX_SET_PROPERTY, s);
  EXPECT_EQ(s.Get<std::uint32_t>(20), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
}

// Request bytes 6 to the end filled with a pattern, so that each field of
// the posted record shows which request offset it came from.
Message Patterned(std::size_t size, std::uint16_t axis) {
  // Each word from offset 8 on holds 1000 plus its own offset, so a posted 1024 came from offset
  // 24. The axis and the direction lie below offset 8 and are put separately. The last word of
  // many requests is the status, which the reply overwrites.
  Message m(size);
  for (std::size_t off = 8; off + 4 <= size; off += 4) m.Put<std::int32_t>(off, static_cast<std::int32_t>(1000 + off));
  m.Put<std::uint16_t>(4, axis);
  m.Put<std::uint16_t>(6, 0xFF);  // direction backward
  return m;
}

// The expected numbers double as request offsets: an acc of 1024 says that the acceleration is
// taken from offset 24. When a request layout changes, these columns have to follow it.
struct PostCase {
  const char* name;
  IoctlCode code;
  std::size_t size;
  std::uint8_t type;
  std::int32_t value, start, drive, acc, dec, decel;  // -1: not checked
  std::uint8_t direction, profile_type;
};

TEST(AxisMotion, EachCodePostsItsCommandWithTheRequestFields) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(1), 0u);
  // The S-curve words of the patterned requests are non-zero, so the speed
  // blocks carry them as the rates with profile type 1; the moves carry
  // their acceleration and deceleration rates instead, with the profile
  // type that says so (2).
  const PostCase cases[] = {
      {"move rel", IOCTL_AX_MOVE_REL, 48, fw::AXCMD_MOVE, 1008, 1016, 1020, 1024, 1028, 1040, 0xFF, 2},
      {"move abs", IOCTL_AX_MOVE_ABS, 48, fw::AXCMD_MOVE, 1008, 1016, 1020, 1024, 1028, 1040, 0xFF, 2},
      {"cmd28", IOCTL_AX_MOVE_CMD28, 48, fw::AXCMD_RESERVED_28, 1008, 1016, 1020, 1032, 1036, 1040, 0xFF, 1},
      {"suspend rel", IOCTL_AX_SIM_START_SUSPEND_REL, 48, fw::AXCMD_SIM_START_SUSPEND, 1008, 1016, 1020, 1024, 1028, 1040, 0xFF, 2},
      {"suspend vel", IOCTL_AX_SIM_START_SUSPEND_VEL, 48, fw::AXCMD_SIM_START_SUSPEND_VEL, -1, 1016, 1020, 1024, 1028, -1, 0xFF, 2},
      {"move vel", IOCTL_AX_MOVE_VEL, 44, fw::AXCMD_MOVE_VEL, -1, 1012, 1016, 1020, 1024, -1, 0xFF, 2},
      {"jog", IOCTL_AX_JOG, 44, fw::AXCMD_JOG, -1, 1012, 1016, 1028, 1032, -1, 0xFF, 1},
      {"impose", IOCTL_AX_MOVE_IMPOSE, 44, fw::AXCMD_MOVE_IMPOSE, 1008, 1012, 1016, 1028, 1032, 1036, 0xFF, 1},
      {"change pos", IOCTL_AX_CHANGE_POS, 16, fw::AXCMD_CHANGE_POS, 1008, -1, -1, -1, -1, -1, 0xFF, 0xEE},
      {"set cmd pos", IOCTL_AX_SET_CMD_POSITION, 16, fw::AXCMD_SET_CMD_POSITION, 1008, -1, -1, -1, -1, -1, 0xEE, 0xEE},
      {"set act pos", IOCTL_AX_SET_ACTUAL_POSITION, 16, fw::AXCMD_SET_ACTUAL_POSITION, 1008, -1, -1, -1, -1, -1, 0xEE, 0xEE},
      {"change vel", IOCTL_AX_CHANGE_VEL, 32, fw::AXCMD_CHANGE_VEL, -1, -1, 1008, 0, 0, 0, 0xEE, 1},
      {"stop dec ex", IOCTL_AX_STOP_DEC_EX, 16, fw::AXCMD_STOP_DEC_EX, -1, -1, -1, -1, 1008, -1, 0xEE, 0xEE},
  };
  // The 48-byte requests take the start velocity from offset 16, the 44-byte ones from offset 12.
  // With S-curve words in use, the rates come from later offsets: move rel takes 1024 and 1028,
  // while cmd28 takes 1032 and 1036.
  for (const PostCase& c : cases) {
    Message m = Patterned(c.size, 1);
    card.Send(c.code, m);
    // One copy is taken per request, and all the checks of a row look at it.
    const fw::AxisCommandRecord r = card.Posted(1);
    EXPECT_EQ(r.type, c.type) << c.name;
    // Fields a code does not write are not checked (-1, 0xEE).
    const auto check = [&](std::int32_t actual, std::int32_t expect, std::int32_t skip, const char* what) {
      // The mark for "not checked" is passed in because the byte fields cannot use -1. They are
      // widened to 32 bits, where direction 0xFF becomes 255, a value that has to be checked; 0xEE
      // serves as their mark instead.
      if (expect != skip) {
        EXPECT_EQ(actual, expect) << c.name << " " << what;
      }
    };
    check(r.value, c.value, -1, "value");
    check(r.speed.start_velocity, c.start, -1, "start");
    check(r.speed.driving_velocity, c.drive, -1, "drive");
    check(r.speed.acceleration, c.acc, -1, "acc");
    check(r.speed.deceleration, c.dec, -1, "dec");
    check(r.speed.decel_distance, c.decel, -1, "decel");
    check(r.speed.direction, c.direction, 0xEE, "direction");
    check(r.speed.profile_type, c.profile_type, 0xEE, "profile type");
  }
}

TEST(AxisMotion, TrapezoidRatesWithoutJerkAndChangesThatKeepTheRates) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(0), 0u);
  // The words at offsets 32 and 36, where the S-curve rates would be, stay 0. That is what makes
  // this a trapezoid with profile type 0, while the patterned moves of the previous test got type
  // 2.
  Message move = AxisRequest(48, 0);
  move.Put<std::int16_t>(6, 1).Put<std::int32_t>(8, 5000).Put<std::int32_t>(16, 2000).Put<std::int32_t>(20, 8000)
      .Put<std::int32_t>(24, 10000).Put<std::int32_t>(28, 9984).Put<std::int32_t>(40, 1989);
  card.Send(IOCTL_AX_MOVE_REL, move);
  EXPECT_EQ(move.Get<std::uint32_t>(44), 0u);
  fw::AxisCommandRecord r = card.Posted(0);
  EXPECT_EQ(r.speed.acceleration, 10000);
  EXPECT_EQ(r.speed.deceleration, 9984);
  EXPECT_EQ(r.speed.profile_type, 0);
  EXPECT_EQ(r.speed.direction, 1);

  // A change with rates of 0 keeps the axis's own; one with rates replaces them.
  Message ex = AxisRequest(32, 0);
  // Only the new velocity is given. The rate words at offsets 16 and 20 stay 0, so the record has
  // to show the 10000 and 9984 of the move before it.
  ex.Put<std::int32_t>(8, 9000);
  card.Send(IOCTL_AX_CHANGE_VEL_EX, ex);
  r = card.Posted(0);
  EXPECT_EQ(r.type, fw::AXCMD_CHANGE_VEL_EX);
  EXPECT_EQ(r.speed.driving_velocity, 9000);
  EXPECT_EQ(r.speed.acceleration, 10000);
  EXPECT_EQ(r.speed.deceleration, 9984);
  EXPECT_EQ(r.speed.profile_type, 0);  // by velocity
  // The message still holds velocity 9000 from the first change. The word at offset 28 chooses the
  // profile type: it was 0 for the change above and is 1 now.
  ex.Put<std::int32_t>(16, 20000).Put<std::int32_t>(20, 30000).Put<std::uint32_t>(28, 1);
  card.Send(IOCTL_AX_CHANGE_VEL_EX, ex);
  r = card.Posted(0);
  EXPECT_EQ(r.speed.acceleration, 20000);
  EXPECT_EQ(r.speed.deceleration, 30000);
  EXPECT_EQ(r.speed.profile_type, 1);  // by rate

  // The phase shift keeps the start velocity of the previous command.
  Message phase = Patterned(48, 0);
  // The pattern has 1016 at offset 16, but the record keeps 2000, the start velocity of the first
  // move. It has survived both velocity changes in between, so the order of the requests in this
  // test matters.
  card.Send(IOCTL_AX_PHASE_AX, phase);
  r = card.Posted(0);
  EXPECT_EQ(r.type, fw::AXCMD_PHASE);
  EXPECT_EQ(r.speed.start_velocity, 2000);
  EXPECT_EQ(r.speed.driving_velocity, 1020);
}

TEST(AxisMotion, FollowingCommandsCarryTheirWords) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(1), 0u);
  Message gear = AxisRequest(48, 1);
  const float ratio = 0.5f;
  // Byte 7 and the word at offset 12 are both 1 and become the two low option bits, 1 | 2 = 3. The
  // direction -1 is cut to a byte and reads 0xFF in the record.
  gear.Put<std::uint8_t>(6, 3).Put<std::uint8_t>(7, 1).Put<float>(8, ratio).Put<std::uint16_t>(12, 1)
      .Put<std::int16_t>(14, -1).Put<std::int32_t>(20, 7000);
  card.Send(IOCTL_AX_GEAR_IN_AX, gear);
  fw::AxisCommandRecord r = card.Posted(1);
  EXPECT_EQ(r.type, fw::AXCMD_GEAR_IN);
  EXPECT_EQ(r.follow.master, 3);
  EXPECT_EQ(r.follow.options, 3);  // source bit 8, absolute bit 9 of word 8
  // An exact comparison is fine for this float, as the ratio is carried over without arithmetic
  // and 0.5 has an exact binary form.
  EXPECT_EQ(r.follow.ratio, ratio);
  EXPECT_EQ(r.speed.direction, 0xFF);
  EXPECT_EQ(r.speed.driving_velocity, 7000);
  // A gear command leaves no cam offset behind in the record.
  EXPECT_EQ(r.follow.cam_master_offset, 0);

  Message cam = Patterned(64, 1);
  // Replaces the pattern where small numbers are needed: the master, the option byte, the table
  // number and the word after it. The other words keep 1000 plus their offset.
  cam.Put<std::uint8_t>(6, 2).Put<std::uint8_t>(7, 1).Put<std::uint16_t>(28, 1).Put<std::int16_t>(30, 1);
  card.Send(IOCTL_AX_CAM_IN_AX, cam);
  r = card.Posted(1);
  EXPECT_EQ(r.type, fw::AXCMD_CAM_IN);
  EXPECT_EQ(r.follow.master, 2);
  EXPECT_EQ(r.follow.options, 1);
  std::int32_t w9;
  // For a cam command the word that holds the gear ratio carries an integer. Copying its bytes
  // reads the integer as it was written, whereas a conversion from float would give another
  // number. The 1020 is the word from offset 20.
  std::memcpy(&w9, &r.follow.ratio, 4);
  EXPECT_EQ(w9, 1020);
  EXPECT_EQ(r.follow.cam_master_offset, 1008);
  EXPECT_EQ(r.follow.cam_slave_offset, 1012);
  EXPECT_EQ(r.follow.cam_table, 1);
  EXPECT_EQ(r.speed.start_velocity, 1032);
  EXPECT_EQ(r.speed.decel_distance, 1056);
}

TEST(AxisMotion, ReadyOnlyRequestsDoNothingOnABusyAxis) {
  // With the firmware stopped, no tick can overwrite the state that the test writes into the
  // status block.
  Card card(0xA7000000, /*ticking=*/false);
  ASSERT_TRUE(card.ok());
  // The firmware is held between ticks; the axis publishes a moving state.
  fw::SetSharedField<std::uint16_t>(card.dev().shared_block->axis_status[0].state, 5);
  const std::uint32_t host = card.HostWord(0);
  for (IoctlCode code : {IOCTL_AX_HOME, IOCTL_AX_HOME_EX, IOCTL_AX_SET_HOME_PARAMS}) {
    // All three codes answer at offset 48, although the requests differ in length. The pattern
    // puts 1048 there, so reading 0 proves that the handler wrote a status.
    Message m = Patterned(code == IOCTL_AX_HOME_EX ? 64 : 52, 0);
    card.Send(code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(48), 0u) << std::hex << code;
  }
  Message ext = AxisRequest(40, 0);
  ext.Put<std::int16_t>(6, 1);
  card.Send(IOCTL_AX_SET_EXT_DRIVE, ext);
  EXPECT_EQ(ext.Get<std::uint32_t>(8), 0u);
  // The value 3 is refused although the axis is busy, so the argument is checked before the ready
  // state. A valid value on a busy axis is answered with 0 and does nothing.
  ext.Put<std::int16_t>(6, 3);
  card.Send(IOCTL_AX_SET_EXT_DRIVE, ext);
  EXPECT_EQ(ext.Get<std::uint32_t>(8), MVX_ERR_INVALID_AXIS_EXTERNAL_DRIVER);
  // Neither path to the firmware was used: no axis command was posted and no system command was
  // sent.
  EXPECT_EQ(card.HostWord(0), host);
  EXPECT_TRUE(card.SystemIds().empty());
}

TEST(AxisMotion, HomingOfAReadyAxis) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Open(0), 0u);
  // Wait for the firmware to publish the opened axis as ready.
  mvxtest::WaitUntil([&] { return fw::SharedField(card.dev().shared_block->axis_status[0].state) == MVX_AX_STATE_READY; },
                     std::chrono::seconds(10));
  // Ends the test if the wait ran out. On an axis that is not ready the homing requests below
  // would answer 0 and post nothing, and the later checks would fail for a misleading reason.
  ASSERT_EQ(fw::SharedField(card.dev().shared_block->axis_status[0].state), MVX_AX_STATE_READY);
  Message params = AxisRequest(52, 0);
  // The words at offsets 28 and 32 are left at 0, so the rates at 20 and 24 are the ones that go
  // to the firmware.
  params.Put<std::int32_t>(12, 2000).Put<std::int32_t>(16, 8000).Put<std::int32_t>(20, 10000)
      .Put<std::int32_t>(24, 10000).Put<std::int32_t>(36, 3000).Put<std::int32_t>(40, -1);
  // Drops the parameter reads made by the open, so that the list holds only what the homing
  // request sends.
  card.ClearSystemIds();
  card.Send(IOCTL_AX_SET_HOME_PARAMS, params);
  EXPECT_EQ(card.SystemIds(), std::vector<std::uint16_t>{FWP_AX_HOME_PARAMS});
  // The system command block still holds its data words after the command was served. Word 4 is
  // the request's offset 36, and the low half of word 5 is the direction -1 as 0xFF with a zero
  // byte above it.
  EXPECT_EQ(card.dev().shared_block->system_command.data[2], 10000u);  // trapezoid pair
  EXPECT_EQ(card.dev().shared_block->system_command.data[4], 3000u);
  EXPECT_EQ(card.dev().shared_block->system_command.data[5] & 0xFFFFu, 0x00FFu);  // direction, no S-curve

  Message home = Patterned(52, 0);
  // The mode is wider than the record's field: of 0x0102 only the low byte 0x02 is posted.
  home.Put<std::uint32_t>(44, 0x0102);
  card.Send(IOCTL_AX_HOME, home);
  const fw::AxisCommandRecord r = card.Posted(0);
  EXPECT_EQ(r.type, fw::AXCMD_HOME);
  EXPECT_EQ(r.sub_argument, 0x02);  // low byte of the mode
  EXPECT_EQ(r.value, 1008);
  // The direction comes from offset 40 here, not from offset 6. The pattern word there is 1040 =
  // 0x410, of which the byte field keeps 0x10.
  EXPECT_EQ(r.speed.direction, static_cast<std::uint8_t>(1040 & 0xFF));
}

TEST(AxisStatus, ReadsComeFromTheStatusBlockAndAPendingCommandReadsEleven) {
  Card card(0xA7000000, /*ticking=*/false);
  ASSERT_TRUE(card.ok());
  // Written straight into the status block, with the firmware stopped so that it does not publish
  // over it. Each field gets a different value, so a handler that reads the wrong one is noticed.
  fw::AxisStatusBlock& s = card.dev().shared_block->axis_status[3];
  fw::SetSharedField<std::int32_t>(s.command_position, -1235);
  fw::SetSharedField<std::int32_t>(s.actual_position, 500);
  fw::SetSharedField<std::int32_t>(s.command_velocity, 8000);
  fw::SetSharedField<std::uint32_t>(s.motion_io, 0x12345);
  fw::SetSharedField<std::uint16_t>(s.motion_status, 0xBEEF);
  fw::SetSharedField<std::int8_t>(s.direction, -1);
  fw::SetSharedField<std::int16_t>(s.backlash, -7);
  fw::SetSharedField<std::uint16_t>(s.state, MVX_AX_STATE_READY);

  // Replies are compared as raw 32-bit words, so the negative position is expected in its unsigned
  // form. The value is at offset 8 and the status at 12.
  struct Read { IoctlCode code; std::uint32_t expect; };
  const Read reads[] = {{IOCTL_AX_GET_CMD_POSITION, static_cast<std::uint32_t>(-1235)},
                        {IOCTL_AX_GET_ACTUAL_POSITION, 500},
                        {IOCTL_AX_GET_CMD_VELOCITY, 8000},
                        {IOCTL_AX_GET_MOTION_IO, 0x12345},
                        {IOCTL_AX_GET_MOTION_STATUS, 0xBEEF}};
  for (const Read& r : reads) {
    Message m = AxisRequest(16, 3);
    card.Send(r.code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(12), 0u);
    EXPECT_EQ(m.Get<std::uint32_t>(8), r.expect) << std::hex << r.code;
  }
  Message mach = AxisRequest(16, 3);
  card.Send(IOCTL_AX_GET_MACH_POSITION, mach);
  // The direction -1 comes back as its byte, 255, in a 16-bit word. The backlash beside it keeps
  // its sign and reads -7.
  EXPECT_EQ(mach.Get<std::uint16_t>(6), 255);
  EXPECT_EQ(mach.Get<std::int16_t>(8), -7);

  Message state = AxisRequest(12, 3);
  card.Send(IOCTL_AX_GET_STATE, state);
  EXPECT_EQ(state.Get<std::uint16_t>(6), MVX_AX_STATE_READY);
  // A command posted to the axis and not yet taken.
  fw::HostPost(card.dev().shared_block->axis_handshake[3], 3);
  // The state in the status block is still ready. The busy answer comes from the handshake, where
  // the posted command waits because no firmware tick takes it.
  card.Send(IOCTL_AX_GET_STATE, state);
  EXPECT_EQ(state.Get<std::uint16_t>(6), MVX_AX_STATE_BUSY);
  fw::HostPost(card.dev().shared_block->axis_handshake[3], 3);
  // Or to the group that holds it.
  card.dev().groups[1].member_count = 1;
  // The group's member list is what links the axis to the group's handshake, so the axis has to be
  // entered here before the group's pending command can count for it.
  card.dev().groups[1].members[0].axis = 3;
  fw::HostPost(card.dev().shared_block->group_handshake[1], 3);
  card.Send(IOCTL_AX_GET_STATE, state);
  EXPECT_EQ(state.Get<std::uint16_t>(6), MVX_AX_STATE_BUSY);
}

TEST(AxisStops, RingModelsStopTheAxissGroupsToo) {
  // The same steps run on two card numbers, and only 0xB4000000 is expected to pass the stop on to
  // the group.
  for (std::uint32_t number : {0xA7000000u, 0xB4000000u}) {
    Card card(number);
    ASSERT_TRUE(card.ok());
    ASSERT_EQ(card.Open(1), 0u);
    card.dev().groups[0].member_count = 2;
    card.dev().groups[0].members[0].axis = 0;
    // The stopped axis is the second member, so finding its group means looking past the first
    // entry.
    card.dev().groups[0].members[1].axis = 1;
    // The group's handshake is compared before and after, because its command record alone would
    // not show that nothing was posted on the other model.
    const std::uint32_t before = fw::AtomicLoad(card.dev().shared_block->group_handshake[0].host);
    Message stop = AxisRequest(12, 1);
    card.Send(IOCTL_AX_STOP_EMG, stop);
    EXPECT_EQ(stop.Get<std::uint32_t>(8), 0u);
    EXPECT_EQ(card.Posted(1).type, fw::AXCMD_STOP_EMG);
    const std::uint32_t after = fw::AtomicLoad(card.dev().shared_block->group_handshake[0].host);
    if (number == 0xB4000000u) {
      EXPECT_NE(after, before);
      EXPECT_EQ(fw::SharedField(card.dev().shared_block->group_command[0].code), 104);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

TEST(AxisTangent, AnAxisCannotFollowItsOwnGroup) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.dev().groups[1].member_count = 1;
  // Group 1 holds axis 2, and the request below asks axis 2 to follow group 1.
  card.dev().groups[1].members[0].axis = 2;
  Message m = AxisRequest(32, 2);
  m.Put<std::uint16_t>(6, 1);
  card.Send(IOCTL_AX_TANGENT_IN_GP, m);
  EXPECT_EQ(m.Get<std::uint32_t>(28), MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
  // The refusal comes from the service itself, without asking the firmware.
  EXPECT_TRUE(card.SystemIds().empty());
  // Group 0 has no members, so the same axis may follow it. No axis was opened in this test, so
  // the tangent command is the only id in the list.
  m.Put<std::uint16_t>(6, 0).Put<std::uint32_t>(8, 2).Put<std::int32_t>(24, -1);
  card.Send(IOCTL_AX_TANGENT_IN_GP, m);
  EXPECT_EQ(card.SystemIds(), std::vector<std::uint16_t>{FWP_AX_TANGENT});
}

}  // namespace
