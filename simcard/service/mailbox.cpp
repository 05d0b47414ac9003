#include "simcard/service/mailbox.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::service {

namespace {

// Spins (never sleeps) until `us` microseconds have passed on the monotonic
// clock or the handshake is idle, so that an acknowledgement is seen as soon
// as it comes, not only at the end of a poll step.
void SpinMicroseconds(unsigned us, const fw::HandshakePair& pair) {
  const auto start = std::chrono::steady_clock::now();
  const auto step = std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() - start < step && fw::HandshakeState(pair) != 0) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    std::this_thread::yield();
  }
}

// One field of a record copied whole from the same field of another.
template <typename Field>
void CopyField(Field& to, const Field& from) {
  std::memcpy(&to, &from, sizeof to);
}

// Start and driving velocity, the S-curve or the trapezoid pair, and the
// profile type (1 for S-curve) of a speed block.
template <typename Speed>
void WriteSpeedBlock(fw::SpeedBlock& b, const Speed& p, bool s_curve) {
  b.start_velocity = p.start_vel;
  b.driving_velocity = p.drive_vel;
  b.acceleration = s_curve ? p.s_acc : p.trap_acc;
  b.deceleration = s_curve ? p.s_dec : p.trap_dec;
  b.profile_type = s_curve ? 1 : 0;
}

// The commands whose S-curve travels with its rates: the card derives the
// jerk of each ramp from them (point-to-point and velocity moves, on their
// own or for a simultaneous start, and the homing runs).
bool TakesSCurveRates(std::uint8_t type) {
  return type == fw::AXCMD_MOVE || type == fw::AXCMD_MOVE_VEL || type == fw::AXCMD_SIM_START_SUSPEND ||
         type == fw::AXCMD_SIM_START_SUSPEND_VEL || type == fw::AXCMD_HOME || type == fw::AXCMD_HOME_EX;
}

// An axis command's speed block takes the S-curve pair when either of its
// values is set (for a command that takes them, the rates and the profile
// type that says so), and the direction byte.
void WriteAxisSpeedBlock(fw::SpeedBlock& b, const AxisCommandParams& p, std::uint8_t type) {
  const bool s_curve = p.s_acc != 0 || p.s_dec != 0;
  WriteSpeedBlock(b, p, s_curve);
  if (s_curve && TakesSCurveRates(type)) {
    b.acceleration = p.trap_acc;
    b.deceleration = p.trap_dec;
    b.profile_type = fw::kProfileSCurveRates;
  }
  b.direction = p.direction;
}

enum class AxisFields {
  kMove,        // distance, deceleration distance, speed block
  kHome,        // as kMove, and the home mode's low byte
  kFollow,      // deceleration distance, speed block
  kSpeed,       // speed block
  kChangePos,   // distance, direction byte
  kValue,       // distance (the value)
  kChangeVel,   // driving velocity; profile type; bytes 16..27 cleared
  kChangeVelEx, // driving velocity, trapezoid pair; profile type; 24..27 cleared
  kStopDecEx,   // trapezoid deceleration
  kBit,         // bit value
  kNothing,
  kInvalid,
};

AxisFields AxisFieldsOf(std::uint8_t type) {
  switch (type) {
    case 1: case 2: case 10: case 20: case 21: case 28: case 37:
      return AxisFields::kMove;
    case 9:
      return AxisFields::kHome;
    case 33: case 36: case 38:
      return AxisFields::kFollow;
    case 3: case 14: case 22: case 81: case 82: case 85:
      return AxisFields::kSpeed;
    case 17:
      return AxisFields::kChangePos;
    case 25: case 26: case 50:
      return AxisFields::kValue;
    case 18:
      return AxisFields::kChangeVel;
    case 27:
      return AxisFields::kChangeVelEx;
    case 15:
      return AxisFields::kStopDecEx;
    case 19: case 29:
      return AxisFields::kBit;
    case 4: case 5: case 11: case 12: case 13: case 23: case 24: case 84:
      return AxisFields::kNothing;
    default:
      return AxisFields::kInvalid;
  }
}

enum class GroupFields {
  k3dArc,       // axis index, then as kArc
  kArc,         // arc direction, value, angle per unit, centre, then as kLine
  kLine,        // axis count, path length, ratios, ends
  kChangeVel,   // none; the master's acceleration words cleared
  kAddPath,     // path segment, then segment kind and sub-mode
  kMember,      // axis index
  kDrive,       // axis index and segment kind
  kSelPath,     // the first two end words, segment kind
  kNone,
  kInvalid,
};

GroupFields GroupFieldsOf(std::uint8_t code) {
  switch (code) {
    case GPCMD_MOVE_3D_ARC: case GPCMD_MOVE_3D_ARC_V:
      return GroupFields::k3dArc;
    case GPCMD_MOVE_ARC: case GPCMD_RESERVED_100: case GPCMD_MOVE_HELIX: case GPCMD_MOVE_ARC_W:
    case GPCMD_MOVE_HELIX_Y: case GPCMD_RB_MOVE_ARC: case GPCMD_RB_MOVE_ARC_ABS: case GPCMD_CMD142:
      return GroupFields::kArc;
    case GPCMD_MOVE_LINE: case GPCMD_RESERVED_98: case GPCMD_MOVE_DIRECT: case GPCMD_RESERVED_107:
    case GPCMD_RB_MOVE_REL: case GPCMD_RB_MOVE_ABS: case GPCMD_RB_MOVE_DIRECT_REL: case GPCMD_RB_MOVE_DIRECT_ABS:
    case GPCMD_RB_MOVE_LINEAR_REL: case GPCMD_RB_MOVE_LINEAR_ABS:
      return GroupFields::kLine;
    case GPCMD_CHANGE_VEL:
      return GroupFields::kChangeVel;
    case GPCMD_ADD_PATH:
      return GroupFields::kAddPath;
    case GPCMD_ADD_AXIS: case GPCMD_REMOVE_AXIS:
      return GroupFields::kMember;
    case GPCMD_JOG: case GPCMD_RB_SET_EXT_DRIVE: case GPCMD_CMD141:
      return GroupFields::kDrive;
    case GPCMD_MOVE_SEL_PATH:
      return GroupFields::kSelPath;
    case GPCMD_STOP_DEC: case GPCMD_STOP_EMG: case GPCMD_RESET_ERROR: case GPCMD_RESET_PATH: case GPCMD_MOVE_PATH:
    case GPCMD_PAUSE: case GPCMD_RESUME: case GPCMD_RB_OPEN: case GPCMD_RB_CLOSE:
      return GroupFields::kNone;
    default:
      return GroupFields::kInvalid;
  }
}

bool PostsMasterSpeedBlock(GroupFields f) {
  switch (f) {
    case GroupFields::k3dArc: case GroupFields::kArc: case GroupFields::kLine:
    case GroupFields::kChangeVel: case GroupFields::kAddPath: case GroupFields::kDrive:
      return true;
    default:
      return false;
  }
}

void CopyLineFields(fw::GroupCommandRecord& rec, const fw::GroupCommandRecord& t) {
  rec.path_length = t.path_length;
  CopyField(rec.ratio, t.ratio);
  CopyField(rec.end, t.end);
}

void CopyArcFields(fw::GroupCommandRecord& rec, const fw::GroupCommandRecord& t) {
  rec.arc_direction = t.arc_direction;
  rec.value = t.value;
  CopyField(rec.angle_per_unit, t.angle_per_unit);
  CopyField(rec.centre, t.centre);
}

// A group's speed block in its master's axis record.
void WriteGroupSpeedBlock(fw::SpeedBlock& m, const GroupSpeedParams& s, std::uint8_t code) {
  WriteSpeedBlock(m, s, s.s_acc > 0 || s.s_dec > 0);  // signed test
  m.decel_distance = s.decel_distance;
  if (code != GPCMD_JOG) m.direction = 1;
}

// The group record of one queued path segment; false for a segment kind
// that no path segment has.
bool BuildPathSegmentCommand(fw::GroupCommandRecord& rec, const fw::GroupCommandRecord& t) {
  rec.axis_count = t.axis_count;
  std::memset(rec.centre, 0, sizeof rec.centre);
  switch (t.segment_kind) {
    case 96: case 111:
      return true;
    case 97: case 98: case 106: case 107: case 128: case 132: case 133: case 134: case 135:
      CopyLineFields(rec, t);
      return true;
    case 101: case 120:
      rec.axis_index = t.axis_index;
      [[fallthrough]];
    case 99: case 100: case 112: case 119: case 121: case 136: case 137: case 142:
      CopyArcFields(rec, t);
      CopyLineFields(rec, t);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool BuildPathSegment(const fw::GroupCommandRecord& tmpl, const GroupSpeedParams& s, fw::GroupCommandRecord& rec,
                      fw::SpeedBlock& master) {
  master = fw::SpeedBlock{};
  WriteGroupSpeedBlock(master, s, GPCMD_ADD_PATH);
  rec = fw::GroupCommandRecord{};
  if (!BuildPathSegmentCommand(rec, tmpl)) return false;
  rec.segment_kind = tmpl.segment_kind;
  rec.sub_mode = tmpl.sub_mode;
  rec.code = GPCMD_ADD_PATH;
  return true;
}

FirmwareMailbox::FirmwareMailbox(fw::SharedBlock& shared, SystemProcessor processor)
    : shared_(shared), processor_(std::move(processor)) {}

void FirmwareMailbox::SetSystemProcessor(SystemProcessor processor) {
  std::lock_guard<std::recursive_mutex> lock(system_lock_);
  processor_ = std::move(processor);
}

std::uint32_t FirmwareMailbox::WaitHandshakeAck(const fw::HandshakePair& pair) const {
  // The pair is looked at before each pause as well as after the last one:
  // a command already acknowledged (by the system-command processor, which
  // runs in this thread, or by a firmware cycle that came first) costs no
  // pause at all.
  for (unsigned poll = 0; poll < kAckPolls; ++poll) {
    if (fw::HandshakeState(pair) == 0) return 0;
    SpinMicroseconds(kAckPollMicroseconds, pair);
  }
  return fw::HandshakeState(pair);
}

MailboxResult FirmwareMailbox::SendAxisCommand(unsigned axis, const AxisCommandParams& p,
                                               std::uint8_t type, CommandReply reply) {
  if (axis >= 8) return kMailboxBadSize;
  std::lock_guard<std::recursive_mutex> lock(command_locks_[axis]);
  fw::HandshakePair& pair = shared_.axis_handshake[axis];
  if (WaitHandshakeAck(pair) != 0) return kMailboxNoAck;

  const AxisFields fields = AxisFieldsOf(type);
  if (fields == AxisFields::kInvalid) return kMailboxBadAxisCommand;

  fw::AxisCommandRecord& rec = staging_.axis_command[axis];
  fw::SpeedBlock& speed = rec.speed;
  switch (fields) {
    case AxisFields::kHome:
      rec.sub_argument = static_cast<std::uint8_t>(p.home_mode & 0xFF);
      [[fallthrough]];
    case AxisFields::kMove:
      rec.value = p.distance;
      speed.decel_distance = p.decel_distance;
      WriteAxisSpeedBlock(speed, p, type);
      break;
    case AxisFields::kFollow:
      speed.decel_distance = p.decel_distance;
      WriteAxisSpeedBlock(speed, p, type);
      break;
    case AxisFields::kSpeed:
      WriteAxisSpeedBlock(speed, p, type);
      break;
    case AxisFields::kChangePos:
      rec.value = p.distance;
      speed.direction = p.direction;
      break;
    case AxisFields::kValue:
      rec.value = p.distance;
      break;
    case AxisFields::kChangeVel:
      speed.driving_velocity = p.drive_vel;
      speed.profile_type = p.s_dec != 0 ? 1 : 0;
      speed.acceleration = 0;
      speed.deceleration = 0;
      speed.decel_distance = 0;
      break;
    case AxisFields::kChangeVelEx:
      speed.driving_velocity = p.drive_vel;
      speed.acceleration = p.trap_acc;
      speed.deceleration = p.trap_dec;
      speed.profile_type = p.s_dec != 0 ? 1 : 0;
      speed.decel_distance = 0;
      break;
    case AxisFields::kStopDecEx:
      speed.deceleration = p.trap_dec;
      break;
    case AxisFields::kBit:
      rec.sub_argument = p.bit_value;
      break;
    case AxisFields::kNothing:
    case AxisFields::kInvalid:
      break;
  }
  rec.type = type;

  if (!PostAndWait(pair, &shared_.axis_command[axis], &staging_.axis_command[axis],
                   sizeof(fw::AxisCommandRecord))) {
    return kMailboxNoAck;
  }
  // The acknowledgement was acquired: the verdict of its cycle is there.
  MailboxResult verdict = fw::SharedField(shared_.command_result.axis[axis]);
  // Setting a position takes two cycles: the command runs twice.
  if (type == 25 || type == 26) {
    fw::HostPost(pair, fw::kHandshakePosted);
    if (WaitHandshakeAck(pair) != 0) return kMailboxNoAck;
    if (verdict == kMailboxOk) verdict = fw::SharedField(shared_.command_result.axis[axis]);
  }
  return reply == CommandReply::kVerdict ? verdict : kMailboxOk;
}

MailboxResult FirmwareMailbox::SendGroupCommand(const fw::GroupCommandRecord* tmpl, unsigned group,
                                                unsigned master_axis, const GroupSpeedParams& s,
                                                CommandReply reply) {
  if (tmpl == nullptr) return kMailboxBadGroupCommand;
  if (group >= 4 || master_axis >= 8) return kMailboxBadSize;
  std::lock_guard<std::recursive_mutex> lock(command_locks_[8 + group]);
  fw::HandshakePair& pair = shared_.group_handshake[group];
  if (WaitHandshakeAck(pair) != 0) return kMailboxNoAck;

  // The group's speed block travels in the master axis's command record.
  // Holding that axis's lock until the group command is acknowledged keeps
  // an axis command to the master from overwriting it before the firmware
  // has taken it, and the reverse.
  std::lock_guard<std::recursive_mutex> master_lock(command_locks_[master_axis]);

  const fw::GroupCommandRecord& t = *tmpl;
  const std::uint8_t code = t.code;
  fw::SpeedBlock& m = staging_.axis_command[master_axis].speed;
  WriteGroupSpeedBlock(m, s, code);

  const GroupFields fields = GroupFieldsOf(code);
  if (fields == GroupFields::kInvalid) return kMailboxBadGroupCommand;
  if (fields == GroupFields::kChangeVel) {
    m.profile_type = s.s_dec > 0 ? 1 : 0;
    m.acceleration = 0;
    m.deceleration = 0;
  }

  const auto post_master = [&]() -> bool {
    // The master's own handshake must be idle: its record is not being
    // taken for an axis command while the group's speed block goes in.
    if (WaitHandshakeAck(shared_.axis_handshake[master_axis]) != 0) return false;
    fw::SharedStore(&shared_.axis_command[master_axis].speed, &staging_.axis_command[master_axis].speed,
                    fw::kGroupSpeedBytes);
    return true;
  };

  fw::GroupCommandRecord& rec = staging_.group_command[group];
  if (PostsMasterSpeedBlock(fields) && fields != GroupFields::kAddPath) {
    if (!post_master()) return kMailboxNoAck;
  }
  switch (fields) {
    case GroupFields::k3dArc:
      rec.axis_index = t.axis_index;
      [[fallthrough]];
    case GroupFields::kArc:
      CopyArcFields(rec, t);
      [[fallthrough]];
    case GroupFields::kLine:
      rec.axis_count = t.axis_count;
      CopyLineFields(rec, t);
      break;
    case GroupFields::kAddPath:
      if (!post_master()) return kMailboxNoAck;
      if (!BuildPathSegmentCommand(rec, t)) return kMailboxBadPathSegment;
      rec.segment_kind = t.segment_kind;
      rec.sub_mode = t.sub_mode;
      break;
    case GroupFields::kMember:
      rec.axis_index = t.axis_index;
      break;
    case GroupFields::kDrive:
      rec.axis_index = t.axis_index;
      rec.segment_kind = t.segment_kind;
      break;
    case GroupFields::kSelPath:
      rec.end[0] = t.end[0];
      rec.end[1] = t.end[1];
      rec.segment_kind = t.segment_kind;
      break;
    case GroupFields::kChangeVel:
    case GroupFields::kNone:
    case GroupFields::kInvalid:
      break;
  }
  rec.code = code;

  if (!PostAndWait(pair, &shared_.group_command[group], &staging_.group_command[group],
                   sizeof(fw::GroupCommandRecord))) {
    return kMailboxNoAck;
  }
  if (reply == CommandReply::kAcknowledgement) return kMailboxOk;
  return fw::SharedField(shared_.command_result.group[group]);
}

bool FirmwareMailbox::PostAndWait(fw::HandshakePair& pair, void* shared_record, const void* staged,
                                  std::size_t bytes) {
  fw::SharedStore(shared_record, staged, bytes);
  fw::HostPost(pair, fw::kHandshakePosted);
  return WaitHandshakeAck(pair) == 0;
}

bool FirmwareMailbox::RunSystemCommand() {
  fw::SharedStore(&shared_.system_command, &staging_.system_command, sizeof(fw::SystemCommandBlock));
  fw::HostPost(shared_.system_handshake, fw::kSystemPosted);
  if (processor_) processor_();
  return WaitHandshakeAck(shared_.system_handshake) == 0;
}

MailboxResult FirmwareMailbox::SendSystemCommand(std::uint16_t id, std::uint8_t index,
                                                 std::uint32_t sub_index, const void* data,
                                                 std::uint32_t byte_count) {
  // The data area holds 32 words; a longer block is refused before anything
  // is written.
  if (data != nullptr && byte_count > sizeof(fw::SystemCommandBlock::data)) return kMailboxBadSize;
  std::lock_guard<std::recursive_mutex> lock(system_lock_);
  fw::SystemCommandBlock& b = staging_.system_command;
  b.id = id;
  b.index = index;
  b.set_flag = 1;
  b.sub_index = sub_index;
  std::memset(b.data, 0, sizeof(b.data));
  if (data != nullptr && byte_count != 0) std::memcpy(b.data, data, byte_count);
  const std::uint32_t bytes = byte_count & 0xFFFF;
  b.word_count = (id == FWP_DEV_774) ? bytes / 2 : (bytes + 3) / 4;

  if (WaitHandshakeAck(shared_.system_handshake) != 0) return kMailboxNoAck;
  if (!RunSystemCommand()) return kMailboxNoAck;
  return fw::SharedField(shared_.system_command.result);
}

MailboxResult FirmwareMailbox::ReadSystemParameter(std::uint16_t id, std::uint8_t index,
                                                   std::uint32_t sub_index, std::uint32_t word_count,
                                                   std::uint32_t* buffer) {
  // No more words than the data area holds are ever asked for or copied out.
  if (word_count > kSystemDataWords) return kMailboxBadSize;
  if (buffer == nullptr && (word_count != 0 || id == FWP_EEPROM_READ)) return kMailboxBadSize;
  std::lock_guard<std::recursive_mutex> lock(system_lock_);
  if (WaitHandshakeAck(shared_.system_handshake) != 0) return kMailboxNoAck;

  fw::SystemCommandBlock& b = staging_.system_command;
  b.sub_index = sub_index;
  b.word_count = word_count;
  b.index = index;
  b.id = id;
  b.set_flag = 0;
  // The data words keep what the previous system command left, except for
  // the EEPROM read, which sends the record's two key words.
  if (id == FWP_EEPROM_READ) {
    b.data[0] = buffer[0];
    b.data[1] = buffer[1];
  }
  if (!RunSystemCommand()) return kMailboxNoAck;
  fw::SharedLoad(buffer, shared_.system_command.data, 4 * word_count);
  return fw::SharedField(shared_.system_command.result);
}

}  // namespace simcard::service
