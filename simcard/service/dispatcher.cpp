/*
 * Routes each request from its control code to its handler, and turns the axis or group named in a
 * request into an index or a record. The compiler joins the protocol's table and the handler rows
 * into one table sorted by code, which a binary search then reads at run time. A request passes
 * the size check first, then has its status word preset to success, and only then reaches its
 * handler. What the handler leaves in that word is also the result of the dispatch. The table is
 * constant, so threads share it without a lock.
 */
#include "simcard/service/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "mvx/error_codes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/axis_handlers.h"
#include "simcard/service/cam_mdaq_handlers.h"
#include "simcard/service/daq_handlers.h"
#include "simcard/service/dev_handlers.h"
#include "simcard/service/event_handlers.h"
#include "simcard/service/group_handlers.h"
#include "simcard/service/io_handlers.h"
#include "simcard/service/request_record.h"
#include "simcard/service/robot_handlers.h"

namespace simcard::service {
namespace {

// The handler of every control code, row for row in the order of the
// protocol's table, from which each code's name, minimum request and reply
// and status offset come: a request is served only at the sizes that the
// driver library sends and announces, so that no field a handler reads lies
// outside it. One code takes less: the CAM point's reply need reach only
// past its status word.
struct HandlerRow {
  IoctlCode code;
  IoHandler handler;
  std::uint32_t min_reply = 0;  // 0: the reply the driver announces
};

// Must not exceed the reply size that the protocol announces for this code, or BuildTable stops
// the build.
constexpr std::uint32_t kCamPointReply = 16;

// A new code needs a row at the same position here and in kControlCodes, and that position must
// keep the codes ascending. Where several codes share one handler, as the relative and absolute
// moves do, the handler can tell them apart by the code that DispatchIoControl puts in the
// request.
constexpr HandlerRow kHandlers[] = {
    {IOCTL_DEV_OPEN, HandleDevOpen},
    {IOCTL_DEV_CLOSE, HandleDevClose},
    {IOCTL_AX_OPEN, HandleAxOpen},
    {IOCTL_AX_CLOSE, HandleAxClose},
    {IOCTL_AX_SET_PROPERTY, HandleAxSetProperty},
    {IOCTL_AX_GET_PROPERTY, HandleAxGetProperty},
    {IOCTL_AX_GET_STATE, HandleAxGetState},
    {IOCTL_AX_GET_CMD_POSITION, HandleAxGetCmdPosition},
    {IOCTL_AX_SET_CMD_POSITION, HandleAxSetCmdPosition},
    {IOCTL_AX_GET_ACTUAL_POSITION, HandleAxGetActualPosition},
    {IOCTL_AX_SET_ACTUAL_POSITION, HandleAxSetActualPosition},
    {IOCTL_AX_GET_CMD_VELOCITY, HandleAxGetCmdVelocity},
    {IOCTL_AX_GET_MOTION_IO, HandleAxGetMotionIo},
    {IOCTL_AX_GET_MOTION_STATUS, HandleAxGetMotionStatus},
    {IOCTL_GET_LAST_ERROR, HandleGetLastError},
    {IOCTL_AX_MOVE_REL, HandleAxMove},
    {IOCTL_AX_MOVE_VEL, HandleAxMoveVel},
    {IOCTL_AX_STOP_DEC, HandleAxStopDec},
    {IOCTL_AX_STOP_EMG, HandleAxStopEmg},
    {IOCTL_AX_HOME_EX, HandleAxHomeEx},
    {IOCTL_AX_RESET_ERROR, HandleAxResetError},
    {IOCTL_GP_ADD_AXIS, HandleGpAddAxis},
    {IOCTL_GP_REM_AXIS, HandleGpRemAxis},
    {IOCTL_GP_CLOSE, HandleGpClose},
    {IOCTL_GP_MOVE_LINEAR_REL, HandleGpMoveLine},
    {IOCTL_GP_MOVE_CIRCULAR_REL, HandleGpMoveCircular},
    {IOCTL_GP_MOVE_DIRECT, HandleGpMoveDirect},
    {IOCTL_GP_GET_STATE, HandleGpGetState},
    {IOCTL_GP_STOP_DEC, HandleGpStopDec},
    {IOCTL_GP_STOP_EMG, HandleGpStopEmg},
    {IOCTL_GP_RESET_ERROR, HandleGpResetError},
    {IOCTL_CHECK_MOTION_EVENT, HandleCheckMotionEvent},
    {IOCTL_ENABLE_MOTION_EVENT, HandleEnableMotionEvent},
    {IOCTL_AX_SET_CMP_TABLE, HandleAxSetCmpTable},
    {IOCTL_AX_GET_CMP_DATA, HandleAxGetCmpData},
    {IOCTL_GP_MOVE_LINEAR_ABS, HandleGpMoveLine},
    {IOCTL_GP_MOVE_CIRCULAR_ABS, HandleGpMoveCircular},
    {IOCTL_AX_CHANGE_VEL, HandleAxChangeVel},
    {IOCTL_AX_MOVE_ABS, HandleAxMove},
    {IOCTL_GP_MOVE_DIRECT_ALT, HandleGpMoveDirect},
    {IOCTL_CANCEL_CHECK_EVENT, HandleCancelCheckEvent},
    {IOCTL_GP_ADD_PATH, HandleGpAddPath},
    {IOCTL_GP_RESET_PATH, HandleGpResetPath},
    {IOCTL_GP_GET_PATH_STATUS, HandleGpGetPathStatus},
    {IOCTL_AX_CHANGE_POS, HandleAxChangePos},
    {IOCTL_GP_CHANGE_VEL, HandleGpChangeVel},
    {IOCTL_AX_SET_EXT_DRIVE, HandleAxSetExtDrive},
    {IOCTL_AX_DO_SET_BIT, HandleAxDoSetBit},
    {IOCTL_AX_DO_GET_BIT, HandleAxDoGetBit},
    {IOCTL_AX_DI_GET_BIT, HandleAxDiGetBit},
    {IOCTL_DEV_READ_EEPROM, HandleReadEeprom},
    {IOCTL_DEV_WRITE_EEPROM, HandleWriteEeprom},
    {IOCTL_AX_SIM_START_SUSPEND_REL, HandleAxSimStartSuspend},
    {IOCTL_AX_SIM_START, HandleAxSimStart},
    {IOCTL_AX_SIM_STOP, HandleAxSimStop},
    {IOCTL_AX_SIM_START_SUSPEND_ABS, HandleAxSimStartSuspend},
    {IOCTL_DAQ_DO_GET_BYTE, HandleDaqDoGetByte},
    {IOCTL_DAQ_DO_SET_BYTE, HandleDaqDoSetByte},
    {IOCTL_DAQ_DO_GET_BIT, HandleDaqDoGetBit},
    {IOCTL_DAQ_DO_SET_BIT, HandleDaqDoSetBit},
    {IOCTL_AX_GET_LATCH_DATA, HandleAxGetLatchData},
    {IOCTL_AX_SET_CMP_DATA, HandleAxSetCmpData},
    {IOCTL_AX_SET_CMP_AUTO, HandleAxSetCmpAuto},
    {IOCTL_AX_MOVE_IMPOSE, HandleAxMoveImpose},
    {IOCTL_GP_GET_CMD_POSITIONS, HandleGpGetCmdPositions},
    {IOCTL_AX_SIM_START_SUSPEND_VEL, HandleAxSimStartSuspendVel},
    {IOCTL_AX_RESET_LATCH, HandleAxResetLatch},
    {IOCTL_AX_GET_LATCH_FLAG, HandleAxGetLatchFlag},
    {IOCTL_AX_HOME, HandleAxHome},
    {IOCTL_GP_MOVE_PATH, HandleGpMovePath},
    {IOCTL_AX_TRIGGER_LATCH, HandleAxTriggerLatch},
    {IOCTL_DAQ_DI_GET_BYTE, HandleDaqDiGetByte},
    {IOCTL_DAQ_DI_GET_BIT, HandleDaqDiGetBit},
    {IOCTL_GP_GET_CMD_VEL, HandleGpGetCmdVel},
    {IOCTL_GP_MOVE_HELIX_ALT, HandleGpMoveHelix},
    {IOCTL_GP_MOVE_HELIX, HandleGpMoveHelix},
    {IOCTL_GP_MOVE_SEL_PATH, HandleGpMoveSelPath},
    {IOCTL_GP_GET_PATH_INDEX_STATUS, HandleGpGetPathIndexStatus},
    {IOCTL_DEV_CAM_TABLE_INIT, HandleCamTableInit},
    {IOCTL_DEV_CONFIG_CAM_TABLE, HandleConfigCamTable},
    {IOCTL_AX_CAM_IN_AX, HandleAxCamIn},
    {IOCTL_AX_GEAR_IN_AX, HandleAxGearIn},
    {IOCTL_AX_GANTRY_IN_AX, HandleAxGantryIn},
    {IOCTL_AX_TANGENT_IN_GP, HandleAxTangentInGroup},
    {IOCTL_AX_SET_HOME_PARAMS, HandleAxSetHomeParams},
    {IOCTL_DAQ_AI_GET_RAW_DATA, HandleDaqAiGetRawData},
    {IOCTL_DAQ_AI_GET_DATA_ALT, HandleDaqAiNotSupported},
    {IOCTL_DAQ_AI_GET_CURR_DATA, HandleDaqAiNotSupported},
    {IOCTL_DEV_CAM_POINT, HandleCamPoint, kCamPointReply},
    {IOCTL_DEV_MDAQ_CONFIG, HandleMDaqConfig},
    {IOCTL_DEV_MDAQ_START, HandleMDaqStart},
    {IOCTL_DEV_MDAQ_STOP, HandleMDaqStop},
    {IOCTL_DEV_MDAQ_RESET, HandleMDaqReset},
    {IOCTL_DEV_MDAQ_GET_DATA, HandleMDaqGetData},
    {IOCTL_DEV_MDAQ_GET_STATUS, HandleMDaqGetStatus},
    {IOCTL_DEV_MDAQ_GET_CONFIG, HandleMDaqGetConfig},
    {IOCTL_DEV_WRITE_MAILBOX, HandleWriteMailbox},
    {IOCTL_DEV_READ_MAILBOX, HandleReadMailbox},
    {IOCTL_GP_PAUSE_MOTION, HandleGpPauseMotion},
    {IOCTL_GP_RESUME_MOTION, HandleGpResumeMotion},
    {IOCTL_AX_PHASE_AX, HandleAxPhase},
    {IOCTL_AX_CHANGE_VEL_EX, HandleAxChangeVelEx},
    {IOCTL_AX_STOP_DEC_EX, HandleAxStopDecEx},
    {IOCTL_AX_GET_MACH_POSITION, HandleAxGetMachPosition},
    {IOCTL_AX_MOVE_CMD28, HandleAxMoveCmd28},
    {IOCTL_GP_MOVE_3D_ARC_ABS, HandleGpMove3DArc},
    {IOCTL_GP_MOVE_3D_ARC_REL, HandleGpMove3DArc},
    {IOCTL_GP_MOVE_3D_ARC_ABS_V, HandleGpMove3DArcV},
    {IOCTL_GP_MOVE_3D_ARC_REL_V, HandleGpMove3DArcV},
    {IOCTL_AX_JOG, HandleAxJog},
    {IOCTL_RB_SET_EXT_DRIVE, HandleRbSetExtDrive},
    {IOCTL_RB_JOG, HandleRbJog},
    {IOCTL_AX_CHANGE_CMP_INDEX, HandleAxChangeCmpIndex},
    {IOCTL_GP_OPEN, HandleGpOpen},
    {IOCTL_AX_DI_GET_BYTE, HandleAxDiGetByte},
    {IOCTL_AX_DO_GET_BYTE, HandleAxDoGetByte},
    {IOCTL_AX_DO_SET_BYTE, HandleAxDoSetByte},
    {IOCTL_CYL_ENABLE_EVENT, HandleCylEnableEvent},
    {IOCTL_CYL_CHECK_EVENT, HandleCylCheckEvent},
    {IOCTL_AX_READ_PARAMS, HandleAxReadParams},
    {IOCTL_DAQ_DI_SET_BIT, HandleDaqDiSetBit},
    {IOCTL_AX_DI_SET_BIT, HandleAxDiSetBit},
    {IOCTL_RB_SET_MODE, HandleRbSetMode},
    {IOCTL_RB_OPEN, HandleRbOpen},
    {IOCTL_RB_CLOSE, HandleRbClose},
    {IOCTL_RB_MOVE_REL, HandleRbMove},
    {IOCTL_RB_MOVE_ABS, HandleRbMove},
    {IOCTL_RB_MOVE_DIRECT_REL, HandleRbMove},
    {IOCTL_RB_MOVE_DIRECT_ABS, HandleRbMove},
    {IOCTL_RB_MOVE_LINEAR_REL, HandleRbMove},
    {IOCTL_RB_MOVE_LINEAR_ABS, HandleRbMove},
    {IOCTL_RB_MOVE_ARC_ABS, HandleRbMoveArc},
    {IOCTL_RB_MOVE_ARC, HandleRbMoveArc},
};
// BuildTable loops over kControlCodeCount rows, so without this check a surplus row at the end
// would be dropped without a word.
static_assert(std::size(kHandlers) == kControlCodeCount, "one handler row per control code");

// Pairs the two tables by position, without any search. A row whose min_reply is 0 takes the
// protocol's reply size, while the CAM point's row keeps its own 16.
constexpr std::array<IoCodeEntry, kControlCodeCount> BuildTable() {
  std::array<IoCodeEntry, kControlCodeCount> table{};
  for (std::size_t i = 0; i < kControlCodeCount; ++i) {
    const ControlCodeInfo& c = kControlCodes[i];
    const HandlerRow& h = kHandlers[i];
    // A row out of the protocol's order, or a reply minimum above what the
    // driver announces, is no constant expression: the build stops here.
    if (h.code != c.code || h.min_reply > c.reply_size) throw "handler row does not match the protocol table";
    // The values go in by position, so their order has to match the declaration of IoCodeEntry. A
    // code without a status word gets kNoStatusWord here, the one marker that DispatchIoControl
    // tests for.
    table[i] = {c.code,
                c.name,
                c.request_size,
                h.min_reply != 0 ? h.min_reply : c.reply_size,
                c.status_offset == kNoStatus ? kNoStatusWord : static_cast<std::uint32_t>(c.status_offset),
                h.handler};
  }
  return table;
}
// Being constexpr forces BuildTable to run in the compiler, which is what turns its throw into a
// build error. It also means the table is ready before any start-up code runs.
constexpr std::array<IoCodeEntry, kControlCodeCount> kTable = BuildTable();

// FindIoCode's binary search depends on this order. Equal neighbours fail as well as descending
// ones, because the search would only ever find the first of two rows with the same code.
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i - 1].code >= kTable[i].code) return false;
  return true;
}
static_assert(SortedByCode());

constexpr std::uint64_t kGroupIdTag = 0x4D56584750000000ull;  // "MVXGP" and the index + 1

}  // namespace

// The span views the static table, so it stays valid for the whole run and the caller has nothing
// to free.
std::span<const IoCodeEntry> IoCodeTable() { return kTable; }

const IoCodeEntry* FindIoCode(std::uint32_t code) {
  const IoCodeEntry* end = std::end(kTable);
  // The search yields the first entry whose code is not below the wanted one. For a code that lies
  // between two rows this is the next larger row, and for one above the last row it is the end, so
  // both the end and equality are tested before the entry is handed out.
  const IoCodeEntry* it = std::lower_bound(std::begin(kTable), end, code,
                                           [](const IoCodeEntry& e, std::uint32_t c) { return e.code < c; });
  return it != end && it->code == code ? it : nullptr;
}

// Serves one request in place, request and reply sharing the payload. The result is the status
// word as it stands at the end, or 0 when the code is unknown, has no status word, or was refused
// with a reply too short to hold one.
std::uint32_t DispatchIoControl(DeviceContext& dev, std::uint32_t code, std::uint8_t* payload,
                                std::size_t payload_len, std::size_t reply_len, ApContext* ap) {
  const IoCodeEntry* entry = FindIoCode(code);
  // Nothing is written for an unknown code, since without a table entry there is no status offset
  // to write to.
  if (entry == nullptr) {
    std::fprintf(stderr, "Unknown IoControlCode 0x%08X\n", code);
    return 0;
  }
  IoRequest req;
  req.code = code;
  req.data = payload;
  req.in_len = payload_len;
  req.out_len = reply_len;
  req.status_offset = entry->status_offset;
  req.ap = ap;
  const bool has_status = entry->status_offset != kNoStatusWord;
  // The sum is made in size_t, so a large 32-bit offset does not wrap when the 4 is added on a
  // 64-bit host. A status word at offset 12, for example, needs a reply of at least 16 bytes.
  const bool status_fits = has_status && reply_len >= std::size_t{entry->status_offset} + 4 &&
                           payload != nullptr;

  // These are minimums: longer requests and replies pass. Handlers rely on this check for the
  // fields they read and write, so it has to come before any of them runs. A refusal is reported
  // only where the status word fits; otherwise the payload stays untouched.
  if (payload_len < entry->min_in || reply_len < entry->min_out) {
    if (status_fits) req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return status_fits ? MVX_ERR_INVALID_INPUT_PARAM : 0;
  }
  // Preset so that a handler has to touch the status only when something fails. As the reply lies
  // over the request, a handler finds success in these four bytes and not what the client sent
  // there. The write must follow the size check, which has shown by now that the reply is long
  // enough.
  if (has_status) req.SetStatus(MVX_SUCCESS);
  // A null handler marks a code that is known and size-checked but not served. The client then
  // gets a definite status instead of the preset success.
  if (entry->handler == nullptr) {
    if (has_status) req.SetStatus(MVX_ERR_FUNCTION_NOT_SUPPORTED);
  } else {
    entry->handler(dev, req);
  }
  // Read back after the handler has run, so the returned value and the one the client sees in the
  // reply agree.
  return has_status ? req.Status() : 0;
}

// Reads the axis number from the head of the request and checks it against the card's axis count:
// with 8 axes, 7 passes and 8 is refused. On false the error status is already set and *axis is
// unchanged, so a handler can simply return. Using the index on dev.axes also needs axis_count to
// stay within kMaxAxes.
bool RequestAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis) {
  const std::uint16_t index = RequestRecord<AxisRequestHead>(req).axis;
  if (index >= dev.axis_count) {
    req.SetStatus(MVX_ERR_INVALID_PHYSICAL_AXIS);
    return false;
  }
  *axis = index;
  return true;
}

// Group 0 becomes 0x4D56584750000001 and group 3 becomes 0x4D56584750000004. Adding 1 keeps the
// bare tag from naming a group. The number must fit in the low byte, the only part that
// FindGroupById takes as the number.
std::uint64_t ServiceGroupIdOf(unsigned group_index) { return kGroupIdTag | (group_index + 1u); }

GroupContext* FindGroupById(DeviceContext& dev, std::uint64_t id) {
  // Everything above the low byte has to equal the tag, so a zero id or an unrelated 64-bit value
  // is refused before any number is taken from it.
  if ((id & ~0xFFull) != kGroupIdTag) return nullptr;
  const std::uint64_t n = id & 0xFFull;
  // group_count is what this card model offers and kMaxGroups is the size of the array; testing
  // both keeps the index inside dev.groups whatever the count says. An id ending in 02 gives n = 2
  // and so groups[1].
  if (n == 0 || n > dev.group_count || n > kMaxGroups) return nullptr;
  return &dev.groups[n - 1];
}

// On nullptr the invalid-handle status is already in the reply and the handler only has to return.
// Otherwise the pointer leads into the device context, which keeps ownership. No lock is taken
// here, so a handler that reads or changes the group's records has to hold the proper one itself.
GroupContext* RequestGroup(DeviceContext& dev, IoRequest& req) {
  GroupContext* g = FindGroupById(dev, RequestRecord<GroupRequestHead>(req).group_token);
  if (g == nullptr) req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
  return g;
}

}  // namespace simcard::service
