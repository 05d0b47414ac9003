#include "simcard/service/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "mvx/error_codes.h"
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

constexpr std::uint32_t Code(std::uint32_t function) { return 0x9C412400u + 4u * (function - 0x900u); }

// Minimum payload and reply sizes and the status offset of every code, as
// the handlers need them. Where a handler reads or writes beyond what its
// own description demands (the parameter snapshot, the extended homing, the
// group open) the minimum is what the driver library sends, so that no
// field lies outside the request; the two codes the driver sends shorter
// than their handlers once demanded (the DO byte write, the robot mode) are
// served at the size the driver sends.
constexpr IoCodeEntry kTable[] = {
    {Code(0x900), "IOCTL_DEV_OPEN", 72, 72, 0x40, HandleDevOpen},
    {Code(0x901), "IOCTL_DEV_CLOSE", 0, 0, kNoStatusWord, HandleDevClose},
    {Code(0x902), "IOCTL_AX_OPEN", 32, 32, 24, HandleAxOpen},
    {Code(0x903), "IOCTL_AX_CLOSE", 12, 12, 8, HandleAxClose},
    {Code(0x904), "IOCTL_AX_SET_PROPERTY", 24, 24, 20, HandleAxSetProperty},
    {Code(0x905), "IOCTL_AX_GET_PROPERTY", 24, 24, 20, HandleAxGetProperty},
    {Code(0x907), "IOCTL_AX_GET_STATE", 12, 12, 8, HandleAxGetState},
    {Code(0x908), "IOCTL_AX_GET_CMD_POSITION", 16, 16, 12, HandleAxGetCmdPosition},
    {Code(0x909), "IOCTL_AX_SET_CMD_POSITION", 16, 16, 12, HandleAxSetCmdPosition},
    {Code(0x90A), "IOCTL_AX_GET_ACTUAL_POSITION", 16, 16, 12, HandleAxGetActualPosition},
    {Code(0x90B), "IOCTL_AX_SET_ACTUAL_POSITION", 16, 16, 12, HandleAxSetActualPosition},
    {Code(0x90C), "IOCTL_AX_GET_CMD_VELOCITY", 16, 16, 12, HandleAxGetCmdVelocity},
    {Code(0x90D), "IOCTL_AX_GET_MOTION_IO", 16, 16, 12, HandleAxGetMotionIo},
    {Code(0x90E), "IOCTL_AX_GET_MOTION_STATUS", 16, 16, 12, HandleAxGetMotionStatus},
    {Code(0x90F), "IOCTL_GET_LAST_ERROR", 24, 24, 20, HandleGetLastError},
    {Code(0x910), "IOCTL_AX_MOVE_REL", 48, 48, 44, HandleAxMove},
    {Code(0x911), "IOCTL_AX_MOVE_VEL", 44, 44, 36, HandleAxMoveVel},
    {Code(0x912), "IOCTL_AX_STOP_DEC", 16, 16, 12, HandleAxStopDec},
    {Code(0x913), "IOCTL_AX_STOP_EMG", 12, 12, 8, HandleAxStopEmg},
    {Code(0x914), "IOCTL_AX_HOME_EX", 64, 64, 48, HandleAxHomeEx},
    {Code(0x915), "IOCTL_AX_RESET_ERROR", 12, 12, 8, HandleAxResetError},
    {Code(0x916), "IOCTL_GP_ADD_AXIS", 32, 32, 12, HandleGpAddAxis},
    {Code(0x917), "IOCTL_GP_REM_AXIS", 24, 24, 16, HandleGpRemAxis},
    {Code(0x918), "IOCTL_GP_CLOSE", 24, 24, 16, HandleGpClose},
    {Code(0x919), "IOCTL_GP_MOVE_LINEAR_REL", 160, 160, 152, HandleGpMoveLine},
    {Code(0x91A), "IOCTL_GP_MOVE_CIRCULAR_REL", 208, 208, 144, HandleGpMoveCircular},
    {Code(0x91B), "IOCTL_GP_MOVE_DIRECT", 160, 160, 152, HandleGpMoveDirect},
    {Code(0x91C), "IOCTL_GP_GET_STATE", 24, 24, 20, HandleGpGetState},
    {Code(0x91E), "IOCTL_GP_STOP_DEC", 56, 56, 48, HandleGpStopDec},
    {Code(0x91F), "IOCTL_GP_STOP_EMG", 56, 56, 48, HandleGpStopEmg},
    {Code(0x921), "IOCTL_GP_RESET_ERROR", 24, 24, 16, HandleGpResetError},
    {Code(0x922), "IOCTL_CHECK_MOTION_EVENT", 64, 64, 56, HandleCheckMotionEvent},
    {Code(0x923), "IOCTL_ENABLE_MOTION_EVENT", 64, 64, 56, HandleEnableMotionEvent},
    {Code(0x924), "IOCTL_AX_SET_CMP_TABLE", 24, 24, 20, HandleAxSetCmpTable},
    {Code(0x925), "IOCTL_AX_GET_CMP_DATA", 16, 16, 8, HandleAxGetCmpData},
    {Code(0x926), "IOCTL_GP_MOVE_LINEAR_ABS", 160, 160, 152, HandleGpMoveLine},
    {Code(0x927), "IOCTL_GP_MOVE_CIRCULAR_ABS", 208, 208, 144, HandleGpMoveCircular},
    {Code(0x928), "IOCTL_AX_CHANGE_VEL", 32, 32, 12, HandleAxChangeVel},
    {Code(0x929), "IOCTL_AX_MOVE_ABS", 48, 48, 44, HandleAxMove},
    {Code(0x933), "IOCTL_GP_MOVE_DIRECT_ALT", 160, 160, 152, HandleGpMoveDirect},
    {Code(0x934), "IOCTL_CANCEL_CHECK_EVENT", 16, 16, 8, HandleCancelCheckEvent},
    {Code(0x936), "IOCTL_GP_ADD_PATH", 81632, 81632, 81624, HandleGpAddPath},
    {Code(0x937), "IOCTL_GP_RESET_PATH", 24, 24, 16, HandleGpResetPath},
    {Code(0x938), "IOCTL_GP_GET_PATH_STATUS", 48, 48, 40, HandleGpGetPathStatus},
    {Code(0x939), "IOCTL_AX_CHANGE_POS", 16, 16, 12, HandleAxChangePos},
    {Code(0x93A), "IOCTL_GP_CHANGE_VEL", 72, 72, 64, HandleGpChangeVel},
    {Code(0x93D), "IOCTL_AX_SET_EXT_DRIVE", 40, 40, 8, HandleAxSetExtDrive},
    {Code(0x93E), "IOCTL_AX_DO_SET_BIT", 16, 16, 12, HandleAxDoSetBit},
    {Code(0x93F), "IOCTL_AX_DO_GET_BIT", 16, 16, 12, HandleAxDoGetBit},
    {Code(0x940), "IOCTL_AX_DI_GET_BIT", 16, 16, 12, HandleAxDiGetBit},
    {Code(0x945), "IOCTL_DEV_READ_EEPROM", 160, 160, 156, HandleReadEeprom},
    {Code(0x946), "IOCTL_DEV_WRITE_EEPROM", 160, 160, 156, HandleWriteEeprom},
    {Code(0x947), "IOCTL_AX_SIM_START_SUSPEND_REL", 48, 48, 44, HandleAxSimStartSuspend},
    {Code(0x948), "IOCTL_AX_SIM_START", 12, 12, 8, HandleAxSimStart},
    {Code(0x949), "IOCTL_AX_SIM_STOP", 12, 12, 8, HandleAxSimStop},
    {Code(0x94A), "IOCTL_AX_SIM_START_SUSPEND_ABS", 48, 48, 44, HandleAxSimStartSuspend},
    {Code(0x94B), "IOCTL_DAQ_DO_GET_BYTE", 16, 16, 12, HandleDaqDoGetByte},
    {Code(0x94C), "IOCTL_DAQ_DO_SET_BYTE", 16, 16, 12, HandleDaqDoSetByte},
    {Code(0x94D), "IOCTL_DAQ_DO_GET_BIT", 20, 20, 16, HandleDaqDoGetBit},
    {Code(0x950), "IOCTL_DAQ_DO_SET_BIT", 20, 20, 16, HandleDaqDoSetBit},
    {Code(0x954), "IOCTL_AX_GET_LATCH_DATA", 20, 20, 16, HandleAxGetLatchData},
    {Code(0x958), "IOCTL_AX_SET_CMP_DATA", 16, 16, 8, HandleAxSetCmpData},
    {Code(0x960), "IOCTL_AX_SET_CMP_AUTO", 28, 28, 24, HandleAxSetCmpAuto},
    {Code(0x967), "IOCTL_AX_MOVE_IMPOSE", 44, 44, 40, HandleAxMoveImpose},
    {Code(0x968), "IOCTL_GP_GET_CMD_POSITIONS", 56, 56, 52, HandleGpGetCmdPositions},
    {Code(0x969), "IOCTL_AX_SIM_START_SUSPEND_VEL", 48, 48, 44, HandleAxSimStartSuspendVel},
    {Code(0x96A), "IOCTL_AX_RESET_LATCH", 12, 12, 8, HandleAxResetLatch},
    {Code(0x96B), "IOCTL_AX_GET_LATCH_FLAG", 12, 12, 8, HandleAxGetLatchFlag},
    {Code(0x96C), "IOCTL_AX_HOME", 52, 52, 48, HandleAxHome},
    {Code(0x96D), "IOCTL_GP_MOVE_PATH", 24, 24, 16, HandleGpMovePath},
    {Code(0x96E), "IOCTL_AX_TRIGGER_LATCH", 12, 12, 8, HandleAxTriggerLatch},
    {Code(0x96F), "IOCTL_DAQ_DI_GET_BYTE", 16, 16, 12, HandleDaqDiGetByte},
    {Code(0x970), "IOCTL_DAQ_DI_GET_BIT", 20, 20, 16, HandleDaqDiGetBit},
    {Code(0x971), "IOCTL_GP_GET_CMD_VEL", 24, 24, 20, HandleGpGetCmdVel},
    {Code(0x972), "IOCTL_GP_MOVE_HELIX_ALT", 176, 176, 112, HandleGpMoveHelix},
    {Code(0x973), "IOCTL_GP_MOVE_HELIX", 176, 176, 112, HandleGpMoveHelix},
    {Code(0x974), "IOCTL_GP_MOVE_SEL_PATH", 32, 32, 28, HandleGpMoveSelPath},
    {Code(0x975), "IOCTL_GP_GET_PATH_INDEX_STATUS", 80, 80, 76, HandleGpGetPathIndexStatus},
    {Code(0x976), "IOCTL_DEV_CAM_TABLE_INIT", 20, 20, 16, HandleCamTableInit},
    {Code(0x977), "IOCTL_DEV_CONFIG_CAM_TABLE", 16, 16, 12, HandleConfigCamTable},
    {Code(0x978), "IOCTL_AX_CAM_IN_AX", 64, 64, 60, HandleAxCamIn},
    {Code(0x979), "IOCTL_AX_GEAR_IN_AX", 48, 48, 44, HandleAxGearIn},
    {Code(0x97A), "IOCTL_AX_GANTRY_IN_AX", 48, 48, 44, HandleAxGantryIn},
    {Code(0x97B), "IOCTL_AX_TANGENT_IN_GP", 32, 32, 28, HandleAxTangentInGroup},
    {Code(0x981), "IOCTL_AX_SET_HOME_PARAMS", 52, 52, 48, HandleAxSetHomeParams},
    {Code(0x982), "IOCTL_DAQ_AI_GET_RAW_DATA", 16, 16, 12, HandleDaqAiGetRawData},
    {Code(0x983), "IOCTL_DAQ_AI_GET_DATA_ALT", 16, 16, 12, HandleDaqAiNotSupported},
    {Code(0x984), "IOCTL_DAQ_AI_GET_CURR_DATA", 16, 16, 12, HandleDaqAiNotSupported},
    {Code(0x985), "IOCTL_DEV_CAM_POINT", 88, 16, 12, HandleCamPoint},
    {Code(0x98B), "IOCTL_DEV_MDAQ_CONFIG", 32, 32, 28, HandleMDaqConfig},
    {Code(0x98C), "IOCTL_DEV_MDAQ_START", 12, 12, 8, HandleMDaqStart},
    {Code(0x98D), "IOCTL_DEV_MDAQ_STOP", 12, 12, 8, HandleMDaqStop},
    {Code(0x98E), "IOCTL_DEV_MDAQ_RESET", 12, 12, 8, HandleMDaqReset},
    {Code(0x98F), "IOCTL_DEV_MDAQ_GET_DATA", 532, 532, 16, HandleMDaqGetData},
    {Code(0x990), "IOCTL_DEV_MDAQ_GET_STATUS", 20, 20, 16, HandleMDaqGetStatus},
    {Code(0x991), "IOCTL_DEV_MDAQ_GET_CONFIG", 32, 32, 28, HandleMDaqGetConfig},
    {Code(0x992), "IOCTL_DEV_WRITE_MAILBOX", 536, 536, 0x214, HandleWriteMailbox},
    {Code(0x993), "IOCTL_DEV_READ_MAILBOX", 536, 536, 0x214, HandleReadMailbox},
    {Code(0x994), "IOCTL_GP_PAUSE_MOTION", 24, 24, 16, HandleGpPauseMotion},
    {Code(0x995), "IOCTL_GP_RESUME_MOTION", 24, 24, 16, HandleGpResumeMotion},
    {Code(0x996), "IOCTL_AX_PHASE_AX", 48, 48, 44, HandleAxPhase},
    {Code(0x997), "IOCTL_AX_CHANGE_VEL_EX", 32, 32, 12, HandleAxChangeVelEx},
    {Code(0x998), "IOCTL_AX_STOP_DEC_EX", 16, 16, 12, HandleAxStopDecEx},
    {Code(0x999), "IOCTL_AX_GET_MACH_POSITION", 16, 16, 12, HandleAxGetMachPosition},
    {Code(0x99A), "IOCTL_AX_MOVE_CMD28", 48, 48, 44, HandleAxMoveCmd28},
    {Code(0x99B), "IOCTL_GP_MOVE_3D_ARC_ABS", 168, 168, 104, HandleGpMove3DArc},
    {Code(0x99C), "IOCTL_GP_MOVE_3D_ARC_REL", 168, 168, 104, HandleGpMove3DArc},
    {Code(0x99D), "IOCTL_GP_MOVE_3D_ARC_ABS_V", 168, 168, 104, HandleGpMove3DArcV},
    {Code(0x99E), "IOCTL_GP_MOVE_3D_ARC_REL_V", 168, 168, 104, HandleGpMove3DArcV},
    {Code(0x9A1), "IOCTL_AX_JOG", 44, 44, 36, HandleAxJog},
    {Code(0x9A2), "IOCTL_RB_SET_EXT_DRIVE", 40, 40, 8, HandleRbSetExtDrive},
    {Code(0x9A3), "IOCTL_RB_JOG", 44, 44, 36, HandleRbJog},
    {Code(0x9A4), "IOCTL_AX_CHANGE_CMP_INDEX", 24, 24, 20, HandleAxChangeCmpIndex},
    {Code(0x9B6), "IOCTL_GP_OPEN", 32, 32, 28, HandleGpOpen},
    {Code(0x9BA), "IOCTL_AX_DI_GET_BYTE", 16, 16, 12, HandleAxDiGetByte},
    {Code(0x9BB), "IOCTL_AX_DO_GET_BYTE", 16, 16, 12, HandleAxDoGetByte},
    {Code(0x9BC), "IOCTL_AX_DO_SET_BYTE", 16, 16, 12, HandleAxDoSetByte},
    {Code(0x9C0), "IOCTL_CYL_ENABLE_EVENT", 152, 152, 144, HandleCylEnableEvent},
    {Code(0x9C1), "IOCTL_CYL_CHECK_EVENT", 152, 152, 144, HandleCylCheckEvent},
    {Code(0x9C2), "IOCTL_AX_READ_PARAMS", 108, 108, 104, HandleAxReadParams},
    {Code(0x9C4), "IOCTL_DAQ_DI_SET_BIT", 20, 20, 16, HandleDaqDiSetBit},
    {Code(0x9C5), "IOCTL_AX_DI_SET_BIT", 16, 16, 12, HandleAxDiSetBit},
    {Code(0xB01), "IOCTL_RB_SET_MODE", 56, 56, 52, HandleRbSetMode},
    {Code(0xB02), "IOCTL_RB_OPEN", 24, 24, 16, HandleRbOpen},
    {Code(0xB03), "IOCTL_RB_CLOSE", 24, 24, 16, HandleRbClose},
    {Code(0xB04), "IOCTL_RB_MOVE_REL", 160, 160, 152, HandleRbMove},
    {Code(0xB05), "IOCTL_RB_MOVE_ABS", 160, 160, 152, HandleRbMove},
    {Code(0xB06), "IOCTL_RB_MOVE_DIRECT_REL", 160, 160, 152, HandleRbMove},
    {Code(0xB07), "IOCTL_RB_MOVE_DIRECT_ABS", 160, 160, 152, HandleRbMove},
    {Code(0xB08), "IOCTL_RB_MOVE_LINEAR_REL", 160, 160, 152, HandleRbMove},
    {Code(0xB09), "IOCTL_RB_MOVE_LINEAR_ABS", 160, 160, 152, HandleRbMove},
    {Code(0xB0A), "IOCTL_RB_MOVE_ARC_ABS", 208, 208, 144, HandleRbMoveArc},
    {Code(0xB0B), "IOCTL_RB_MOVE_ARC", 208, 208, 144, HandleRbMoveArc},
};
static_assert(std::size(kTable) == 133);

constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i - 1].code >= kTable[i].code) return false;
  return true;
}
static_assert(SortedByCode());

constexpr std::uint64_t kGroupIdTag = 0x4D56584750000000ull;  // "MVXGP" and the index + 1

}  // namespace

std::span<const IoCodeEntry> IoCodeTable() { return kTable; }

const IoCodeEntry* FindIoCode(std::uint32_t code) {
  const IoCodeEntry* end = std::end(kTable);
  const IoCodeEntry* it = std::lower_bound(std::begin(kTable), end, code,
                                           [](const IoCodeEntry& e, std::uint32_t c) { return e.code < c; });
  return it != end && it->code == code ? it : nullptr;
}

std::uint32_t DispatchIoControl(DeviceContext& dev, std::uint32_t code, std::uint8_t* payload,
                                std::size_t payload_len, std::size_t reply_len, ApContext* ap) {
  const IoCodeEntry* entry = FindIoCode(code);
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
  const bool status_fits = has_status && reply_len >= std::size_t{entry->status_offset} + 4 &&
                           payload != nullptr;

  if (payload_len < entry->min_in || reply_len < entry->min_out) {
    if (status_fits) req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return status_fits ? MVX_ERR_INVALID_INPUT_PARAM : 0;
  }
  if (has_status) req.SetStatus(MVX_SUCCESS);
  if (entry->handler == nullptr) {
    if (has_status) req.SetStatus(MVX_ERR_FUNCTION_NOT_SUPPORTED);
  } else {
    entry->handler(dev, req);
  }
  return has_status ? req.Status() : 0;
}

bool RequestAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis) {
  const std::uint16_t index = RequestRecord<AxisRequestHead>(req).axis;
  if (index >= dev.axis_count) {
    req.SetStatus(MVX_ERR_INVALID_PHYSICAL_AXIS);
    return false;
  }
  *axis = index;
  return true;
}

std::uint64_t ServiceGroupIdOf(unsigned group_index) { return kGroupIdTag | (group_index + 1u); }

GroupContext* FindGroupById(DeviceContext& dev, std::uint64_t id) {
  if ((id & ~0xFFull) != kGroupIdTag) return nullptr;
  const std::uint64_t n = id & 0xFFull;
  if (n == 0 || n > dev.group_count || n > kMaxGroups) return nullptr;
  return &dev.groups[n - 1];
}

GroupContext* RequestGroup(DeviceContext& dev, IoRequest& req) {
  GroupContext* g = FindGroupById(dev, RequestRecord<GroupRequestHead>(req).group_token);
  if (g == nullptr) req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
  return g;
}

}  // namespace simcard::service
