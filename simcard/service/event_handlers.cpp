/*
 * Moves event masks and pending bits between a request's record and the atomic words of its
 * connection. Enabling stores the masks before it may ask the firmware to report; checking drains
 * the pending words into the reply; cancelling zeroes the motion masks and leaves the cylinder
 * ones. Without a connection, enabling and cancelling fail with MVX_ERR_INVALID_HANDLE, while the
 * checks answer zeros.
 */
#include "simcard/service/event_handlers.h"

#include <algorithm>
#include <iterator>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

// The handlers gather both arrays in one array of kEventWords words, axes first and groups from
// kMaxAxes on, so the two must fill it exactly; the copies check no bounds themselves.
static_assert(sizeof(MotionEventBlock::axis) + sizeof(MotionEventBlock::group) == kEventWords * 4);
static_assert(sizeof(CylEventBlock::words) == kCylinderChannels * 4);

// Switches the firmware's event reporting on; its result is the status.
void EnableReporting(DeviceContext& dev, IoRequest& req) {
  // The callers have stored their masks by now, so this failure leaves them set.
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  const std::uint32_t on = 1;
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_EVENT_ENABLE, 0, 0, &on, sizeof on));
}

// Whether a mask names an event of an axis or group the card has.
bool AnyMaskOfTheCard(const DeviceContext& dev, const std::uint32_t* masks) {
  for (unsigned a = 0; a < dev.axis_count && a < kMaxAxes; ++a)
    if (masks[a] != 0) return true;
  for (unsigned g = 0; g < dev.group_count && g < kMaxGroups; ++g)
    if (masks[kMaxAxes + g] != 0) return true;
  return false;
}

}  // namespace

void HandleEnableMotionEvent(DeviceContext& dev, IoRequest& req) {
  if (req.ap == nullptr) {
    req.SetStatus(MVX_ERR_INVALID_HANDLE);
    return;
  }
  const MotionEventBlock r = RequestRecord<MotionEventBlock>(req);
  std::uint32_t masks[kEventWords];
  std::copy(std::begin(r.axis), std::end(r.axis), masks);
  std::copy(std::begin(r.group), std::end(r.group), masks + kMaxAxes);
  for (unsigned i = 0; i < kEventWords; ++i) req.ap->motion_enable[i].store(masks[i]);
  // Masks that are all 0, or set just for axes or groups beyond the card's counts, send no command
  // and leave the status at the dispatcher's 0.
  if (!AnyMaskOfTheCard(dev, masks)) return;
  EnableReporting(dev, req);
}

void HandleCheckMotionEvent(DeviceContext&, IoRequest& req) {
  std::uint32_t words[kEventWords] = {};
  if (req.ap != nullptr) {
    for (unsigned i = 0; i < kEventWords; ++i) words[i] = req.ap->motion_pending[i].exchange(0);
  }
  MotionEventBlock r = RequestRecord<MotionEventBlock>(req);
  std::copy(words, words + kMaxAxes, r.axis);
  std::copy(words + kMaxAxes, words + kEventWords, r.group);
  PutReply(req, r, r.axis);
  PutReply(req, r, r.group);
}

void HandleCancelCheckEvent(DeviceContext&, IoRequest& req) {
  if (req.ap == nullptr) {
    req.SetStatus(MVX_ERR_INVALID_HANDLE);
    return;
  }
  for (unsigned i = 0; i < kEventWords; ++i) req.ap->motion_enable[i].store(0);
}

void HandleCylEnableEvent(DeviceContext& dev, IoRequest& req) {
  if (req.ap == nullptr) {
    req.SetStatus(MVX_ERR_INVALID_HANDLE);
    return;
  }
  const CylEventBlock r = RequestRecord<CylEventBlock>(req);
  const std::uint32_t channel = r.channel;
  if (channel >= kCylinderChannels) {
    req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  // A request for channel 5 takes words[5] and ignores the other 31 words, so the remaining
  // channels keep their masks.
  const std::uint32_t enable = r.words[channel];
  req.ap->cyl_enable[channel].store(enable);
  if (enable != 0) EnableReporting(dev, req);
}

void HandleCylCheckEvent(DeviceContext&, IoRequest& req) {
  std::uint32_t words[kCylinderChannels] = {};
  if (req.ap != nullptr) {
    for (unsigned c = 0; c < kCylinderChannels; ++c) words[c] = req.ap->cyl_pending[c].exchange(0);
  }
  CylEventBlock r = RequestRecord<CylEventBlock>(req);
  std::copy(std::begin(words), std::end(words), r.words);
  PutReply(req, r, r.words);
}

}  // namespace simcard::service
