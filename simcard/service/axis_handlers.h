#pragma once
// The card service's handlers of the single-axis control codes: opening and
// closing an axis with the service's cache of its parameters, the axis
// properties that cache answers, the parameter snapshot the driver reads
// before most operations, status reads from the axis status block, and
// every single-axis motion command.
//
// A motion handler copies the request's fields into the axis's command
// parameters and posts the matching axis command; the reply is the card's
// verdict on it, which comes with its acknowledgement (and stays in the
// axis's last-error word). A close answers the acknowledgement alone.
//
// All handlers run after the dispatcher's size check, with the status word
// already 0, and check the axis index first.
#include <cstdint>
#include <mutex>
#include <span>

#include "simcard/service/dispatcher.h"

namespace simcard::service {

// The firmware parameters cached at an axis's first open, in the order they
// are read, and the value each keeps when its read fails.
struct AxisParamSource {
  std::uint16_t id;
  std::int32_t AxisParamCache::*field;
  std::int32_t fallback;
};
std::span<const AxisParamSource> AxisParamSources();

// The axis named by the request, checked; false (with the status set) when
// the index is bad or the card has no memory to work on.
bool TakeAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis);

// Fills the axis's command parameters (under its command lock, so that two
// clients never mix their fields; `fill` may also write the axis's staging
// record) and posts the command; its result is the status.
template <typename Fill>
void PostAxisCommand(DeviceContext& dev, IoRequest& req, unsigned axis, std::uint8_t type, Fill fill) {
  std::lock_guard<std::recursive_mutex> hold(dev.mailbox->CommandLock(axis));
  AxisCommandParams& params = dev.axes[axis].command;
  fill(params);
  req.SetStatus(dev.mailbox->SendAxisCommand(axis, params, type));
}

// The opaque, never-zero reference an axis open hands out; later requests
// name the axis by its index, never by this value.
std::uint64_t AxisReferenceOf(unsigned axis);

// Open, close, properties and the parameter snapshot.
void HandleAxOpen(DeviceContext& dev, IoRequest& req);
void HandleAxClose(DeviceContext& dev, IoRequest& req);
void HandleAxSetProperty(DeviceContext& dev, IoRequest& req);
void HandleAxGetProperty(DeviceContext& dev, IoRequest& req);
void HandleAxReadParams(DeviceContext& dev, IoRequest& req);

// Status reads.
void HandleAxGetState(DeviceContext& dev, IoRequest& req);
void HandleAxGetCmdPosition(DeviceContext& dev, IoRequest& req);
void HandleAxGetActualPosition(DeviceContext& dev, IoRequest& req);
void HandleAxGetCmdVelocity(DeviceContext& dev, IoRequest& req);
void HandleAxGetMotionIo(DeviceContext& dev, IoRequest& req);
void HandleAxGetMotionStatus(DeviceContext& dev, IoRequest& req);
void HandleAxGetMachPosition(DeviceContext& dev, IoRequest& req);

// Motion.
void HandleAxMove(DeviceContext& dev, IoRequest& req);  // IOCTL_AX_MOVE_REL and _ABS
void HandleAxMoveCmd28(DeviceContext& dev, IoRequest& req);
void HandleAxSimStartSuspend(DeviceContext& dev, IoRequest& req);  // _REL and _ABS
void HandleAxSimStartSuspendVel(DeviceContext& dev, IoRequest& req);
void HandleAxMoveVel(DeviceContext& dev, IoRequest& req);
void HandleAxJog(DeviceContext& dev, IoRequest& req);
void HandleAxMoveImpose(DeviceContext& dev, IoRequest& req);
void HandleAxChangeVel(DeviceContext& dev, IoRequest& req);
void HandleAxChangeVelEx(DeviceContext& dev, IoRequest& req);
void HandleAxChangePos(DeviceContext& dev, IoRequest& req);
void HandleAxSetCmdPosition(DeviceContext& dev, IoRequest& req);
void HandleAxSetActualPosition(DeviceContext& dev, IoRequest& req);
void HandleAxStopDec(DeviceContext& dev, IoRequest& req);
void HandleAxStopDecEx(DeviceContext& dev, IoRequest& req);
void HandleAxStopEmg(DeviceContext& dev, IoRequest& req);
void HandleAxResetError(DeviceContext& dev, IoRequest& req);
void HandleAxSimStart(DeviceContext& dev, IoRequest& req);
void HandleAxSimStop(DeviceContext& dev, IoRequest& req);
void HandleAxHome(DeviceContext& dev, IoRequest& req);
void HandleAxHomeEx(DeviceContext& dev, IoRequest& req);
void HandleAxSetHomeParams(DeviceContext& dev, IoRequest& req);
void HandleAxPhase(DeviceContext& dev, IoRequest& req);
void HandleAxGearIn(DeviceContext& dev, IoRequest& req);
void HandleAxGantryIn(DeviceContext& dev, IoRequest& req);
void HandleAxCamIn(DeviceContext& dev, IoRequest& req);
void HandleAxTangentInGroup(DeviceContext& dev, IoRequest& req);
void HandleAxSetExtDrive(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
