#include "simcard/service/dev_handlers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

constexpr std::uint32_t kMbGroupMembers = 806;  // answered by the service itself

bool RefusedMailboxId(std::uint32_t id) {
  return id == FWP_DEV_251 || id == FWP_DEV_252 || id == FWP_DEV_258;
}

// The head of a mailbox message. A word count beyond the firmware's
// command is refused before anything is read or written.
bool ReadMailboxHead(IoRequest& req, MailboxMessage* mb) {
  *mb = RequestRecord<MailboxMessage>(req);
  mb->id &= 0xFFFFu;
  if (mb->word_count <= kMailboxMaxWords) return true;
  req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
  return false;
}

// An EEPROM block, its word count refused the same way.
bool ReadEepromBlock(IoRequest& req, EepromBlock* block) {
  *block = RequestRecord<EepromBlock>(req);
  if (block->data_count <= kMailboxMaxWords) return true;
  req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
  return false;
}

}  // namespace

void HandleDevOpen(DeviceContext& dev, IoRequest& req) {
  DevOpenInfo r = RequestRecord<DevOpenInfo>(req);
  r.open_info_a = dev.reserved0;
  r.open_info_b = static_cast<std::uint32_t>(dev.reserved1);
  r.open_info_c = static_cast<std::uint32_t>(dev.reserved1 >> 32);
  r.board_id = dev.board_id;
  r.reserved_1c = 0;
  r.open_info_d = 0;
  r.board_type = dev.model_type;
  r.axis_count = dev.axis_count;
  r.group_count = dev.group_count;
  r.max_axes_per_group = dev.max_axes_per_group;
  // From the first open word to the second, and the four counts and types.
  PutReply(req, r, r.open_info_a, offsetof(DevOpenInfo, reserved_28) - offsetof(DevOpenInfo, open_info_a));
  PutReply(req, r, r.board_type, offsetof(DevOpenInfo, status) - offsetof(DevOpenInfo, board_type));
  if (req.ap == nullptr) {
    req.SetStatus(MVX_ERR_OUT_OF_MEMORY);
    return;
  }
  req.ap->ulDevOpenCnt.fetch_add(1);

  // The open counts either way; a firmware whose cycle does not move within
  // the wait is reported as down.
  if (!dev.shared_block) {
    req.SetStatus(MVX_ERR_FIRMWARE_DOWN);
    return;
  }
  // The check ends as soon as the counter has moved, or at once when an
  // earlier check saw it less than the window ago and it has moved since.
  if (!FirmwareCycleMoves(&dev, kLivenessWaitMicroseconds)) req.SetStatus(MVX_ERR_FIRMWARE_DOWN);
}

void HandleDevClose(DeviceContext&, IoRequest& req) {
  if (req.ap == nullptr) return;
  std::uint32_t n = req.ap->ulDevOpenCnt.load();
  while (n > 0 && !req.ap->ulDevOpenCnt.compare_exchange_weak(n, n - 1)) {
  }
}

void HandleGetLastError(DeviceContext& dev, IoRequest& req) {
  const fw::LastErrorWords* words = dev.shared_block ? &dev.shared_block->last_error : nullptr;
  LastErrorRequest r = RequestRecord<LastErrorRequest>(req);
  const auto answer = [&](std::uint32_t word) {
    r.last_error = word;
    PutReply(req, r, r.last_error);
  };
  switch (r.selector) {
    case kLastErrorOfDevice:
      if (words) answer(fw::AtomicLoad(words->device));
      break;
    case kLastErrorOfAxis: {
      const std::uint16_t axis = r.axis;
      if (axis >= dev.axis_count || axis >= kMaxAxes) {
        req.SetStatus(MVX_ERR_INVALID_PHYSICAL_AXIS);
        break;
      }
      if (words) answer(fw::AtomicLoad(words->axis[axis]));
      break;
    }
    case kLastErrorOfGroup: {
      GroupContext* g = RequestGroup(dev, req);
      if (g != nullptr && words) answer(fw::AtomicLoad(words->group[g->index]));
      break;
    }
    default:
      answer(0);
      req.SetStatus(MVX_ERR_INVALID_HANDLE);
      break;
  }
}

void HandleReadMailbox(DeviceContext& dev, IoRequest& req) {
  MailboxMessage mb;
  if (!ReadMailboxHead(req, &mb)) return;
  const std::uint32_t id = mb.id, index = mb.index, count = mb.word_count;
  std::uint32_t answer[kMailboxMaxWords] = {};
  if (id == FWP_DEV_VERSION_219) {
    // Answered here: status 0 and zero words.
  } else if (RefusedMailboxId(id)) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  } else if (id == kMbGroupMembers) {
    if (index >= dev.group_count || index >= kMaxGroups) {
      req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
      return;
    }
    std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
    const GroupContext& g = dev.groups[index];
    const unsigned members = std::min<unsigned>(g.member_count, kMaxGroupMembers);
    for (unsigned m = 0; m < members; ++m) answer[0] |= 1u << (g.members[m].axis % 32u);
  } else if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
  } else {
    req.SetStatus(dev.mailbox->ReadSystemParameter(static_cast<std::uint16_t>(id),
                                                   static_cast<std::uint8_t>(index & 0xFFu),
                                                   mb.sub_index, count, answer));
  }
  std::memcpy(mb.data, answer, std::size_t{count} * 4);
  PutReply(req, mb, mb.data, std::size_t{count} * 4);
}

void HandleWriteMailbox(DeviceContext& dev, IoRequest& req) {
  MailboxMessage mb;
  if (!ReadMailboxHead(req, &mb)) return;
  if (RefusedMailboxId(mb.id)) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
    return;
  }
  std::uint32_t block[kMailboxMaxWords] = {};
  std::memcpy(block, mb.data, std::size_t{mb.word_count} * 4);
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(static_cast<std::uint16_t>(mb.id),
                                               static_cast<std::uint8_t>(mb.index & 0xFFu), mb.sub_index,
                                               block, mb.word_count * 4));
}

void HandleWriteEeprom(DeviceContext& dev, IoRequest& req) {
  EepromBlock ee;
  if (!ReadEepromBlock(req, &ee)) return;
  std::uint32_t block[kMailboxMaxWords] = {};
  block[0] = ee.keys[0];
  block[1] = ee.keys[1];
  // Behind the two key words there is room for 30 data words; the firmware
  // keeps only the first two of them.
  std::memcpy(block + 2, ee.data, std::size_t{std::min(ee.data_count, kEepromMaxWriteWords)} * 4);
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_EEPROM_WRITE, static_cast<std::uint8_t>(ee.record), 0,
                                               block, sizeof block));
}

void HandleReadEeprom(DeviceContext& dev, IoRequest& req) {
  EepromBlock ee;
  if (!ReadEepromBlock(req, &ee)) return;
  std::uint32_t block[kMailboxMaxWords] = {};
  block[0] = ee.keys[0];
  block[1] = ee.keys[1];
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->ReadSystemParameter(FWP_EEPROM_READ, static_cast<std::uint8_t>(ee.record),
                                                 0, 2, block));
  std::memcpy(ee.data, block, std::size_t{ee.data_count} * 4);
  PutReply(req, ee, ee.data, std::size_t{ee.data_count} * 4);
}

}  // namespace simcard::service
