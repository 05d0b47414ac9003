// The card service's group handlers on a real device context with its
// firmware: membership in the service's tables and the firmware's lists,
// open counts over connections, status reads, and lines sent as the driver
// sends them.
#include "mvx/states.h"
#include "simcard/service/group_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/group_record.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/axis_handlers.h"
#include "tests/simcard/service/context_card.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

constexpr std::uint32_t kOk = MVX_SUCCESS;

// The helpers build each request as raw bytes at the offsets the service reads and return the
// status word from that request's own place in the reply. They go through the same dispatch as a
// client's call, so a changed request layout has to be followed here by hand.
class Card : public ctxcard::ContextCard {
 public:
  // The system processor runs the real firmware's ProcessSystemCommand. With `ticking` false the
  // test decides when cycles run, through Tick, StartTicking or a PeakTicker.
  explicit Card(std::uint32_t number = 0xAA000000, bool ticking = true)
      : ContextCard(number, [](DeviceContext& dev) { dev.firmware->ProcessSystemCommand(); }, ticking) {}

  // The 16-bit axis number goes in at byte 4 and the status comes back at byte 24.
  std::uint32_t OpenAxis(std::uint16_t axis) {
    Message m(32);
    m.Put<std::uint16_t>(4, axis);
    Send(IOCTL_AX_OPEN, m);
    return m.Get<std::uint32_t>(24);
  }

  // IOCTL_GP_ADD_AXIS; `id` 0 asks for a new group. The reply message.
  Message Add(std::uint16_t axis, std::uint64_t id, ApContext* ap = nullptr) {
    // The reply uses the same bytes: a group index at 8, the status at 12 and the group's id at
    // 16. Callers read the three from the returned message.
    Message m(32);
    m.Put<std::uint32_t>(0, dev().device_number).Put<std::uint16_t>(4, axis).Put<std::uint64_t>(16, id);
    // A client reference that differs per axis, so that a test can tell whose reference a member
    // entry holds: axis 2 sends 0x1236.
    m.Put<std::uint64_t>(24, 0x1234 + axis);
    SendAs(IOCTL_GP_ADD_AXIS, m, ap);
    return m;
  }
  // Opens the axes and forms a new group of them; its id.
  std::uint64_t Form(const std::vector<std::uint16_t>& axes) {
    // Zero makes the first Add ask for a new group; the id it returns is then passed to the later
    // ones, so that the axes join that group instead of forming one each.
    std::uint64_t id = 0;
    for (std::uint16_t a : axes) {
      EXPECT_EQ(OpenAxis(a), kOk);
      Message m = Add(a, id);
      EXPECT_EQ(m.Get<std::uint32_t>(12), kOk);
      id = m.Get<std::uint64_t>(16);
    }
    return id;
  }

  // A 24-byte group request; its status word.
  std::uint32_t Plain(std::uint32_t code, std::uint64_t id, std::uint16_t axis = 0, ApContext* ap = nullptr) {
    // The axis at byte 4 matters to the requests that name a member, such as the removal; the
    // others leave it 0. The status comes back at byte 16.
    Message m(24);
    m.Put<std::uint32_t>(0, dev().device_number).Put<std::uint16_t>(4, axis).Put<std::uint64_t>(8, id);
    SendAs(code, m, ap);
    return m.Get<std::uint32_t>(16);
  }
  // The stop requests are 56 bytes long with their status at byte 48, so Plain cannot send them.
  std::uint32_t Stop(std::uint32_t code, std::uint64_t id) {
    Message m(56);
    m.Put<std::uint64_t>(8, id);
    Send(code, m);
    return m.Get<std::uint32_t>(48);
  }
  // Returns the whole reply because the places differ by request: the 24-byte reads answer with
  // the value at 16 and the status at 20, while the positions read needs 56 bytes and has its
  // status at 52.
  Message Read(std::uint32_t code, std::uint64_t id, std::size_t size = 24) {
    Message m(size);
    m.Put<std::uint64_t>(8, id);
    Send(code, m);
    return m;
  }
  // Takes the value alone and does not look at the status at byte 20; a test that expects a
  // refused read calls Read itself.
  std::uint16_t State(std::uint64_t id) { return Read(IOCTL_GP_GET_STATE, id).Get<std::uint16_t>(16); }

  // A line or direct move as the driver builds it: pulses per member, the
  // path length and ratios, a trapezoidal profile.
  std::uint32_t Move(std::uint32_t code, std::uint64_t id, const std::vector<std::int32_t>& d, std::int32_t vd = 8000,
                     std::uint16_t count_override = 0) {
    // The request starts zeroed, so parts beyond the given distances go out as 0.
    GpMoveRequest r{};
    r.device_number = dev().device_number;
    r.group_token = id;
    fw::FwPathVector v;
    // The code decides how length and ratios are computed. Both belong to one path vector, so they
    // have to come from the same helper call.
    const bool direct = code == IOCTL_GP_MOVE_DIRECT || code == IOCTL_GP_MOVE_DIRECT_ALT;
    if (direct) {
      fw::FwLineByMaxComponent(v, d.data(), static_cast<int>(d.size()));
    } else {
      fw::FwLineByLength(v, d.data(), static_cast<int>(d.size()));
    }
    // Stops at eight parts even if `d` is longer, to stay inside the request's arrays; a larger
    // count is sent through count_override instead.
    for (std::size_t i = 0; i < d.size() && i < 8; ++i) {
      r.distance[i] = d[i];
      r.ratio[i] = v.ratio[i];
    }
    r.length = static_cast<std::uint32_t>(v.length);
    r.start_vel = 1000;
    r.drive_vel = static_cast<std::uint32_t>(vd);
    r.acc = 100000;
    r.dec = 100000;
    // 0 means the real number of distances. Another value lets a test claim, for example, 9
    // members with two distances filled in.
    r.member_count = count_override != 0 ? count_override : static_cast<std::uint16_t>(d.size());
    // The ramp is computed from the same start speed and deceleration as set above; change the
    // three together, or the request contradicts itself.
    r.dec_distance = static_cast<std::uint32_t>(fw::FwRampDistance(vd, 1000, 100000));
    Message m(sizeof r);
    std::memcpy(m.bytes.data(), &r, sizeof r);
    Send(code, m);
    return m.Get<std::uint32_t>(152);
  }
  // With by_rate 0, `v` is the new speed itself; with 1 it is a percentage of the programmed
  // speed, so 50 on a line programmed at 8,000 asks for 4,000.
  std::uint32_t ChangeVel(std::uint64_t id, std::int32_t v, std::uint32_t by_rate) {
    GpVelRequest r{};
    r.group_token = id;
    r.velocity = v;
    r.by_rate = by_rate;
    Message m(sizeof r);
    std::memcpy(m.bytes.data(), &r, sizeof r);
    Send(IOCTL_GP_CHANGE_VEL, m);
    return m.Get<std::uint32_t>(64);
  }

  // Reads the list the firmware publishes, not the service's table. Empty places are skipped, so
  // the result holds just the member axes in their published order.
  std::vector<std::uint8_t> FirmwareMembers(unsigned g) {
    std::vector<std::uint8_t> out;
    const fw::GroupStatusBlock st = fw::SharedSnapshot(dev().shared_block->group_status[g]);
    for (std::uint8_t m : st.members)
      if (m != fw::kNoMember) out.push_back(m);
    return out;
  }
  // The service's own table, in its order. Comparing it and FirmwareMembers with the same list
  // shows that both sides agree on the members and on who comes first.
  std::vector<std::uint16_t> ServiceMembers(unsigned g) {
    std::vector<std::uint16_t> out;
    for (unsigned i = 0; i < dev().groups[g].member_count; ++i) out.push_back(dev().groups[g].members[i].axis);
    return out;
  }
  std::uint32_t GroupError(unsigned g) { return fw::SharedField(dev().shared_block->last_error.group[g]); }
  std::int32_t Position(unsigned a) { return fw::SharedField(dev().shared_block->axis_status[a].command_position); }
  // The host's word of the group's handshake. A test reads it before and after a refused request:
  // an unchanged word shows that nothing was posted to the firmware.
  std::uint32_t GroupHost(unsigned g) { return fw::AtomicLoad(dev().shared_block->group_handshake[g].host); }

  // Polls through the service's state read and succeeds at the first answer that matches,
  // including a state the group is already in when the wait begins.
  bool WaitGroupState(std::uint64_t id, std::uint16_t state) {
    return mvxtest::WaitUntil([&] { return State(id) == state; }, std::chrono::seconds(60));
  }

 private:
  // A null `ap` sends on the card's own connection. Another context acts as a second client, which
  // the open counts per connection need.
  void SendAs(std::uint32_t code, Message& m, ApContext* ap) {
    if (ap == nullptr) {
      Send(code, m);
    } else {
      DispatchIoControl(dev(), code, m.bytes.data(), m.bytes.size(), m.bytes.size(), ap);
    }
  }
};

// ---------------------------------------------------------------- membership

TEST(GroupHandlers, AddingFormsAGroupOnBothSides) {
  Card card;
  ASSERT_TRUE(card.ok());
  // Axis 2 is opened and added before axis 0, so the expected order {0, 2} below shows that
  // members are kept by axis number and not by arrival.
  card.OpenAxis(2);
  card.OpenAxis(0);
  Message first = card.Add(2, 0);
  ASSERT_EQ(first.Get<std::uint32_t>(12), kOk);
  EXPECT_EQ(first.Get<std::uint32_t>(8), 0u);
  const std::uint64_t id = first.Get<std::uint64_t>(16);
  EXPECT_EQ(id, ServiceGroupIdOf(0));
  ASSERT_EQ(card.Add(0, id).Get<std::uint32_t>(12), kOk);
  // Axis 0 is the master on both sides.
  EXPECT_EQ(card.ServiceMembers(0), (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(card.FirmwareMembers(0), (std::vector<std::uint8_t>{0, 2}));
  // Entry 1 is axis 2, which was added first and moved back when axis 0 came in; its client
  // reference has to move with it.
  EXPECT_EQ(card.dev().groups[0].members[1].client_axis_ref, 0x1234u + 2);
  EXPECT_EQ(card.State(id), fw::GP_PUB_READY);

  // Already in group 0: the warning names it and nothing changes.
  card.OpenAxis(5);
  // Group 0 is taken, so this new group gets index 1.
  const std::uint64_t other = card.Add(5, 0).Get<std::uint64_t>(16);
  Message again = card.Add(2, other);
  EXPECT_EQ(again.Get<std::uint32_t>(12), MVX_WARN_AXIS_ALREADY_IN_GROUP);
  // Byte 8 names the group that holds the axis, 0, and not group 1, which the request asked for.
  EXPECT_EQ(again.Get<std::uint32_t>(8), 0u);
  EXPECT_EQ(card.ServiceMembers(1), (std::vector<std::uint16_t>{5}));

  // The whole axis field counts: 0x100 names no axis (not axis 0).
  const std::uint32_t host = card.GroupHost(1);
  EXPECT_EQ(card.Add(0x100, other).Get<std::uint32_t>(12), MVX_ERR_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(card.GroupHost(1), host);  // nothing posted
  EXPECT_EQ(card.Add(1, 0x4D56584750000009ull).Get<std::uint32_t>(12), MVX_ERR_INVALID_GROUP_HANDLE);

  // All groups in use.
  card.Add(6, 0);
  card.Add(7, 0);
  // Groups 0 and 1 hold axes 0, 2 and 5, and the two adds above claim what is left, so a further
  // request with id 0 finds no free group.
  EXPECT_EQ(card.Add(1, 0).Get<std::uint32_t>(12), MVX_ERR_FAILED_ALLOCATE_GROUP_ID);
}

TEST(GroupHandlers, AFullGroupRefusesAnotherAxis) {
  Card card(0xA9000000);  // two axes per group
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1});
  card.OpenAxis(2);
  // The axis is open and the id is valid, so the refusal can come from the group's size alone.
  EXPECT_EQ(card.Add(2, id).Get<std::uint32_t>(12), MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
  EXPECT_EQ(card.FirmwareMembers(0), (std::vector<std::uint8_t>{0, 1}));
}

TEST(GroupHandlers, RemovingChecksTheMemberAndKeepsItWhenTheFirmwareDidNotTakeIt) {
  Card card(0xAA000000);
  ASSERT_TRUE(card.ok());
  card.OpenAxis(1);
  const std::uint64_t empty = card.Add(1, 0).Get<std::uint64_t>(16);
  // Taking out the last member succeeds and leaves an empty group whose id still resolves. The
  // second removal therefore fails on the member count and not on the handle.
  ASSERT_EQ(card.Plain(IOCTL_GP_REM_AXIS, empty, 1), kOk);
  EXPECT_EQ(card.Plain(IOCTL_GP_REM_AXIS, empty, 1), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);

  // The emptied group keeps its place; the next one is formed in group 1.
  const std::uint64_t id = card.Form({3, 4, 5});
  ASSERT_EQ(id, ServiceGroupIdOf(1));
  EXPECT_EQ(card.Plain(IOCTL_GP_REM_AXIS, id, 6), MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP);
  // The low byte of 0x103 is 3, a member. The refusal shows that the whole 16-bit field is
  // compared, so a cut-off axis number cannot remove axis 3.
  EXPECT_EQ(card.Plain(IOCTL_GP_REM_AXIS, id, 0x103), MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP);
  ASSERT_EQ(card.Plain(IOCTL_GP_REM_AXIS, id, 4), kOk);
  // The member after the removed one moves up, leaving no gap in the service's table.
  EXPECT_EQ(card.ServiceMembers(1), (std::vector<std::uint16_t>{3, 5}));
  EXPECT_EQ(card.FirmwareMembers(1), (std::vector<std::uint8_t>{3, 5}));

  // With the firmware stopped the command is not taken: both sides keep
  // master 3.
  card.StopTicking();
  EXPECT_EQ(card.Plain(IOCTL_GP_REM_AXIS, id, 3), MVX_ERR_FAILED_GET_AUTHORITY);
  EXPECT_EQ(card.ServiceMembers(1), (std::vector<std::uint16_t>{3, 5}));
}

TEST(GroupHandlers, AGroupStaysUntilItsLastOpenerClosesIt) {
  Card card;
  ASSERT_TRUE(card.ok());
  // Forming the group already counts as an open by the card's own connection, which is why one
  // further open below brings the count to 2.
  const std::uint64_t id = card.Form({0, 1});
  ApContext other;
  Message open(32);
  // An open names the group by its index, not by its id. The reply gives the id at 16, the member
  // count at 24 and the members as a bit mask at 8: axes 0 and 1 give 0x3.
  open.Put<std::uint32_t>(4, 0);
  DispatchIoControl(card.dev(), IOCTL_GP_OPEN, open.bytes.data(), 32, 32, &other);
  ASSERT_EQ(open.Get<std::uint32_t>(28), kOk);
  EXPECT_EQ(open.Get<std::uint64_t>(16), id);
  EXPECT_EQ(open.Get<std::uint32_t>(24), 2u);
  EXPECT_EQ(open.Get<std::uint32_t>(8), 0x3u);
  EXPECT_EQ(card.dev().groups[0].open_count, 2);

  // The first client's close, and the end of another connection that
  // opened it, leave the group to the one still holding it.
  EXPECT_EQ(card.Plain(IOCTL_GP_CLOSE, id), kOk);
  EXPECT_EQ(card.ServiceMembers(0), (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(card.FirmwareMembers(0), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(card.Plain(IOCTL_GP_CLOSE, id), kOk);  // closed already: nothing
  ApContext third;
  DispatchIoControl(card.dev(), IOCTL_GP_OPEN, open.bytes.data(), 32, 32, &third);
  // Does what the end of a connection does: it gives back the opens recorded for `third`. The
  // count drops from 2 to 1 again, so the group stays for `other`.
  UndoConnectionOpens(&card.dev(), &third);
  EXPECT_EQ(card.FirmwareMembers(0), (std::vector<std::uint8_t>{0, 1}));

  // The last one dissolves it.
  EXPECT_EQ(card.Plain(IOCTL_GP_CLOSE, id, 0, &other), kOk);
  EXPECT_TRUE(card.ServiceMembers(0).empty());
  EXPECT_TRUE(card.FirmwareMembers(0).empty());
  // With the count at 0 the place is free for a new group, unlike a group emptied by removals,
  // which keeps its place.
  EXPECT_EQ(card.dev().groups[0].free, 1);
  EXPECT_EQ(card.dev().groups[0].open_count, 0);

  Message beyond(32);
  // The group count is the first index past the last group.
  beyond.Put<std::uint32_t>(4, card.dev().group_count);
  card.Send(IOCTL_GP_OPEN, beyond);
  EXPECT_EQ(beyond.Get<std::uint32_t>(28), MVX_ERR_INVALID_GROUP_HANDLE);
}

// ---------------------------------------------------------------- reads

TEST(GroupHandlers, StatusReads) {
  Card card(0xAA000000, false);
  ASSERT_TRUE(card.ok());
  card.StartTicking();
  const std::uint64_t id = card.Form({2, 3});
  card.OpenAxis(6);
  const std::uint64_t single = card.Add(6, 0).Get<std::uint64_t>(16);
  // A group of one axis is a valid handle, but reading its velocity or stopping it takes at least
  // two members, so the answer is about the count.
  EXPECT_EQ(card.Read(IOCTL_GP_GET_CMD_VEL, single).Get<std::uint32_t>(20), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(card.Stop(IOCTL_GP_STOP_DEC, single), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(card.Read(IOCTL_GP_GET_STATE, 77).Get<std::uint32_t>(20), MVX_ERR_INVALID_GROUP_HANDLE);

  // With no cycles running, the post made below stays pending until Tick(1) takes it. A ticking
  // card could complete it before the state is read.
  card.StopTicking();
  EXPECT_EQ(card.State(id), fw::GP_PUB_READY);
  // A command posted but not yet completed: a ready group reads 8.
  fw::HostPost(card.dev().shared_block->group_handshake[0], fw::kHandshakePosted);
  EXPECT_EQ(card.State(id), MVX_GP_STATE_BUSY);
  card.Tick(1);
  EXPECT_EQ(card.State(id), fw::GP_PUB_READY);
}

// ---------------------------------------------------------------- motions

TEST(GroupHandlers, ALineAsTheDriverSendsItRunsToItsTargets) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({1, 4});
  for (std::uint32_t code : {IOCTL_GP_MOVE_LINEAR_REL, IOCTL_GP_MOVE_DIRECT}) {
    // Positions are read anew for each code, since the second move starts where the first one
    // ended and the distances add to that.
    const std::int32_t p1 = card.Position(1);
    const std::int32_t p4 = card.Position(4);
    ASSERT_EQ(card.Move(code, id, {12000, -7000}), kOk);
    EXPECT_EQ(card.GroupError(0), kOk);
    ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_READY));
    // The positions start at byte 16, four bytes each in member order: axis 1 at 16 and axis 4 at
    // 20. The count is at 48.
    Message pos = card.Read(IOCTL_GP_GET_CMD_POSITIONS, id, 56);
    EXPECT_EQ(pos.Get<std::uint32_t>(52), kOk);
    EXPECT_EQ(pos.Get<std::uint32_t>(48), 2u);
    EXPECT_EQ(pos.Get<std::int32_t>(16), p1 + 12000);
    EXPECT_EQ(pos.Get<std::int32_t>(20), p4 - 7000);
  }
}

TEST(GroupHandlers, MoreThanEightPartsAreRefusedBeforeAnythingIsPosted) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1});
  const std::uint32_t host = card.GroupHost(0);
  EXPECT_EQ(card.Move(IOCTL_GP_MOVE_LINEAR_ABS, id, {100, 100}, 8000, 9), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(card.GroupHost(0), host);
  // A count above the members is the firmware's to refuse, in the reply.
  EXPECT_EQ(card.Move(IOCTL_GP_MOVE_LINEAR_ABS, id, {100, 100}, 8000, 3), MVX_ERR_GP_INVALID_AXIS_COUNT);
  EXPECT_EQ(card.GroupError(0), MVX_ERR_GP_INVALID_AXIS_COUNT);
}

// ---------------------------------------------------------------- arcs

// A half circle about (10000, 0) clockwise, as the driver sends it in each
// request kind; a helix adds a third member's rise, a 3-D arc its normal.
struct ArcRequest {
  std::uint32_t code;
  std::vector<std::uint8_t> bytes;
  // Byte offset of the status word in the reply; the three request structs have it in different
  // places, so it travels with the bytes.
  std::size_t status;
};

template <typename R>
std::vector<std::uint8_t> Bytes(const R& r) {
  std::vector<std::uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

constexpr double kRadius = 10000.0;
constexpr std::uint32_t kHalf = 31416;  // trunc(10000 x pi + 0.5)

// A template because the three arc requests share these field names but not a common type; the
// cast takes whatever type the request gives dec_distance. Its arguments repeat the speeds set
// above it and must stay equal to them.
template <typename R>
void Profile(R& r) {
  r.start_vel = 1000;
  r.drive_vel = 20000;
  r.acc = 200000;
  r.dec = 200000;
  r.dec_distance = static_cast<decltype(r.dec_distance)>(fw::FwRampDistance(20000, 1000, 200000));
}

// Seen from the start (0, 0), the centre (10000, 0) and the end (20000, 0) lie on one line, which
// makes the arc exactly half a circle of radius 10,000.
ArcRequest Circular(std::uint32_t code, std::uint64_t id, std::uint32_t count = 2) {
  GpArcRequest r{};
  r.group_token = id;
  r.end[0] = 20000;
  r.center[0] = 10000;
  r.center[2] = 77;  // beyond the count: not sent
  Profile(r);
  r.direction = 1;
  r.radius = static_cast<float>(kRadius);
  r.member_count = count;
  r.inverse_radius = 1.0 / kRadius;
  r.arc_length = kHalf;
  r.ratio[0] = 1.0f;
  r.ratio[1] = 1.0f;
  return {code, Bytes(r), 144};
}

ArcRequest Helix(std::uint32_t code, std::uint64_t id, std::uint32_t count = 3) {
  GpHelixRequest r{};
  r.group_token = id;
  r.end[0] = 20000;
  r.end[2] = 5000;
  r.center[0] = 10000;
  Profile(r);
  r.direction = 1;
  r.radius = static_cast<float>(kRadius);
  r.member_count = count;
  r.inverse_radius = 1.0 / kRadius;
  r.arc_length = kHalf;
  r.ratio[0] = 1.0f;
  r.ratio[1] = 1.0f;
  // The third member's share per unit of arc: 5000 / 31416 is about 0.159, which over the whole
  // arc length gives the rise of 5,000.
  r.ratio[2] = static_cast<float>(5000.0 / kHalf);
  return {code, Bytes(r), 112};
}

ArcRequest Arc3D(std::uint32_t code, std::uint64_t id, std::uint32_t count = 3) {
  Gp3DArcRequest r{};
  r.group_token = id;
  // The same half circle in the plane x-z, about the normal (0, 1, 0): z
  // rises and comes back to 0.
  r.end[0] = 20000;
  r.center[0] = 10000;
  Profile(r);
  r.direction = 1;
  r.radius = static_cast<float>(kRadius);
  r.axis_count = count;
  r.inverse_radius = 1.0 / kRadius;
  // This request keeps the arc length as a signed value, hence the cast.
  r.arc_length = static_cast<std::int32_t>(kHalf);
  r.normal[1] = 1.0f;
  return {code, Bytes(r), 104};
}

TEST(GroupHandlers, ArcsHelicesAnd3DArcsArePostedAsSentAndEndOnTheirEnds) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t two = card.Form({0, 1});
  const std::uint64_t three = card.Form({2, 3, 4});
  // `code` and `variant` are what the firmware's command record should hold after the request; the
  // spatial arcs sent with a _V code differ from the others in both.
  struct Case {
    ArcRequest request;
    unsigned group;
    std::uint8_t code;
    std::uint8_t variant;
  };
  const Case cases[] = {
      {Circular(IOCTL_GP_MOVE_CIRCULAR_REL, two), 0, GPCMD_MOVE_ARC, 0},
      {Circular(IOCTL_GP_MOVE_CIRCULAR_ABS, two), 0, GPCMD_MOVE_ARC, 0},
      {Helix(IOCTL_GP_MOVE_HELIX, three), 1, GPCMD_MOVE_HELIX, 0},
      {Helix(IOCTL_GP_MOVE_HELIX_ALT, three), 1, GPCMD_MOVE_HELIX, 0},
      {Arc3D(IOCTL_GP_MOVE_3D_ARC_REL, three), 1, GPCMD_MOVE_3D_ARC, 0},
      {Arc3D(IOCTL_GP_MOVE_3D_ARC_ABS, three), 1, GPCMD_MOVE_3D_ARC, 0},
      {Arc3D(IOCTL_GP_MOVE_3D_ARC_REL_V, three), 1, GPCMD_MOVE_3D_ARC_V, 1},
      {Arc3D(IOCTL_GP_MOVE_3D_ARC_ABS_V, three), 1, GPCMD_MOVE_3D_ARC_V, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.code);
    const std::uint64_t id = c.group == 0 ? two : three;
    // Group 0 is made of axes 0 and 1, group 1 of axes 2, 3 and 4, so this is the axis of the
    // group's first member.
    const unsigned first = c.group == 0 ? 0 : 2;
    const std::int32_t p0 = card.Position(first);
    const std::int32_t p1 = card.Position(first + 1);
    // For group 0 this axis is no member; the value is used further down for group 1 alone.
    const std::int32_t p2 = card.Position(first + 2);
    Message m(c.request.bytes.size());
    std::memcpy(m.bytes.data(), c.request.bytes.data(), m.bytes.size());
    card.Send(c.request.code, m);
    ASSERT_EQ(m.Get<std::uint32_t>(c.request.status), kOk);
    ASSERT_EQ(card.GroupError(c.group), kOk);
    ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_READY));
    // The record still holds the posted command once the motion has ended, so it can be copied
    // after the wait without racing the run.
    const fw::GroupCommandRecord t = card.dev().firmware->Group(static_cast<int>(c.group)).command[0];
    EXPECT_EQ(t.code, c.code);
    // Byte 101 travels with the spatial arcs only.
    if (c.code == GPCMD_MOVE_3D_ARC || c.code == GPCMD_MOVE_3D_ARC_V) {
      EXPECT_EQ(t.axis_index, c.variant);
    }
    EXPECT_EQ(t.arc_direction, 1);
    EXPECT_EQ(t.path_length, kHalf);
    // An exact comparison of doubles is right here: the value is passed through as sent and not
    // computed again.
    EXPECT_EQ(t.angle_per_unit, 1.0 / kRadius);
    float radius = 0.0f;
    // The record carries the radius as the bit pattern of a float in `value`, so it is copied out
    // and not converted.
    std::memcpy(&radius, &t.value, 4);
    EXPECT_EQ(radius, 10000.0f);
    EXPECT_EQ(t.centre[0], 10000);
    // The circular requests put 77 there, past their count of two. Reading 0 shows that the
    // service copies just the counted parts.
    EXPECT_EQ(t.centre[2], 0);
    EXPECT_EQ(t.end[0], 20000);
    // Holds for the _ABS codes as well as the _REL ones: the numbers that reach the service are
    // distances from the current position in both.
    EXPECT_EQ(card.Position(first), p0 + 20000);
    EXPECT_EQ(card.Position(first + 1), p1);
    if (c.group == 1) {
      EXPECT_EQ(t.axis_count, 3);
      // The helix ends 5,000 higher; the spatial arc's third axis swings out and returns to where
      // it began.
      EXPECT_EQ(card.Position(first + 2), p2 + (c.code == GPCMD_MOVE_HELIX ? 5000 : 0));
    } else {
      EXPECT_EQ(t.axis_count, 2);
    }
  }
}

TEST(GroupHandlers, ArcCountsAboveEightAndTooFewMembersAreRefusedBeforeAnythingIsPosted) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t two = card.Form({0, 1});
  const std::uint32_t host = card.GroupHost(0);
  // Two reasons for one answer: the circular requests claim 9 and 265 members, while the helix and
  // the 3-D arcs need three members and this group has two. A line whose count merely exceeds the
  // members is left to the firmware instead.
  for (const ArcRequest& r :
       {Circular(IOCTL_GP_MOVE_CIRCULAR_REL, two, 9), Circular(IOCTL_GP_MOVE_CIRCULAR_ABS, two, 0x109),
        Helix(IOCTL_GP_MOVE_HELIX, two), Arc3D(IOCTL_GP_MOVE_3D_ARC_ABS, two), Arc3D(IOCTL_GP_MOVE_3D_ARC_REL_V, two)}) {
    SCOPED_TRACE(r.code);
    Message m(r.bytes.size());
    std::memcpy(m.bytes.data(), r.bytes.data(), m.bytes.size());
    card.Send(r.code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(r.status), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    EXPECT_EQ(card.GroupHost(0), host);
  }
  const std::uint64_t three = card.Form({2, 3, 4});
  const std::uint32_t host1 = card.GroupHost(1);
  // This group has the three members such arcs need, so here the count alone is refused.
  for (const ArcRequest& r : {Helix(IOCTL_GP_MOVE_HELIX, three, 12), Arc3D(IOCTL_GP_MOVE_3D_ARC_ABS_V, three, 255)}) {
    Message m(r.bytes.size());
    std::memcpy(m.bytes.data(), r.bytes.data(), m.bytes.size());
    card.Send(r.code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(r.status), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    EXPECT_EQ(card.GroupHost(1), host1);
  }
}

// Ticks the card on a thread of its own and reads group 0's command
// velocity after every cycle: on a busy machine a whole line can run
// between two reads of another thread.
class PeakTicker {
 public:
  explicit PeakTicker(Card& card)
      : card_(card), thread_([this] {
          while (run_) {
            card_.Tick(1);
            const std::int32_t v = fw::SharedField(card_.dev().shared_block->group_status[0].command_velocity);
            if (v > peak_) peak_ = v;
            std::this_thread::yield();
          }
        }) {}
  // The flag must fall before the join, or the loop would not end. The card has to outlive the
  // ticker, so a test declares the card first.
  ~PeakTicker() {
    run_ = false;
    thread_.join();
  }
  PeakTicker(const PeakTicker&) = delete;
  PeakTicker& operator=(const PeakTicker&) = delete;
  std::int32_t peak() const { return peak_; }
  void Reset() { peak_ = 0; }

 private:
  Card& card_;
  std::atomic<bool> run_{true};
  std::atomic<std::int32_t> peak_{0};
  // Declared last on purpose: members are initialised in this order, and the thread reads `run_`
  // and `peak_` as soon as it starts.
  std::thread thread_;
};

TEST(GroupHandlers, TheMastersAxisMoveAndAGroupLineEachRunWithTheirOwnSpeedBlock) {
  // The card does not tick by itself, so the ticker below runs the cycles and no velocity passes
  // between two of its reads.
  Card card(0xAA000000, false);
  ASSERT_TRUE(card.ok());
  PeakTicker ticker(card);
  const std::uint64_t id = card.Form({0, 1});
  Message move(48);
  // Moves axis 0, the later line's master, by 3,000 with slower speeds than the line's, so that a
  // mix-up of the two profiles would show.
  move.Put<std::uint16_t>(4, 0).Put<std::uint8_t>(6, 1).Put<std::int32_t>(8, 3000);
  move.Put<std::int32_t>(16, 500).Put<std::int32_t>(20, 3000).Put<std::int32_t>(24, 100000).Put<std::int32_t>(28, 100000);
  card.Send(IOCTL_AX_MOVE_REL, move);
  ASSERT_EQ(move.Get<std::uint32_t>(44), kOk);
  const fw::AxisStatusBlock& master = card.dev().shared_block->axis_status[0];
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return fw::SharedField(master.state) == MVX_AX_STATE_READY; },
                                 std::chrono::seconds(60)));
  // Forgets what was seen before the line, so that a peak above 0 further down can come from the
  // group's motion alone.
  ticker.Reset();
  ASSERT_EQ(card.Move(IOCTL_GP_MOVE_LINEAR_REL, id, {30000, 30000}, 9000), kOk);
  ASSERT_EQ(card.GroupError(0), kOk);
  // The group runs its own profile; an axis move posted to the master
  // meanwhile is refused and changes nothing of it.
  card.Send(IOCTL_AX_MOVE_REL, move);
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->last_error.axis[0]), MVX_ERR_AX_INVALID_STATE);
  // Ready before its first cycle too: only a group seen moving is done.
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return ticker.peak() > 0 && card.State(id) == fw::GP_PUB_READY; },
                                 std::chrono::seconds(60)));
  // The line has to reach its own drive speed of 9,000; had the axis move's profile been used, the
  // peak would stay at 3,000. The upper bound leaves a margin of 100.
  EXPECT_GE(ticker.peak(), 9000);
  EXPECT_LE(ticker.peak(), 9100);
  // 3,000 from the axis move plus 30,000 from the line; the refused second axis move adds nothing.
  EXPECT_EQ(card.Position(0), 3000 + 30000 * 1);
}

TEST(GroupHandlers, VelocityByValueAndByRatePauseAndResume) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({2, 5});
  EXPECT_EQ(card.Stop(IOCTL_GP_STOP_DEC, id), kOk);  // a ready group: nothing to stop
  const fw::GroupStatusBlock* st = &card.dev().shared_block->group_status[0];
  auto velocity = [&] { return fw::SharedField(st->command_velocity); };
  // The distances are long so that the line is still running through the speed changes, the pause
  // and the resume that follow.
  ASSERT_EQ(card.Move(IOCTL_GP_MOVE_LINEAR_REL, id, {400000, 300000}), kOk);
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return velocity() == 8000; }, std::chrono::seconds(60)));
  ASSERT_EQ(card.ChangeVel(id, 12000, 0), kOk);
  EXPECT_EQ(card.GroupError(0), kOk);
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return velocity() == 12000; }, std::chrono::seconds(60)));
  // By rate: 50 % of the programmed 8,000.
  ASSERT_EQ(card.ChangeVel(id, 50, 1), kOk);
  EXPECT_EQ(card.GroupError(0), kOk);
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return velocity() == 4000; }, std::chrono::seconds(60)));
  // 500 lies below the line's start speed of 1,000. The refusal is seen twice, in the reply and in
  // the group's last error.
  EXPECT_EQ(card.ChangeVel(id, 500, 0), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);  // the firmware refuses it
  EXPECT_EQ(card.GroupError(0), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);

  ASSERT_EQ(card.Plain(IOCTL_GP_PAUSE_MOTION, id), kOk);
  ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_PAUSED));
  ASSERT_EQ(card.Plain(IOCTL_GP_RESUME_MOTION, id), kOk);
  ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_MOVING));
  ASSERT_EQ(card.Stop(IOCTL_GP_STOP_EMG, id), kOk);
  ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_READY));
  // Short of the target, which shows that the stop ended the line and that it had not simply run
  // out.
  EXPECT_LT(card.Position(2), 400000);
  EXPECT_EQ(card.Plain(IOCTL_GP_RESET_ERROR, id), kOk);
}

// ---------------------------------------------------------------- the path buffer

// A path batch as the driver sends it.
class Batch {
 public:
  // Kept on the heap because a batch is more than 81,000 bytes long.
  explicit Batch(std::uint64_t id) : b_(std::make_unique<PathBatch>()) {
    std::memset(b_.get(), 0, sizeof(PathBatch));
    b_->group_token = id;
  }
  // Adds one straight segment and returns it, so that a caller can still change fields such as the
  // drive speed. Command 1 is a plain line, which the firmware queues as kind 'a'.
  PathSegment& Line(const std::vector<std::int32_t>& d, std::uint8_t command = 1, std::uint8_t mode = 0) {
    PathSegment& s = Next(command, mode);
    fw::FwPathVector v;
    fw::FwLineByLength(v, d.data(), static_cast<int>(d.size()));
    s.axis_count = static_cast<std::uint16_t>(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      s.end[i] = d[i];
      s.ratio[i] = v.ratio[i];
    }
    s.length = v.length;
    return s;
  }
  // Takes the next unused segment and counts it. The index is not checked, so a test may add at
  // most kPathBatchSegments to one batch.
  PathSegment& Next(std::uint8_t command, std::uint8_t mode = 0) {
    PathSegment& s = b_->segments[b_->count++];
    s.command = command;
    s.blend_mode = mode;
    s.start_vel = 1000;
    s.drive_vel = 8000;
    s.acc = 100000;
    s.dec = 100000;
    return s;
  }
  // The speed entry that ends the path with its deceleration.
  void End() { Next(0).dec_distance = fw::FwRampDistance(8000, 1000, 100000); }
  // Changes the count without adding segments, for a batch that claims more than it can hold.
  void SetCount(std::uint32_t n) { b_->count = n; }

  // Sends the batch; its status.
  std::uint32_t Send(Card& card) {
    Message m(sizeof(PathBatch));
    std::memcpy(m.bytes.data(), b_.get(), sizeof(PathBatch));
    card.Send(IOCTL_GP_ADD_PATH, m);
    return m.Get<std::uint32_t>(81624);
  }

 private:
  std::unique_ptr<PathBatch> b_;
};

GpPathStatusRequest PathStatus(Card& card, std::uint64_t id) {
  Message m = card.Read(IOCTL_GP_GET_PATH_STATUS, id, sizeof(GpPathStatusRequest));
  GpPathStatusRequest r;
  std::memcpy(&r, m.bytes.data(), sizeof r);
  return r;
}

TEST(PathHandlers, ABatchStopsAtItsFirstRefusedSegment) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1, 2});
  Batch b(id);
  b.Line({100, 0});
  // Placed between two good segments, so the queue shows both halves of the rule: the first one
  // stays queued and the third is not reached.
  b.Line({0, 100}, 9);  // no segment has path command 9
  b.Line({100, 100});
  EXPECT_EQ(b.Send(card), kMailboxBadPathSegment);
  EXPECT_EQ(PathStatus(card, id).queued, 1u);

  // More segments than a batch holds: nothing is queued.
  Batch big(id);
  big.Line({1, 1});
  big.SetCount(kPathBatchSegments + 1);
  EXPECT_EQ(big.Send(card), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(PathStatus(card, id).queued, 1u);

  // More axes than members, and more than a segment holds.
  Batch wide(id);
  // Four axes for a group of three.
  wide.Line({1, 1, 1, 1});
  EXPECT_EQ(wide.Send(card), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(PathStatus(card, id).queued, 1u);
}

TEST(PathHandlers, AFullRingStopsTheBatchWithTheFirmwaresAnswer) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1});
  int sent = 0;
  std::uint32_t status = kOk;
  // The limit of 20 ends the loop even if the ring were never reported full.
  while (status == kOk && sent < 20) {
    Batch b(id);
    for (std::uint32_t i = 0; i < kPathBatchSegments; ++i) b.Line({10, 0});
    status = b.Send(card);
    ++sent;
  }
  EXPECT_EQ(status, MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  EXPECT_EQ(sent, 17);  // 16 x 600 + 401 fit
  EXPECT_EQ(card.GroupError(0), MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  const GpPathStatusRequest st = PathStatus(card, id);
  // Sixteen batches of 600 make 9,600; the seventeenth still gets 401 segments in before it is
  // refused, and those stay queued.
  EXPECT_EQ(st.queued, 10001u);
  EXPECT_EQ(st.free_slots, 0u);
}

TEST(PathHandlers, PathCommandsBecomeTheirKinds) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1, 2});
  Batch b(id);
  struct Case {
    std::uint8_t command, kind, direction, variant;
  };
  // Path command, then the expected kind, direction and variant. Commands 54 and 57 share a kind
  // and differ in direction, 1 against 0xFF; the kinds without a direction expect 0.
  const Case cases[] = {{54, 'x', 1, 1}, {21, 'e', 1, 0}, {24, 'e', 0xFF, 0}, {57, 'x', 0xFF, 1},
                        {4, 'c', 0xFF, 0}, {28, 'p', 0xFF, 0}, {93, 'p', 1, 0},   {61, 'y', 0xFF, 0},
                        {88, 142, 0xFF, 0}, {12, 'j', 0, 0},  {180, '`', 0, 0}};
  for (const Case& k : cases) {
    PathSegment& s = b.Line({30, 40, 0}, k.command);
    // Set on the line segments too, so that the check further down can show that the centre is
    // dropped for them.
    s.center[0] = 5;
    s.center[1] = -7;
    s.inverse_radius = 0.25;
  }
  ASSERT_EQ(b.Send(card), kOk);
  const fw::GroupRecord& G = card.dev().firmware->Group(0);
  // The ring was empty, so segment i of the batch sits in slot i.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fw::GroupCommandRecord& c = G.slots[i].command;
    EXPECT_EQ(c.segment_kind, cases[i].kind) << int(cases[i].command);
    EXPECT_EQ(c.arc_direction, cases[i].direction) << int(cases[i].command);
    EXPECT_EQ(c.axis_index, cases[i].variant) << int(cases[i].command);
  }
  // Arcs carry their centre and angle rate; lines do not.
  EXPECT_EQ(G.slots[0].command.centre[1], -7);
  EXPECT_EQ(G.slots[0].command.angle_per_unit, 0.25);
  // Slot 9 is command 12, a kind without a direction: the -7 it was sent with has not been copied.
  EXPECT_EQ(G.slots[9].command.centre[1], 0);

  // Every refused code of the plain table, and the robot table's own.
  for (int c = 0; c < 256; ++c) {
    const bool refused = c == 9 || c == 10 || c == 91 || c == 92 || (c >= 117 && c <= 159) || c == 161 ||
                         c == 162 || (c >= 171 && c <= 179) || c >= 181;
    EXPECT_EQ(PlainPathKind(static_cast<std::uint8_t>(c)).kind == 0, refused) << c;
  }
  EXPECT_EQ(RobotPathKind(170).kind, GPCMD_RB_MOVE_ARC_ABS);
  EXPECT_EQ(RobotPathKind(170).direction, 0xFF);
  EXPECT_EQ(RobotPathKind(1).kind, 0);
}

TEST(PathHandlers, PathAndIndexStatusReadBackWhatWasQueued) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({0, 1, 2});
  Batch b(id);
  b.Line({300, -400, 500}).drive_vel = 6000;
  // Built by hand and not with Line, because an arc brings its own length and centre.
  PathSegment& arc = b.Next(4);
  arc.axis_count = 2;
  arc.center[0] = 50;
  arc.center[1] = 60;
  arc.end[0] = 100;
  arc.end[1] = 120;
  arc.length = 200;
  ASSERT_EQ(b.Send(card), kOk);
  const GpPathStatusRequest st = PathStatus(card, id);
  EXPECT_EQ(st.status, kOk);
  EXPECT_EQ(st.queued, 2u);
  // The free count runs down from 10,000, although the ring accepts 10,001 segments before it
  // reports an overflow.
  EXPECT_EQ(st.free_slots, 9998u);
  EXPECT_EQ(st.index, 0u);
  // Kind and axis count describe the slot at `index`, here the line in slot 0, and not the segment
  // queued last.
  EXPECT_EQ(st.kind, std::uint32_t{'a'});
  EXPECT_EQ(st.axis_count, 3u);

  const auto slot = [&](std::uint32_t index) {
    Message m(sizeof(GpPathIndexStatusRequest));
    m.Put<std::uint64_t>(8, id).Put<std::uint32_t>(16, index);
    card.Send(IOCTL_GP_GET_PATH_INDEX_STATUS, m);
    GpPathIndexStatusRequest r;
    std::memcpy(&r, m.bytes.data(), sizeof r);
    return r;
  };
  const GpPathIndexStatusRequest line = slot(0);
  ASSERT_EQ(line.status, kOk);
  EXPECT_EQ(line.kind, 'a');
  EXPECT_EQ(line.drive_vel, 6000u);
  EXPECT_EQ(line.start_vel, 1000u);
  EXPECT_EQ(line.end[0], 300);
  EXPECT_EQ(line.end[1], -400);
  EXPECT_EQ(line.end[2], 500);
  const GpPathIndexStatusRequest a = slot(1);
  EXPECT_EQ(a.kind, 'c');
  EXPECT_EQ(a.direction, 0xFF);
  EXPECT_EQ(a.center[0], 50);
  EXPECT_EQ(a.center[1], 60);
  EXPECT_EQ(a.end[1], 120);
  // The first index past the ring: its 10,001 slots are numbered 0 to 10,000.
  EXPECT_EQ(slot(10001).status, MVX_ERR_GP_INVALID_PATH_RANGE);
}

TEST(PathHandlers, APathRunsAndARangeRepeatsOverTheHandshake) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::uint64_t id = card.Form({3, 4});
  Batch b(id);
  // Five times (1000, 500): axis 3 should end at 5,000 and axis 4 at 2,500.
  for (int i = 0; i < 5; ++i) b.Line({1000, 500});
  b.End();
  ASSERT_EQ(b.Send(card), kOk);
  ASSERT_EQ(card.Plain(IOCTL_GP_MOVE_PATH, id), kOk);
  EXPECT_EQ(card.GroupError(0), kOk);
  // The position is awaited before the state, since a group may still read ready before its first
  // cycle.
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return card.Position(3) == 5000; }, std::chrono::seconds(60)));
  ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_READY));
  EXPECT_EQ(card.Position(4), 2500);
  // A path run once uses up its segments, so the next batch starts with an empty queue.
  EXPECT_EQ(PathStatus(card, id).queued, 0u);

  Batch again(id);
  for (int i = 0; i < 4; ++i) again.Line({100, 0});
  again.End();
  ASSERT_EQ(again.Send(card), kOk);
  GpSelPathRequest sel{};
  sel.group_token = id;
  sel.first = 1;
  sel.last = 2;
  // `runs` counts the repeats after the first pass, so 2 gives three passes. Slots 1 to 2, both
  // included, move axis 3 by 200 each pass: 5,000 + 3 x 200 = 5,600.
  sel.runs = 2;
  Message m(sizeof sel);
  std::memcpy(m.bytes.data(), &sel, sizeof sel);
  card.Send(IOCTL_GP_MOVE_SEL_PATH, m);
  ASSERT_EQ(m.Get<std::uint32_t>(28), kOk);
  EXPECT_EQ(card.GroupError(0), kOk);
  // Slots 1 and 2, three times.
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return card.Position(3) == 5600; }, std::chrono::seconds(60)));
  ASSERT_TRUE(card.WaitGroupState(id, fw::GP_PUB_READY));
  // Checked again once the group is ready: a further pass would have carried the axis beyond 5,600
  // after the first wait.
  EXPECT_EQ(card.Position(3), 5600);

  EXPECT_EQ(card.Plain(IOCTL_GP_RESET_PATH, id), kOk);
  EXPECT_EQ(PathStatus(card, id).queued, 0u);
  // With the queue emptied by the reset there is nothing to run, and the firmware's refusal
  // appears both in the reply and as the group's last error.
  EXPECT_EQ(card.Plain(IOCTL_GP_MOVE_PATH, id), MVX_ERR_GP_INVALID_PATH_COUNT);
  EXPECT_EQ(card.GroupError(0), MVX_ERR_GP_INVALID_PATH_COUNT);
}

}  // namespace
