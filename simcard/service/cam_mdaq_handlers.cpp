/*
 * Turns the cam-table and sampler control codes into single firmware system commands. Each handler
 * that needs request data copies its typed record out, packs the fields into the words to be sent
 * and hands them to Send or Read, which also set the request's status from the mailbox result. The
 * handlers that fetch something write reply fields only after a successful Read, so a failed
 * request is answered by its status alone. Nothing is kept here between calls.
 */
#include "simcard/service/cam_mdaq_handlers.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

// The system SET of a handler, its result the status.
void Send(DeviceContext& dev, IoRequest& req, std::uint16_t id, std::uint8_t index, std::uint32_t sub_index,
          const void* data, std::uint32_t bytes) {
  // Without a mailbox the request ends with the no-acknowledgement status, and the null pointer is
  // never followed.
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
  const CamTableHead r = RequestRecord<CamTableHead>(req);
  // The segment count travels as its low 16 bits, zero-extended, so no sign bits reach the upper
  // half of its word.
  const std::uint32_t words[3] = {static_cast<std::uint32_t>(r.last_master),
                                  static_cast<std::uint16_t>(r.segment_count), 0};
  Send(dev, req, FWP_CAM_TABLE_INIT, static_cast<std::uint8_t>(r.table), 0, words, sizeof words);
}

void HandleConfigCamTable(DeviceContext& dev, IoRequest& req) {
  const CamConfigRequest r = RequestRecord<CamConfigRequest>(req);
  // Zeroed first, so whatever the three options do not fill goes out as 0.
  CamConfigData data{};
  data.periodic = r.options[0];
  data.absolute_master = r.options[1];
  data.absolute_slave = r.options[2];
  Send(dev, req, FWP_CAM_CONFIG, static_cast<std::uint8_t>(r.table), 0, &data, sizeof data);
}

void HandleCamPoint(DeviceContext& dev, IoRequest& req) {
  const CamSegmentRequest r = RequestRecord<CamSegmentRequest>(req);
  // The segment number is the command's sub-index, which leaves the data to the coefficients
  // alone.
  Send(dev, req, FWP_CAM_POINT, static_cast<std::uint8_t>(r.table), r.segment, r.coefficients,
       sizeof r.coefficients);
}

void HandleMDaqConfig(DeviceContext& dev, IoRequest& req) {
  const MDaqConfigRequest r = RequestRecord<MDaqConfigRequest>(req);
  const auto byte = [](std::uint32_t v) { return v & 0xFFu; };
  // Each field is masked before its shift, so an oversized value is cut and cannot reach its
  // neighbour. Axis 2, start mode 1, period 4 and source 3 give 0x03040102.
  const std::uint32_t words[2] = {
      byte(r.axis) | byte(r.start_mode) << 8 | byte(r.period) << 16 | (r.source & 0xFu) << 24, r.sample_count};
  Send(dev, req, FWP_MDAQ_CONFIG, static_cast<std::uint8_t>(r.channel), 0, words, sizeof words);
}

void HandleMDaqGetConfig(DeviceContext& dev, IoRequest& req) {
  // Starts from the request's own record, so the fields the firmware does not answer keep their
  // values.
  MDaqConfigRequest r = RequestRecord<MDaqConfigRequest>(req);
  std::uint32_t words[2] = {};
  if (!Read(dev, req, FWP_MDAQ_CONFIG, static_cast<std::uint8_t>(r.channel), 0, 2, words)) return;
  r.axis = words[0] & 0xFFu;
  r.start_mode = (words[0] >> 8) & 0xFFu;
  r.period = (words[0] >> 16) & 0xFFu;
  r.source = (words[0] >> 24) & 0xFu;
  r.sample_count = words[1];
  // The five words from the axis to the start mode, the channel unchanged.
  PutReply(req, r, r.axis);
  // The length ends where the status field begins, so the older copy of it in r is not written
  // back.
  PutReply(req, r, r.period, offsetof(MDaqConfigRequest, status) - offsetof(MDaqConfigRequest, period));
}

void HandleMDaqStart(DeviceContext& dev, IoRequest& req) { Send(dev, req, FWP_MDAQ_START, 0, 0, nullptr, 0); }

void HandleMDaqStop(DeviceContext& dev, IoRequest& req) { Send(dev, req, FWP_MDAQ_STOP, 0, 0, nullptr, 0); }

void HandleMDaqReset(DeviceContext& dev, IoRequest& req) {
  const MDaqCmdRequest r = RequestRecord<MDaqCmdRequest>(req);
  Send(dev, req, FWP_MDAQ_RESET, static_cast<std::uint8_t>(r.channel), 0, nullptr, 0);
}

void HandleMDaqGetStatus(DeviceContext& dev, IoRequest& req) {
  MDaqStatusRequest r = RequestRecord<MDaqStatusRequest>(req);
  std::uint32_t word = 0;
  if (!Read(dev, req, FWP_MDAQ_STATUS, static_cast<std::uint8_t>(r.channel), 0, 1, &word)) return;
  // The count is in the low half and the state in the four bits above it: 0x00020064 reads as 100
  // samples in state 2.
  r.sample_count = word & 0xFFFFu;
  r.state = (word >> 16) & 0xFu;
  PutReply(req, r, r.sample_count);
  PutReply(req, r, r.state);
}

void HandleMDaqGetData(DeviceContext& dev, IoRequest& req) {
  MDaqDataBlock r = RequestRecord<MDaqDataBlock>(req);
  // One chunk of the firmware's data area; the words it did not fill are 0.
  std::uint32_t chunk[kSystemDataWords] = {};
  if (!Read(dev, req, FWP_MDAQ_DATA, static_cast<std::uint8_t>(r.channel), r.first, r.count, chunk)) return;
  // Copies the whole chunk whatever the count, so zeros replace anything the client left behind
  // the samples.
  std::memcpy(r.data, chunk, sizeof chunk);
  PutReply(req, r, r.data, sizeof chunk);
}

}  // namespace simcard::service
