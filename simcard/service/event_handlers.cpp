#include "simcard/service/event_handlers.h"

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::service {
namespace {

// MotionEventBlock: 8 axis words at +0, 4 group words at +0x20.
constexpr std::size_t kEventWordsOffset = 0;

// CylEventBlock: the channel at +0, one word per channel from +4.
constexpr std::size_t kCylChannelOffset = 0;
constexpr std::size_t kCylWordsOffset = 4;

// Switches the firmware's event reporting on; its result is the status.
void EnableReporting(DeviceContext& dev, IoRequest& req) {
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
  std::uint32_t masks[kEventWords];
  std::memcpy(masks, req.data + kEventWordsOffset, sizeof masks);
  for (unsigned i = 0; i < kEventWords; ++i) req.ap->motion_enable[i].store(masks[i]);
  if (!AnyMaskOfTheCard(dev, masks)) return;
  EnableReporting(dev, req);
}

void HandleCheckMotionEvent(DeviceContext&, IoRequest& req) {
  std::uint32_t words[kEventWords] = {};
  if (req.ap != nullptr) {
    for (unsigned i = 0; i < kEventWords; ++i) words[i] = req.ap->motion_pending[i].exchange(0);
  }
  std::memcpy(req.data + kEventWordsOffset, words, sizeof words);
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
  const std::uint32_t channel = req.Get<std::uint32_t>(kCylChannelOffset);
  if (channel >= kCylinderChannels) {
    req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  const std::uint32_t enable = req.Get<std::uint32_t>(kCylWordsOffset + 4 * channel);
  req.ap->cyl_enable[channel].store(enable);
  if (enable != 0) EnableReporting(dev, req);
}

void HandleCylCheckEvent(DeviceContext&, IoRequest& req) {
  std::uint32_t words[kCylinderChannels] = {};
  if (req.ap != nullptr) {
    for (unsigned c = 0; c < kCylinderChannels; ++c) words[c] = req.ap->cyl_pending[c].exchange(0);
  }
  std::memcpy(req.data + kCylWordsOffset, words, sizeof words);
}

}  // namespace simcard::service
