#pragma once
// The host side of the card's command handshakes: axis and group commands
// posted into the shared card memory, system commands run through the
// firmware's system-command processor, and the bounded wait for the
// firmware's acknowledgement that all of them use.
//
// Every record is composed in a staging copy of the shared words (the same
// layout as the shared card memory) and then copied into the shared card
// memory. The staging copy is never cleared: a field that a command does not
// write keeps what the previous command on the same record left there, and
// handlers may write fields of the staging records themselves before they
// call a primitive.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::service {

using MailboxResult = std::uint32_t;  // MvxErrorCode

// Result codes of the primitives.
inline constexpr MailboxResult kMailboxOk = 0;
inline constexpr MailboxResult kMailboxNoAck = MVX_ERR_FAILED_GET_AUTHORITY;
inline constexpr MailboxResult kMailboxBadAxisCommand = MVX_ERR_INVALID_AXIS_COMMAND;
inline constexpr MailboxResult kMailboxBadGroupCommand = MVX_ERR_INVALID_PARAM;
inline constexpr MailboxResult kMailboxBadPathSegment = MVX_ERR_INVALID_GROUP_COMMAND;
inline constexpr MailboxResult kMailboxBadSize = MVX_ERR_INVALID_INPUT_PARAM;

// The poll bound of the acknowledgement wait: 10,001 polls, 100 us apart.
inline constexpr unsigned kAckPolls = 10001;
inline constexpr unsigned kAckPollMicroseconds = 100;

// The command parameters an axis command takes from the service's axis
// record; each request that sends an axis command rewrites those it uses.
struct AxisCommandParams {
  std::uint8_t direction = 1;  // 1 forward, 0xFF backward
  std::uint8_t bit_value = 0;  // output or input bit value
  std::uint32_t home_mode = 0;
  std::int32_t trap_acc = 0;
  std::int32_t trap_dec = 0;
  std::int32_t s_acc = 0;
  std::int32_t s_dec = 0;
  std::int32_t start_vel = 0;
  std::int32_t drive_vel = 0;
  std::int32_t distance = 0;  // distance, position or command value
  std::int32_t decel_distance = 0;
};

// The speed block of a group, from the service's group record.
struct GroupSpeedParams {
  std::int32_t trap_acc = 0;
  std::int32_t trap_dec = 0;
  std::int32_t s_acc = 0;
  std::int32_t s_dec = 0;
  std::int32_t start_vel = 0;
  std::int32_t drive_vel = 0;
  std::int32_t decel_distance = 0;
};

// The group record and the master's speed block of one path segment built
// in `tmpl`, as SendGroupCommand posts them for GPCMD_ADD_PATH, for a
// segment queued without the handshake; false for a kind that no path
// segment has.
bool BuildPathSegment(const fw::GroupCommandRecord& tmpl, const GroupSpeedParams& speed, fw::GroupCommandRecord& rec,
                      fw::SpeedBlock& master);
inline constexpr std::size_t kSystemDataWords = 32;

// What an axis or group command answers once the firmware acknowledged it.
enum class CommandReply {
  // The card's verdict on the command in the cycle that took it (its result
  // word as that cycle left it): 0 only when the card accepted it.
  kVerdict,
  // 0 whatever the verdict: the firmware took the command. For the
  // bookkeeping of closes, which must go on whatever the card says.
  kAcknowledgement,
};

class FirmwareMailbox {
 public:
  // The firmware's system-command processor of this card, run in the calling
  // thread while the system-mailbox lock is held.
  using SystemProcessor = std::function<void()>;

  // `shared` is the card's shared memory; it must outlive the mailbox.
  FirmwareMailbox(fw::SharedBlock& shared, SystemProcessor processor);
  FirmwareMailbox(const FirmwareMailbox&) = delete;
  FirmwareMailbox& operator=(const FirmwareMailbox&) = delete;

  void SetSystemProcessor(SystemProcessor processor);

  // Host XOR acknowledge of a handshake pair after the bounded wait: 0 as
  // soon as the pair is idle (looked at before each pause and after the
  // last), the pair's state when the bound has run out.
  std::uint32_t WaitHandshakeAck(const fw::HandshakePair& pair) const;

  // Posts an axis command of the given type for axis `axis` (0 to 7) and
  // waits until the firmware has executed it for one cycle; then answers as
  // `reply` says (a command run twice, the position settings, answers the
  // first refusal of its two cycles). The verdict comes with the
  // acknowledgement: it costs no further wait.
  MailboxResult SendAxisCommand(unsigned axis, const AxisCommandParams& params, std::uint8_t type,
                                CommandReply reply = CommandReply::kVerdict);

  // Posts the group command whose code is that of the template `tmpl`, a
  // group record of which the command's fields are taken, for group `group`
  // (0 to 3); `master_axis` is the axis in the group's first member slot (0
  // for a group without members); answers as `reply` says. No template:
  // kMailboxBadGroupCommand.
  MailboxResult SendGroupCommand(const fw::GroupCommandRecord* tmpl, unsigned group, unsigned master_axis,
                                 const GroupSpeedParams& speed, CommandReply reply = CommandReply::kVerdict);

  // A system SET with `byte_count` bytes of data (at most 128).
  MailboxResult SendSystemCommand(std::uint16_t id, std::uint8_t index, std::uint32_t sub_index,
                                  const void* data, std::uint32_t byte_count);

  // A parameter GET; on success the first `word_count` words (at most 32) of
  // the answer are in `buffer`. For the EEPROM read the first two words of
  // `buffer` are sent as the record's key words.
  MailboxResult ReadSystemParameter(std::uint16_t id, std::uint8_t index, std::uint32_t sub_index,
                                    std::uint32_t word_count, std::uint32_t* buffer);

  // The staging records. Handlers write fields here themselves before some
  // calls; they must hold the matching command lock while they do.
  fw::AxisCommandRecord& StagingAxisRecord(unsigned axis) { return staging_.axis_command[axis]; }
  fw::GroupCommandRecord& StagingGroupRecord(unsigned group) { return staging_.group_command[group]; }
  const fw::FwShadowBlock& Staging() const { return staging_; }

  // Command locks 0 to 7 are the axes', 8 to 11 the groups'.
  std::recursive_mutex& CommandLock(unsigned i) { return command_locks_[i]; }
  std::recursive_mutex& SystemLock() { return system_lock_; }

 private:
  // Copies a staged record into the shared memory, posts it on its pair and
  // waits; false when the pair did not become idle again.
  bool PostAndWait(fw::HandshakePair& pair, void* shared_record, const void* staged, std::size_t bytes);
  // Posts the staged system block and runs the processor; false when the
  // handshake did not become idle again.
  bool RunSystemCommand();

  fw::SharedBlock& shared_;
  SystemProcessor processor_;
  // Same layout as the shared memory; only the command records and the
  // system block are used.
  fw::FwShadowBlock staging_{};
  std::recursive_mutex command_locks_[12];
  std::recursive_mutex system_lock_;
};

}  // namespace simcard::service
