#include "simcard/service/dev_handlers.h"

#include <algorithm>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::service {
namespace {

// DevOpenInfo reply fields.
constexpr std::size_t kOpenReserved0 = 0x08;
constexpr std::size_t kOpenReserved1Low = 0x10;
constexpr std::size_t kOpenReserved1High = 0x14;
constexpr std::size_t kOpenBoardId = 0x18;
constexpr std::size_t kOpenZero1C = 0x1C;
constexpr std::size_t kOpenZero20 = 0x20;
constexpr std::size_t kOpenModelType = 0x30;
constexpr std::size_t kOpenAxisCount = 0x34;
constexpr std::size_t kOpenGroupCount = 0x38;
constexpr std::size_t kOpenMaxAxesPerGroup = 0x3C;

// Last-error request.
constexpr std::size_t kLastErrorSelector = 4;
constexpr std::size_t kLastErrorAxis = 6;
constexpr std::size_t kLastErrorWord = 16;
constexpr std::uint16_t kSelectDevice = 241;
constexpr std::uint16_t kSelectAxis = 242;
constexpr std::uint16_t kSelectGroup = 243;

// MailboxMessage.
constexpr std::size_t kMbId = 4;
constexpr std::size_t kMbIndex = 8;
constexpr std::size_t kMbSubIndex = 12;
constexpr std::size_t kMbWordCount = 16;
constexpr std::size_t kMbData = 20;
constexpr std::uint32_t kMbGroupMembers = 806;  // answered by the service itself

// EepromBlock.
constexpr std::size_t kEeRecord = 0;
constexpr std::size_t kEeKeys = 4;
constexpr std::size_t kEeData = 24;
constexpr std::size_t kEeWordCount = 152;

bool RefusedMailboxId(std::uint32_t id) {
  return id == FWP_DEV_251 || id == FWP_DEV_252 || id == FWP_DEV_258;
}

// The head of a mailbox message. A word count beyond the firmware's
// command is refused before anything is read or written.
struct MailboxHead {
  std::uint32_t id, index, sub_index, count;
};
bool ReadMailboxHead(IoRequest& req, MailboxHead* head) {
  head->id = req.Get<std::uint32_t>(kMbId) & 0xFFFFu;
  head->index = req.Get<std::uint32_t>(kMbIndex);
  head->sub_index = req.Get<std::uint32_t>(kMbSubIndex);
  head->count = req.Get<std::uint32_t>(kMbWordCount);
  if (head->count <= kMailboxMaxWords) return true;
  req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
  return false;
}

// The word count of an EEPROM block, refused the same way.
bool ReadEepromCount(IoRequest& req, std::uint32_t* count) {
  *count = req.Get<std::uint32_t>(kEeWordCount);
  if (*count <= kMailboxMaxWords) return true;
  req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
  return false;
}

void PutWords(IoRequest& req, std::size_t offset, const std::uint32_t* words, std::uint32_t n) {
  std::memcpy(req.data + offset, words, std::size_t{n} * 4);
}
void GetWords(const IoRequest& req, std::size_t offset, std::uint32_t* words, std::uint32_t n) {
  std::memcpy(words, req.data + offset, std::size_t{n} * 4);
}

}  // namespace

void HandleDevOpen(DeviceContext& dev, IoRequest& req) {
  req.Put<std::uint64_t>(kOpenReserved0, dev.reserved0);
  req.Put<std::uint32_t>(kOpenReserved1Low, static_cast<std::uint32_t>(dev.reserved1));
  req.Put<std::uint32_t>(kOpenReserved1High, static_cast<std::uint32_t>(dev.reserved1 >> 32));
  req.Put<std::uint32_t>(kOpenBoardId, dev.board_id);
  req.Put<std::uint32_t>(kOpenZero1C, 0);
  req.Put<std::uint64_t>(kOpenZero20, 0);
  req.Put<std::uint32_t>(kOpenModelType, dev.model_type);
  req.Put<std::uint32_t>(kOpenAxisCount, dev.axis_count);
  req.Put<std::uint32_t>(kOpenGroupCount, dev.group_count);
  req.Put<std::uint32_t>(kOpenMaxAxesPerGroup, dev.max_axes_per_group);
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
  switch (req.Get<std::uint16_t>(kLastErrorSelector)) {
    case kSelectDevice:
      if (words) req.Put<std::uint32_t>(kLastErrorWord, fw::AtomicLoad(words->device));
      break;
    case kSelectAxis: {
      const std::uint16_t axis = req.Get<std::uint16_t>(kLastErrorAxis);
      if (axis >= dev.axis_count || axis >= kMaxAxes) {
        req.SetStatus(MVX_ERR_INVALID_PHYSICAL_AXIS);
        break;
      }
      if (words) req.Put<std::uint32_t>(kLastErrorWord, fw::AtomicLoad(words->axis[axis]));
      break;
    }
    case kSelectGroup: {
      GroupContext* g = RequestGroup(dev, req);
      if (g != nullptr && words)
        req.Put<std::uint32_t>(kLastErrorWord, fw::AtomicLoad(words->group[g->index]));
      break;
    }
    default:
      req.Put<std::uint32_t>(kLastErrorWord, 0);
      req.SetStatus(MVX_ERR_INVALID_HANDLE);
      break;
  }
}

void HandleReadMailbox(DeviceContext& dev, IoRequest& req) {
  MailboxHead mb;
  if (!ReadMailboxHead(req, &mb)) return;
  const std::uint32_t id = mb.id, index = mb.index, count = mb.count;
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
  PutWords(req, kMbData, answer, count);
}

void HandleWriteMailbox(DeviceContext& dev, IoRequest& req) {
  MailboxHead mb;
  if (!ReadMailboxHead(req, &mb)) return;
  if (RefusedMailboxId(mb.id)) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
    return;
  }
  std::uint32_t block[kMailboxMaxWords] = {};
  GetWords(req, kMbData, block, mb.count);
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(static_cast<std::uint16_t>(mb.id),
                                               static_cast<std::uint8_t>(mb.index & 0xFFu), mb.sub_index,
                                               block, mb.count * 4));
}

void HandleWriteEeprom(DeviceContext& dev, IoRequest& req) {
  std::uint32_t count;
  if (!ReadEepromCount(req, &count)) return;
  std::uint32_t block[kMailboxMaxWords] = {};
  GetWords(req, kEeKeys, block, 2);
  // Behind the two key words there is room for 30 data words; the firmware
  // keeps only the first two of them.
  GetWords(req, kEeData, block + 2, std::min(count, kEepromMaxWriteWords));
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_EEPROM_WRITE, req.Get<std::uint8_t>(kEeRecord), 0,
                                               block, sizeof block));
}

void HandleReadEeprom(DeviceContext& dev, IoRequest& req) {
  std::uint32_t count;
  if (!ReadEepromCount(req, &count)) return;
  std::uint32_t block[kMailboxMaxWords] = {};
  GetWords(req, kEeKeys, block, 2);
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->ReadSystemParameter(FWP_EEPROM_READ, req.Get<std::uint8_t>(kEeRecord),
                                                 0, 2, block));
  PutWords(req, kEeData, block, count);
}

}  // namespace simcard::service
