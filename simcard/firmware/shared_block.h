#pragma once
// The simulated card's dual-port memory (SharedBlock) and the firmware's
// private copy of it (FwShadowBlock).
//
// Both blocks have one layout, word by word; everything is little-endian and
// a "word" is 32 bits (word n at byte 4 * n). Only bytes 0 to 1,975 are used;
// the SharedBlock's remaining bytes are never read or written.
//
// Sharing rules. The SharedBlock is shared without a lock between the host
// side (pipe threads of the service), the firmware cycle and the service's
// device thread. Therefore:
//  - Handshake words are read and written only through the atomic helpers
//    below: the host writes its record, then releases its host word
//    (HostPost); the firmware acquires the host word before copying the
//    record, and releases its acknowledge word after publishing status; the
//    host acquires the acknowledge word before it reads status.
//  - Event words: the firmware ORs bits in atomically (AtomicOr); the host
//    takes and clears a word with one atomic exchange (TakeEventWord), so no
//    bit raised in between is lost.
//  - Every other live region (records, status blocks, words 416 to 421 and
//    460 to 493) is moved word by word with relaxed atomic accesses
//    (SharedStore / SharedLoad / SharedZero, SharedField). A status block is
//    copied as a whole once per cycle; a reader may see a block half from one
//    cycle and half from the next, and relies on no more than one field.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace simcard::fw {

inline constexpr int kMaxAxes = 8;
inline constexpr int kMaxGroups = 4;
inline constexpr std::size_t kSharedBlockBytes = 40960;
inline constexpr std::size_t kCardMemoryUsedBytes = 1976;  // words 0 to 493
inline constexpr std::uint16_t kFwVersion = 0x1005;

// Handshake states: host XOR acknowledge.
inline constexpr std::uint32_t kHandshakeIdle = 0;
inline constexpr std::uint32_t kHandshakePosted = 3;  // axis and group pairs
inline constexpr std::uint32_t kHandshakeTaken = 2;   // axis and group pairs
inline constexpr std::uint32_t kSystemPosted = 1;     // system pair

// One handshake pair: the host word only the host changes and the
// acknowledge word only the firmware changes.
struct HandshakePair {
  std::uint32_t host;
  std::uint32_t ack;
};
using AxisHandshake = HandshakePair;
using GroupHandshake = HandshakePair;
using SystemHandshake = HandshakePair;

// Bytes 8 to 31 of an AxisCommandRecord: the profile a motion runs with.
struct SpeedBlock {
  std::int32_t start_velocity;     // pulses per second
  std::int32_t driving_velocity;   // for AXCMD_CHANGE_VEL: the new velocity
  std::int32_t acceleration;
  std::int32_t deceleration;
  std::int32_t decel_distance;     // pulses, as the driver computed it
  std::uint8_t direction;          // 1 forward, 0xFF backward (see the record)
  std::uint8_t profile_type;       // kProfile*; by-rate flag of types 18, 27
  std::uint8_t reserved[2];
};
static_assert(sizeof(SpeedBlock) == 24);

// Profile types of a speed block. An S-curve carries the jerks of its two
// ramps in the acceleration and deceleration words (pulses/s^3); one posted
// with its rates carries the acceleration and the deceleration themselves
// (pulses/s^2) in those words, and the card derives the jerk of each ramp
// from the ramp it shapes with its own S-curve percentage, taking the block
// to kProfileSCurve with the jerks of the move's ramps as it arms the
// motion.
inline constexpr std::uint8_t kProfileTrapezoid = 0;
inline constexpr std::uint8_t kProfileSCurve = 1;
inline constexpr std::uint8_t kProfileSCurveRates = 2;

// Bytes 32 to 59 of an AxisCommandRecord: the following commands' block.
struct FollowBlock {
  std::uint8_t master;             // axis index, group index, or 255 for the external input
  std::uint8_t options;            // bit 0 follow actual position; bit 1 align (gear)
  std::uint8_t reserved0[2];
  float ratio;                     // gear ratio; cam: slave scale
  std::int32_t cam_master_offset;
  std::int32_t cam_slave_offset;
  float cam_period_scale;
  float cam_master_scale;
  std::uint8_t cam_table;          // 0 to 2
  std::uint8_t reserved1[3];
};
static_assert(sizeof(FollowBlock) == 28);

struct AxisCommandRecord {
  std::uint8_t type;               // AXCMD_*; 0 = none
  std::uint8_t sub_argument;       // bit number/value of I/O commands, home mode
  std::uint16_t channel;           // DO channel less 4, or DI bit number
  std::int32_t value;              // distance, position or command value, pulses
  SpeedBlock speed;                // bytes 8 to 31
  FollowBlock follow;              // bytes 32 to 59
};
static_assert(sizeof(AxisCommandRecord) == 60);
static_assert(offsetof(AxisCommandRecord, type) == 0);
static_assert(offsetof(AxisCommandRecord, sub_argument) == 1);
static_assert(offsetof(AxisCommandRecord, channel) == 2);
static_assert(offsetof(AxisCommandRecord, value) == 4);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, start_velocity) == 8);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, driving_velocity) == 12);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, acceleration) == 16);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, deceleration) == 20);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, decel_distance) == 24);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, direction) == 28);
static_assert(offsetof(AxisCommandRecord, speed) + offsetof(SpeedBlock, profile_type) == 29);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, master) == 32);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, options) == 33);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, ratio) == 36);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, cam_master_offset) == 40);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, cam_slave_offset) == 44);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, cam_period_scale) == 48);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, cam_master_scale) == 52);
static_assert(offsetof(AxisCommandRecord, follow) + offsetof(FollowBlock, cam_table) == 56);

// The part of an axis record that a group command carries in its first
// member's AxisCommandRecord: bytes 8 to 31 (speed) and 32 to 59 (follow).
inline constexpr std::size_t kGroupSpeedOffset = 8;
inline constexpr std::size_t kGroupSpeedBytes = 24;
inline constexpr std::size_t kGroupFollowOffset = 32;
inline constexpr std::size_t kGroupFollowBytes = 28;

struct GroupCommandRecord {
  std::uint32_t value;             // path or arc parameter, per command
  std::uint32_t reserved0;
  double angle_per_unit;           // arcs and helices
  std::uint8_t arc_direction;      // 1 = negative angle
  std::uint8_t code;               // GPCMD_*; 0 = no command
  std::uint8_t axis_count;
  std::uint8_t sub_mode;
  std::int32_t end[kMaxAxes];      // per member, in member order
  std::int32_t centre[3];
  std::uint32_t path_length;
  float ratio[kMaxAxes];
  std::uint8_t segment_kind;
  std::uint8_t axis_index;         // GPCMD_ADD_AXIS / GPCMD_REMOVE_AXIS; 3-D arc byte
  std::uint8_t reserved1[2];
};
static_assert(sizeof(GroupCommandRecord) == 104);
static_assert(offsetof(GroupCommandRecord, value) == 0);
static_assert(offsetof(GroupCommandRecord, angle_per_unit) == 8);
static_assert(offsetof(GroupCommandRecord, arc_direction) == 16);
static_assert(offsetof(GroupCommandRecord, code) == 17);
static_assert(offsetof(GroupCommandRecord, axis_count) == 18);
static_assert(offsetof(GroupCommandRecord, sub_mode) == 19);
static_assert(offsetof(GroupCommandRecord, end) == 20);
static_assert(offsetof(GroupCommandRecord, centre) == 52);
static_assert(offsetof(GroupCommandRecord, path_length) == 64);
static_assert(offsetof(GroupCommandRecord, ratio) == 68);
static_assert(offsetof(GroupCommandRecord, segment_kind) == 100);
static_assert(offsetof(GroupCommandRecord, axis_index) == 101);

// Rewritten every cycle from the firmware's copy.
struct AxisStatusBlock {
  std::int32_t command_position;
  std::int32_t output_counter;        // pulse-generator output counter, read back
  std::int32_t command_position_mod;  // modulo the module range (itself when 0)
  std::int32_t command_velocity;      // pulses per second
  std::int16_t cycle_pulses;          // pulses of this cycle
  std::uint16_t state;                // published axis state
  std::int8_t direction;              // 1 forward, anything else backward
  std::uint8_t reserved0;
  std::int16_t backlash;              // accumulated backlash compensation
  std::int32_t actual_position;       // feedback counter, read back
  std::int32_t prev_actual_position;
  std::int32_t actual_position_mod;
  std::int16_t actual_change;         // change of the low 16 bits since the previous cycle
  std::int8_t feedback_direction;     // 1 / -1 after a positive / negative change
  std::uint8_t output_bits;           // axis general outputs
  std::uint8_t input_bits;            // axis general inputs
  std::uint8_t latch_flag;
  std::uint16_t motion_status;        // copy of the axis's motion word
  std::uint32_t motion_io;            // alarm, limits, home, ... (register model)
};
static_assert(sizeof(AxisStatusBlock) == 48);
static_assert(offsetof(AxisStatusBlock, command_position) == 0);
static_assert(offsetof(AxisStatusBlock, output_counter) == 4);
static_assert(offsetof(AxisStatusBlock, command_position_mod) == 8);
static_assert(offsetof(AxisStatusBlock, command_velocity) == 12);
static_assert(offsetof(AxisStatusBlock, cycle_pulses) == 16);
static_assert(offsetof(AxisStatusBlock, state) == 18);
static_assert(offsetof(AxisStatusBlock, direction) == 20);
static_assert(offsetof(AxisStatusBlock, backlash) == 22);
static_assert(offsetof(AxisStatusBlock, actual_position) == 24);
static_assert(offsetof(AxisStatusBlock, prev_actual_position) == 28);
static_assert(offsetof(AxisStatusBlock, actual_position_mod) == 32);
static_assert(offsetof(AxisStatusBlock, actual_change) == 36);
static_assert(offsetof(AxisStatusBlock, feedback_direction) == 38);
static_assert(offsetof(AxisStatusBlock, output_bits) == 39);
static_assert(offsetof(AxisStatusBlock, input_bits) == 40);
static_assert(offsetof(AxisStatusBlock, latch_flag) == 41);
static_assert(offsetof(AxisStatusBlock, motion_status) == 42);
static_assert(offsetof(AxisStatusBlock, motion_io) == 44);

// Only the external pulse input's fields are written (actual_position,
// prev_actual_position, actual_change, feedback_direction); following
// commands with master index 255 follow it.
using DeviceStatusBlock = AxisStatusBlock;

// Bytes 0 to 23 are the group's path channel in the layout of an
// AxisStatusBlock's first 24 bytes (same field names).
struct GroupStatusBlock {
  std::int32_t command_position;      // path position
  std::int32_t output_counter;
  std::int32_t command_position_mod;
  std::int32_t command_velocity;      // command path velocity
  std::int16_t cycle_pulses;
  std::uint16_t state;                // group state
  std::int8_t direction;
  std::uint8_t reserved0;
  std::int16_t backlash;
  std::int32_t queued_segments;
  std::int32_t path_index_plus1;      // current path index + 1
  std::uint8_t segment_code;
  std::uint8_t segment_bytes[2];
  std::uint8_t reserved1;
  std::int32_t free_slots;            // 10,000 minus queued
  std::uint8_t members[kMaxAxes];     // ascending, 0xFF where none; [0] is the first member
};
static_assert(sizeof(GroupStatusBlock) == 48);
static_assert(offsetof(GroupStatusBlock, command_position) == offsetof(AxisStatusBlock, command_position));
static_assert(offsetof(GroupStatusBlock, command_velocity) == offsetof(AxisStatusBlock, command_velocity));
static_assert(offsetof(GroupStatusBlock, cycle_pulses) == offsetof(AxisStatusBlock, cycle_pulses));
static_assert(offsetof(GroupStatusBlock, state) == offsetof(AxisStatusBlock, state));
static_assert(offsetof(GroupStatusBlock, direction) == offsetof(AxisStatusBlock, direction));
static_assert(offsetof(GroupStatusBlock, backlash) == offsetof(AxisStatusBlock, backlash));
static_assert(offsetof(GroupStatusBlock, queued_segments) == 24);
static_assert(offsetof(GroupStatusBlock, path_index_plus1) == 28);
static_assert(offsetof(GroupStatusBlock, segment_code) == 32);
static_assert(offsetof(GroupStatusBlock, segment_bytes) == 33);
static_assert(offsetof(GroupStatusBlock, free_slots) == 36);
static_assert(offsetof(GroupStatusBlock, members) == 40);
inline constexpr std::uint8_t kNoMember = 0xFF;
inline constexpr std::int32_t kPathSlotsFree = 10000;

// Words 422 to 457.
struct SystemCommandBlock {
  std::uint16_t id;                // FWP_*
  std::uint8_t index;              // axis, group, table, channel or record
  std::uint8_t set_flag;           // 1 = SET, anything else = GET
  std::uint32_t sub_index;
  std::uint32_t word_count;
  std::uint32_t data[32];
  std::uint32_t result;            // MvxErrorCode, written by the firmware
};
static_assert(sizeof(SystemCommandBlock) == 144);
static_assert(offsetof(SystemCommandBlock, sub_index) == 4);
static_assert(offsetof(SystemCommandBlock, word_count) == 8);
static_assert(offsetof(SystemCommandBlock, data) == 12);
static_assert(offsetof(SystemCommandBlock, result) == 140);

// Words 460 to 472: the result words of the device (never set), the axes and
// the groups.
struct LastErrorWords {
  std::uint32_t device;
  std::uint32_t axis[kMaxAxes];
  std::uint32_t group[kMaxGroups];
};
static_assert(sizeof(LastErrorWords) == 52);

// Words 482 to 493: the verdict on the last command each axis and group
// pair carried. When the cycle that took a command completes its
// handshake, it first copies the pair's result word, as that cycle left
// it, here; the word then holds until the pair's next command, so the host
// that sees its command acknowledged reads the card's answer to that
// command, whatever later cycles write into the result word.
struct CommandResultWords {
  std::uint32_t axis[kMaxAxes];
  std::uint32_t group[kMaxGroups];
};
static_assert(sizeof(CommandResultWords) == 48);

// The field list is written once and used for both blocks, so that their
// layouts cannot drift apart.
#define MVX_CARD_MEMORY_FIELDS                                                         \
  AxisHandshake axis_handshake[kMaxAxes];          /* 0x000 words 0 to 15 */         \
  GroupHandshake group_handshake[kMaxGroups];      /* 0x040 words 16 to 23 */        \
  std::uint32_t axis_events[kMaxAxes];             /* 0x060 AxisEventWords */        \
  std::uint32_t group_events[kMaxGroups];          /* 0x080 GroupEventWords */       \
  AxisCommandRecord axis_command[kMaxAxes];        /* 0x090 */                       \
  GroupCommandRecord group_command[kMaxGroups];    /* 0x270 */                       \
  AxisStatusBlock axis_status[kMaxAxes];           /* 0x410 */                       \
  GroupStatusBlock group_status[kMaxGroups];       /* 0x590 */                       \
  DeviceStatusBlock device_status;                 /* 0x650 */                       \
  std::uint32_t do_word;                           /* 0x680 DoWord (host) */         \
  std::uint32_t do_state_word;                     /* 0x684 DoStateWord (firmware) */ \
  std::uint32_t di_word;                           /* 0x688 DiWord (host) */         \
  std::uint32_t reserved_419[3];                   /* 0x68C copied, never read */    \
  SystemCommandBlock system_command;               /* 0x698 words 422 to 457 */      \
  SystemHandshake system_handshake;                /* 0x728 words 458, 459 */        \
  LastErrorWords last_error;                       /* 0x730 words 460 to 472 */      \
  std::uint16_t chip_id;                           /* 0x764 ChipIdWord */            \
  std::int16_t fw_state;                           /* 0x766 FwStateWord */           \
  std::uint32_t cycle_counter;                     /* 0x768 CycleCounterWord */      \
  std::uint8_t reserved_475;                       /* 0x76C */                       \
  std::uint8_t event_enable;                       /* 0x76D EventEnableByte */       \
  std::uint8_t variant;                            /* 0x76E VariantByte */           \
  std::uint8_t reserved_475_3;                     /* 0x76F */                       \
  std::uint32_t reserved_476[3];                   /* 0x770 words 476 to 478 */      \
  std::uint16_t reserved_479;                      /* 0x77C */                       \
  std::uint16_t fw_version;                        /* 0x77E FwVersionWord */         \
  std::uint32_t reserved_480[2];                   /* 0x780 words 480, 481 */      \
  CommandResultWords command_result;               /* 0x788 words 482 to 493 */

struct alignas(8) SharedBlock {
  MVX_CARD_MEMORY_FIELDS
  std::uint8_t never_used[kSharedBlockBytes - kCardMemoryUsedBytes];
};

struct alignas(8) FwShadowBlock {
  MVX_CARD_MEMORY_FIELDS
};

#undef MVX_CARD_MEMORY_FIELDS

// Byte offsets of the regions that the cycle moves as a whole.
inline constexpr std::size_t kDoWordOffset = 0x680;
inline constexpr std::size_t kHostIoWordsBytes = 24;            // words 416 to 421
inline constexpr std::size_t kPublishRunOffset = 0x730;         // words 460 to 475
inline constexpr std::size_t kPublishRunBytes = 64;
inline constexpr std::size_t kResetWords476Offset = 0x770;      // words 476 to 480
inline constexpr std::size_t kResetWords476Bytes = 20;

template <typename Block>
constexpr bool CheckCardMemoryLayout() {
  static_assert(std::is_standard_layout_v<Block>);
  static_assert(offsetof(Block, axis_handshake) == 0x000);
  static_assert(offsetof(Block, group_handshake) == 0x040);
  static_assert(offsetof(Block, axis_events) == 0x060);
  static_assert(offsetof(Block, group_events) == 0x080);
  static_assert(offsetof(Block, axis_command) == 0x090);
  static_assert(offsetof(Block, group_command) == 0x270);
  static_assert(offsetof(Block, axis_status) == 0x410);
  static_assert(offsetof(Block, group_status) == 0x590);
  static_assert(offsetof(Block, device_status) == 0x650);
  static_assert(offsetof(Block, do_word) == 0x680);
  static_assert(offsetof(Block, do_state_word) == 0x684);
  static_assert(offsetof(Block, di_word) == 0x688);
  static_assert(offsetof(Block, reserved_419) == 0x68C);
  static_assert(offsetof(Block, system_command) == 0x698);
  static_assert(offsetof(Block, system_command) + offsetof(SystemCommandBlock, sub_index) == 0x69C);
  static_assert(offsetof(Block, system_command) + offsetof(SystemCommandBlock, word_count) == 0x6A0);
  static_assert(offsetof(Block, system_command) + offsetof(SystemCommandBlock, data) == 0x6A4);
  static_assert(offsetof(Block, system_command) + offsetof(SystemCommandBlock, result) == 0x724);
  static_assert(offsetof(Block, system_handshake) == 0x728);
  static_assert(offsetof(Block, last_error) == 0x730);
  static_assert(offsetof(Block, last_error) + offsetof(LastErrorWords, axis) == 0x734);
  static_assert(offsetof(Block, last_error) + offsetof(LastErrorWords, group) == 0x754);
  static_assert(offsetof(Block, chip_id) == 0x764);
  static_assert(offsetof(Block, fw_state) == 0x766);
  static_assert(offsetof(Block, cycle_counter) == 0x768);
  static_assert(offsetof(Block, event_enable) == 0x76D);
  static_assert(offsetof(Block, variant) == 0x76E);
  static_assert(offsetof(Block, reserved_476) == kResetWords476Offset);
  static_assert(offsetof(Block, fw_version) == 0x77E);
  static_assert(offsetof(Block, reserved_480) == 0x780);
  static_assert(offsetof(Block, command_result) == 0x788);
  static_assert(offsetof(Block, command_result) + sizeof(CommandResultWords) == kCardMemoryUsedBytes);
  static_assert(offsetof(Block, do_word) == kDoWordOffset);
  static_assert(offsetof(Block, last_error) == kPublishRunOffset);
  return true;
}
static_assert(CheckCardMemoryLayout<SharedBlock>());
static_assert(CheckCardMemoryLayout<FwShadowBlock>());
static_assert(sizeof(SharedBlock) == kSharedBlockBytes);
static_assert(sizeof(FwShadowBlock) == kCardMemoryUsedBytes);

// ---- Atomic access to shared words ----

inline std::uint32_t AtomicLoad(const std::uint32_t& w, std::memory_order o = std::memory_order_acquire) {
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(w)).load(o);
}
inline void AtomicStore(std::uint32_t& w, std::uint32_t v, std::memory_order o = std::memory_order_release) {
  std::atomic_ref<std::uint32_t>(w).store(v, o);
}
inline std::uint32_t AtomicOr(std::uint32_t& w, std::uint32_t bits) {
  return std::atomic_ref<std::uint32_t>(w).fetch_or(bits, std::memory_order_acq_rel);
}
inline std::uint32_t AtomicAnd(std::uint32_t& w, std::uint32_t bits) {
  return std::atomic_ref<std::uint32_t>(w).fetch_and(bits, std::memory_order_acq_rel);
}
// The bits of `mask` become those of `bits`, the others stay: one
// compare-and-swap loop, so that no other writer's bits are lost.
inline std::uint32_t AtomicReplaceBits(std::uint32_t& w, std::uint32_t mask, std::uint32_t bits) {
  std::atomic_ref<std::uint32_t> ref(w);
  std::uint32_t old = ref.load(std::memory_order_relaxed);
  while (!ref.compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
  }
  return old;
}
inline std::uint32_t AtomicExchange(std::uint32_t& w, std::uint32_t v) {
  return std::atomic_ref<std::uint32_t>(w).exchange(v, std::memory_order_acq_rel);
}

// host XOR acknowledge, both read with acquire.
inline std::uint32_t HandshakeState(const HandshakePair& p) { return AtomicLoad(p.host) ^ AtomicLoad(p.ack); }

// Host side: after the whole record is written, flip the host word (3 for an
// axis or group pair, 1 for the system pair) with release order, so the
// firmware that sees the flip also sees the record.
inline void HostPost(HandshakePair& p, std::uint32_t flip) {
  std::atomic_ref<std::uint32_t>(p.host).fetch_xor(flip, std::memory_order_release);
}

// Service device thread: take and clear one event word.
inline std::uint32_t TakeEventWord(std::uint32_t& w) { return AtomicExchange(w, 0); }

// Word-wise relaxed copies into, out of and zeroing of shared regions. Both
// addresses must be 4-byte aligned and the size a multiple of 4.
void SharedStore(void* shared_dst, const void* src, std::size_t bytes);
void SharedLoad(void* dst, const void* shared_src, std::size_t bytes);
void SharedZero(void* shared_dst, std::size_t bytes);

// A snapshot of one shared record or status block.
template <typename T>
T SharedSnapshot(const T& shared_region) {
  static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>);
  T copy;
  SharedLoad(&copy, &shared_region, sizeof(T));
  return copy;
}

// One field of a live shared region, read or written atomically (relaxed).
template <typename T>
T SharedField(const T& field) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8);
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void SetSharedField(T& field, T value) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8);
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace simcard::fw
