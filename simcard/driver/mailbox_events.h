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
// this process on the device, or, when none waits, the next check. The
// cylinder check waits the same way on the device's I/O-unit event.
#include <cstdint>
#include <functional>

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

struct DevHandleBlock;

// The two shared events of a device: motion events, and the I/O-unit event
// of the cylinder channels.
enum class DeviceEventKind { kMotion, kIoUnit };

// One fetch of this connection's pending bits from the service: its status;
// *any tells whether the service had anything for this connection.
using EventFetch = std::function<MvxErrorCode(bool* any)>;

// A check of one of the device's events, as described above: waits for a
// set after the last one this process fetched for, then fetches; a fetch
// that brings nothing waits on for the rest of the time-out. A time-out or
// a cancel ends the wait with MVX_SUCCESS, and with one last fetch when
// `fetch_at_end` is true (its status is the answer). A closed device or a
// wait that fails answers MVX_ERR_INVALID_HANDLE.
MvxErrorCode WaitForDeviceEvent(DevHandleBlock& dev, DeviceEventKind kind, std::uint32_t timeout_ms,
                                bool fetch_at_end, const EventFetch& fetch);

// The axis words of a motion event (the group words use 0x01, 0x10, 0x20).
inline constexpr std::uint32_t kAxisEventMask = 0x7F;
inline constexpr std::uint32_t kEventMotionDone = 0x01;

}  // namespace tessa
