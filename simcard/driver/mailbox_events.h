#pragma once
// The mailbox exports (any firmware parameter or system command by id, on a
// device, axis or group handle), the motion-event exports and the firmware's
// last error of a device, an axis or a group.
//
// Motion events. The card has one named motion event per device, which
// every connection of every process shares; the service keeps each
// connection's pending bits and sets the event after it has added to them.
// A waiter here never resets the shared event (that would take another
// process's wake-up away): it waits for the event to be set again after
// the last set it saw, then fetches its own connection's bits. A wake that
// brings this connection nothing is someone else's, and the wait goes on
// for the rest of its time-out. A cancel releases the waiting threads of
// this process on the device, or, when none waits, the next check.
#include <cstdint>

#include "mvx/error_codes.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/protocol/requests.h"

namespace tessa {

// Where the requests of a group handle go.
struct GroupRoute {
  platform::MessagePipe* pipe = nullptr;
  std::uint32_t device_number = 0;
  std::uint8_t index = 0;        // the group's index on the card
  simcard::GroupToken token = 0; // 0 while the group is not open on the service
};

// The group records' module tells, for a group record of this library,
// where its requests go; false for anything else. Until one is installed no
// group handle is served here.
using GroupRouter = bool (*)(const void* group_record, GroupRoute* route);
void SetGroupRouter(GroupRouter router);

// The axis words of a motion event (the group words use 0x01, 0x10, 0x20).
inline constexpr std::uint32_t kAxisEventMask = 0x7F;
inline constexpr std::uint32_t kEventMotionDone = 0x01;

}  // namespace tessa
