#pragma once
// Group handles of the simulated card's driver library: the record behind a
// group or robot handle, the group's life cycle (adding and removing
// members, closing, opening a group that already exists on the card), its
// state, stops, pause and resume, command velocity and velocity changes.
//
// A group binds two to eight axes of one device; the card service keeps the
// group itself and names it by the token it hands out. A record is made by
// the first Mvx_GpAddAxis with a null handle on a device with no free
// record (or by Mvx_GpOpen, or the robot open) and kept for the life of the
// library: a close leaves it free (token 0, no members, no pipe) and the
// next add of the same device takes it again. The device's last close
// leaves every group record of the device free as well, because the
// service forgets the connection's groups and names a group by its index:
// a kept handle must not act on whatever group later holds that index.
//
// Members are kept sorted by axis index; position arrays of the moves follow
// that order. A member's axis record carries the grouped-axis tag and names
// its group, so that its stops and error reset act on the group too.
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/types.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/feature_block.h"
#include "simcard/driver/handles.h"
#include "simcard/driver/path_plan.h"
#include "simcard/driver/units.h"
#include "simcard/protocol/requests.h"

namespace tessa {

struct GpMember {
  std::uint32_t device_number = 0;
  std::uint16_t axis_index = 0;
  AxHandleBlock* axis = nullptr;  // null for a member this process never opened (Mvx_GpOpen)
};

struct GpHandleBlock {
  HandleHeader header;                 // 0xF3, "KrvTessa.DLL"
  std::uint8_t group_index = 0;        // the card's index of the group (0 for a robot)
  simcard::GroupToken token = 0;       // 0 = not open on the service
  GpMember members[kMaxAxesPerGroup];  // ascending axis index; entries past the count are zero
  std::uint16_t robot_open_count = 0;
  std::uint16_t last_path_command = 0;
  std::uint8_t member_count = 0;
  double unit_factor = 1.0;            // the first member's when it joined
  // The first member's limits in pulses: the bounds of the group's
  // velocity, acceleration and deceleration.
  std::uint32_t max_vel = 0;
  std::uint32_t max_acc = 0;
  std::uint32_t max_dec = 0;
  // VelLow, VelHigh, Acc, Dec, jerk mode and S-curve percentage of the
  // group's moves, in pulses of the first member.
  ProfileSet profile;
  std::uint8_t path_coord_mode = 0;
  std::uint8_t path_restart = 0;       // 1 when the first member joins
  std::uint8_t last_move_kind = 0;
  PathBlendState blend;
  void* loaded_paths = nullptr;        // head of the loaded path blocks
  std::uint32_t blend_time = 0;        // copy of property 808, ms
  std::uint32_t speed_forward = 0;     // copy of property 809
  std::uint32_t ref_plane = 0;         // 0, 1 or 2: the two axes of an arc
  std::int32_t cmd_positions[kMaxAxesPerGroup] = {};  // members' command positions, pulses
  // Robot fields.
  std::uint8_t hand_mode = 0;
  std::uint8_t robot_mode = 0;
  double arm_length[3] = {};           // L1, L2, L3 in the robot's length unit
  std::uint32_t rz_coupling = 0;
  std::uint32_t rz_numerator = 0;
  std::uint32_t rz_denominator = 0;
  std::uint32_t device_number = 0;
  platform::MessagePipe* pipe = nullptr;  // the device's pipe; null while the group is closed
  HandleLink link;
};

// The record behind a group handle, or null when it fails the group check.
GpHandleBlock* GroupOf(MvxHandle handle);

// The record of (group index, device number), whatever its state, or null.
GpHandleBlock* FindGpHandle(std::uint8_t index, std::uint32_t device_number);
// The first free record (token 0) of a device in list order, or null.
// Searched under the list's lock.
GpHandleBlock* TessaFindFreeGpHandle(std::uint32_t device_number);
// A new free record of a device, linked into the group list; null when
// memory runs out.
GpHandleBlock* TessaNewGpHandle(std::uint32_t device_number);

// The answer for a group that is not open on the service: the robot code on
// the SCARA model, the group code elsewhere (also with no device record).
MvxErrorCode GroupNotOpenAnswer(const GpHandleBlock& group);

// Copies the first member's factor, limits and profile set into the record
// after refreshing the member (its result is not examined); nothing when
// the first member has no axis record.
void TessaGpTakeFirstMember(GpHandleBlock& group);

// Pulses per user unit of a group: 0.0 for null, 1.0 without members,
// otherwise the first member's factor read afresh through its properties.
double TessaGpUnitFactor(GpHandleBlock* group);

// The members' command positions in pulses into the record's cache:
// MVX_ERR_INVALID_HANDLE when the transaction fails, the reply's status
// when it is not 0 (the cache then keeps its values), else 0.
MvxErrorCode TessaGpReadCmdPositions(GpHandleBlock& group);

// One request of a group code on the group's pipe, its record both ways,
// with the device number and the token filled in: MVX_ERR_INVALID_HANDLE
// when the transaction fails, else the reply's status.
template <typename Record>
MvxErrorCode GpRequest(GpHandleBlock& group, std::uint32_t code, Record& record) {
  record.device_number = group.device_number;
  record.group_token = group.token;
  return TessaRequest(group.pipe, code, &record);
}

// Path coordinate modes of the path being built.
inline constexpr std::uint8_t kPathAbsolute = 0;
inline constexpr std::uint8_t kPathRelative = 1;
// The highest index a path query or selected range may name.
inline constexpr std::uint32_t kPathLastIndexQuery = 9999;

// The client's path command that a queued kind stands for: for the path
// status (by the entry's axis count, the path's coordinate mode and the
// entry's direction; an unmapped kind stays as it is) and for the index
// status (the positive-direction code).
std::uint32_t PathCommandOfKind(std::uint32_t kind, std::uint32_t axis_count, bool relative, bool negative);
std::uint32_t PathIndexCommandOfKind(std::uint32_t kind, bool relative);

// Adds the records of a loaded path file (path_files.h) to the group's path buffer; a
// handle of 0 adds nothing, one that names no loaded path of the group
// gives MVX_ERR_INVALID_PATH_HANDLE.
MvxErrorCode ReplayLoadedPath(GpHandleBlock& group, std::uint64_t path);

// The path-buffer requests of an open group or robot. The reset and the
// start set the path restart flag once the transaction went through; the
// starts replay a non-zero path handle first. A selected range needs the
// model's feature and indexes below 9,999 in order (`relative_only`: a path
// that is not relative is refused after the replay).
MvxErrorCode TessaResetPath(GpHandleBlock& group);
MvxErrorCode TessaMovePath(GpHandleBlock& group, std::uint64_t path);
MvxErrorCode TessaMoveSelPath(GpHandleBlock& group, std::uint64_t path, std::uint32_t first, std::uint32_t last,
                              std::uint8_t runs, bool relative_only);

// The group's published state: the request's answer, *state set only on 0.
MvxErrorCode TessaGpGetState(GpHandleBlock& group, std::uint16_t* state);

}  // namespace tessa
