#include "simcard/service/cam_mdaq_handlers.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::service {
namespace {

// CamTableHead, CamConfigRequest and CamSegmentRequest.
constexpr std::size_t kCamTable = 4;
constexpr std::size_t kCamSegmentCount = 8;
constexpr std::size_t kCamLastMaster = 12;
constexpr std::size_t kCamOptions = 8;
constexpr std::size_t kCamPointNumber = 8;
constexpr std::size_t kCamCoefficients = 16;
constexpr std::size_t kCamPointBytes = 72;

// MDaqConfigRequest.
constexpr std::size_t kCfgAxis = 4;
constexpr std::size_t kCfgChannel = 8;
constexpr std::size_t kCfgPeriod = 12;
constexpr std::size_t kCfgSource = 16;
constexpr std::size_t kCfgCount = 20;
constexpr std::size_t kCfgStartMode = 24;

// Start, stop, reset, status and data: the channel at +4.
constexpr std::size_t kChannel = 4;
constexpr std::size_t kStatusCount = 8;
constexpr std::size_t kStatusState = 12;
constexpr std::size_t kDataFirst = 8;
constexpr std::size_t kDataCount = 12;
constexpr std::size_t kDataSamples = 20;
constexpr std::uint32_t kDataBlockWords = 32;

// The system SET of a handler, its result the status.
void Send(DeviceContext& dev, IoRequest& req, std::uint16_t id, std::uint8_t index, std::uint32_t sub_index,
          const void* data, std::uint32_t bytes) {
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(id, index, sub_index, data, bytes));
}

// The system GET of a handler into `words`; false when it failed (the
// status then holds why).
bool Read(DeviceContext& dev, IoRequest& req, std::uint16_t id, std::uint8_t index, std::uint32_t sub_index,
          std::uint32_t word_count, std::uint32_t* words) {
  if (!dev.mailbox) {
    req.SetStatus(kMailboxNoAck);
    return false;
  }
  const MailboxResult r = dev.mailbox->ReadSystemParameter(id, index, sub_index, word_count, words);
  req.SetStatus(r);
  return r == MVX_SUCCESS;
}

}  // namespace

void HandleCamTableInit(DeviceContext& dev, IoRequest& req) {
  const std::uint32_t words[3] = {req.Get<std::uint32_t>(kCamLastMaster), req.Get<std::uint16_t>(kCamSegmentCount),
                                  0};
  Send(dev, req, FWP_CAM_TABLE_INIT, req.Get<std::uint8_t>(kCamTable), 0, words, sizeof words);
}

void HandleConfigCamTable(DeviceContext& dev, IoRequest& req) {
  std::uint8_t bytes[12] = {};
  for (int i = 0; i < 3; ++i) bytes[6 + i] = req.Get<std::uint8_t>(kCamOptions + i);
  Send(dev, req, FWP_CAM_CONFIG, req.Get<std::uint8_t>(kCamTable), 0, bytes, sizeof bytes);
}

void HandleCamPoint(DeviceContext& dev, IoRequest& req) {
  std::uint8_t point[kCamPointBytes];
  std::memcpy(point, req.data + kCamCoefficients, sizeof point);
  Send(dev, req, FWP_CAM_POINT, req.Get<std::uint8_t>(kCamTable), req.Get<std::uint32_t>(kCamPointNumber), point,
       sizeof point);
}

void HandleMDaqConfig(DeviceContext& dev, IoRequest& req) {
  const std::uint32_t words[2] = {
      std::uint32_t{req.Get<std::uint8_t>(kCfgAxis)} | std::uint32_t{req.Get<std::uint8_t>(kCfgStartMode)} << 8 |
          std::uint32_t{req.Get<std::uint8_t>(kCfgPeriod)} << 16 | (req.Get<std::uint32_t>(kCfgSource) & 0xFu) << 24,
      req.Get<std::uint32_t>(kCfgCount)};
  Send(dev, req, FWP_MDAQ_CONFIG, req.Get<std::uint8_t>(kCfgChannel), 0, words, sizeof words);
}

void HandleMDaqGetConfig(DeviceContext& dev, IoRequest& req) {
  std::uint32_t words[2] = {};
  if (!Read(dev, req, FWP_MDAQ_CONFIG, req.Get<std::uint8_t>(kCfgChannel), 0, 2, words)) return;
  req.Put<std::uint32_t>(kCfgAxis, words[0] & 0xFFu);
  req.Put<std::uint32_t>(kCfgStartMode, (words[0] >> 8) & 0xFFu);
  req.Put<std::uint32_t>(kCfgPeriod, (words[0] >> 16) & 0xFFu);
  req.Put<std::uint32_t>(kCfgSource, (words[0] >> 24) & 0xFu);
  req.Put<std::uint32_t>(kCfgCount, words[1]);
}

void HandleMDaqStart(DeviceContext& dev, IoRequest& req) { Send(dev, req, FWP_MDAQ_START, 0, 0, nullptr, 0); }

void HandleMDaqStop(DeviceContext& dev, IoRequest& req) { Send(dev, req, FWP_MDAQ_STOP, 0, 0, nullptr, 0); }

void HandleMDaqReset(DeviceContext& dev, IoRequest& req) {
  Send(dev, req, FWP_MDAQ_RESET, req.Get<std::uint8_t>(kChannel), 0, nullptr, 0);
}

void HandleMDaqGetStatus(DeviceContext& dev, IoRequest& req) {
  std::uint32_t word = 0;
  if (!Read(dev, req, FWP_MDAQ_STATUS, req.Get<std::uint8_t>(kChannel), 0, 1, &word)) return;
  req.Put<std::uint32_t>(kStatusCount, word & 0xFFFFu);
  req.Put<std::uint32_t>(kStatusState, (word >> 16) & 0xFu);
}

void HandleMDaqGetData(DeviceContext& dev, IoRequest& req) {
  std::uint32_t block[kDataBlockWords] = {};
  if (!Read(dev, req, FWP_MDAQ_DATA, req.Get<std::uint8_t>(kChannel), req.Get<std::uint32_t>(kDataFirst),
            req.Get<std::uint32_t>(kDataCount), block))
    return;
  std::memcpy(req.data + kDataSamples, block, sizeof block);
}

}  // namespace simcard::service
