#pragma once
// The motion events of a connection: which axis and group events the
// client wants (its enable masks), the bits the device event thread has
// collected for it since its last check (its pending words), and the
// release of a client's waiting threads.
//
// The device event thread ORs firmware bits into a connection's pending
// words and only then sets the card's motion event; a check takes and
// clears each pending word in one atomic exchange, so a bit that arrives
// while a check runs is either in this reply or still pending for the next,
// never lost. Every connection keeps its own words: one client's check
// never takes another's bits.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// IOCTL_ENABLE_MOTION_EVENT: the request's 8 axis masks and 4 group masks
// replace the connection's; when a mask of an axis or group of the card is
// not 0 the firmware's event reporting is switched on (it stays on), and
// that command's result is the status.
void HandleEnableMotionEvent(DeviceContext& dev, IoRequest& req);

// IOCTL_CHECK_MOTION_EVENT: the connection's 12 pending words go to the
// reply's axis and group words and are cleared; status 0.
void HandleCheckMotionEvent(DeviceContext& dev, IoRequest& req);

// IOCTL_CANCEL_CHECK_EVENT: the connection's enable masks are cleared; its
// pending bits stay for a later check. Status 0.
void HandleCancelCheckEvent(DeviceContext& dev, IoRequest& req);

// IOCTL_CYL_ENABLE_EVENT (CylEventBlock): the connection's enable word of
// the cylinder channel at +0 becomes the channel's entry of the request's
// words (bit 0 done, bit 1 alarm); a channel of 32 or more is refused with
// MVX_ERR_INVALID_INPUT_PARAM. A non-zero word switches the firmware's
// event reporting on, and that command's result is the status.
void HandleCylEnableEvent(DeviceContext& dev, IoRequest& req);

// IOCTL_CYL_CHECK_EVENT: the connection's 32 pending cylinder words go to
// the reply's words, each taken and cleared in one exchange; status 0.
void HandleCylCheckEvent(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
