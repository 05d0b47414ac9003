#include "simcard/service/io_handlers.h"

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/axis_handlers.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

// The channel (or bit number) of the 16-byte I/O requests.
std::int16_t Channel(const IoRequest& req) { return RequestRecord<AxValueRequest>(req).word; }
// The low byte of their value.
std::uint8_t ValueByte(const IoRequest& req) {
  return static_cast<std::uint8_t>(RequestRecord<AxValueRequest>(req).value);
}
// Answers a word of an I/O read in the value of the request.
void AnswerValue(IoRequest& req, std::uint32_t word) {
  AxValueRequest r = RequestRecord<AxValueRequest>(req);
  r.value = static_cast<std::int32_t>(word);
  PutReply(req, r, r.value);
}
std::uint32_t ShiftOf(std::int32_t n) { return static_cast<std::uint32_t>(n) % 32u; }

const fw::AxisStatusBlock& StatusOf(const DeviceContext& dev, unsigned axis) {
  return dev.shared_block->axis_status[axis];
}

// An output or input bit through its axis command: the channel (or bit
// number) goes into bytes 2 and 3 of the staging record, the value into
// byte 1.
void PostBitCommand(DeviceContext& dev, IoRequest& req, std::uint8_t type, std::uint16_t channel,
                    std::uint8_t value) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, type, [&](AxisCommandParams& p) {
    dev.mailbox->StagingAxisRecord(axis).channel = channel;
    p.bit_value = value;
  });
}

// A system command of the axis without data; its result is the status.
void AxisAction(DeviceContext& dev, IoRequest& req, std::uint16_t id, std::uint32_t sub_index = 0) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  req.SetStatus(dev.mailbox->SendSystemCommand(id, static_cast<std::uint8_t>(axis), sub_index, nullptr, 0));
}

// After a table chunk or an automatic run: compare starts again at entry 0.
void Rearm(DeviceContext& dev, IoRequest& req, unsigned axis) {
  req.SetStatus(
      dev.mailbox->SendSystemCommand(FWP_AX_CMP_INDEX, static_cast<std::uint8_t>(axis), 0, nullptr, 0));
}

// One word of an axis parameter into `field` of the reply when it is read.
template <typename Rec, typename Field>
void ReadAxisWord(DeviceContext& dev, IoRequest& req, unsigned axis, std::uint16_t id, Rec& r, Field& field) {
  std::uint32_t w = 0;
  const std::uint32_t rc = dev.mailbox->ReadSystemParameter(id, static_cast<std::uint8_t>(axis), 0, 1, &w);
  if (rc == MVX_SUCCESS) {
    field = static_cast<Field>(w);
    PutReply(req, r, field);
  }
  req.SetStatus(rc);
}

}  // namespace

// ---- Bits and bytes

void HandleAxDoSetBit(DeviceContext& dev, IoRequest& req) {
  const auto channel = static_cast<std::uint16_t>(Channel(req) - kAxisOutputChannelBase);
  PostBitCommand(dev, req, fw::AXCMD_DO_SET_BIT, channel, ValueByte(req) & 1);
}

void HandleAxDiSetBit(DeviceContext& dev, IoRequest& req) {
  PostBitCommand(dev, req, fw::AXCMD_DI_SET_BIT, static_cast<std::uint16_t>(Channel(req)),
                 ValueByte(req) & 1);
}

void HandleAxDoGetBit(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const std::uint32_t bits = fw::SharedField(StatusOf(dev, axis).output_bits);
  AnswerValue(req, (bits >> ShiftOf(Channel(req) - kAxisOutputChannelBase)) & 1u);
}

void HandleAxDiGetBit(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const std::uint32_t bits = fw::SharedField(StatusOf(dev, axis).input_bits);
  AnswerValue(req, (bits >> ShiftOf(Channel(req))) & 1u);
}

void HandleAxDiGetByte(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const std::uint32_t bits = fw::SharedField(StatusOf(dev, axis).input_bits);
  AnswerValue(req, bits >> ShiftOf(Channel(req)));
}

void HandleAxDoGetByte(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const std::uint32_t bits = fw::SharedField(StatusOf(dev, axis).output_bits);
  AnswerValue(req, (bits >> ShiftOf(Channel(req))) << 4);
}

// The card has no byte write of an axis's outputs: the command it is sent
// as is refused by the axis-command primitive.
void HandleAxDoSetByte(DeviceContext& dev, IoRequest& req) {
  PostBitCommand(dev, req, kAxisCommandDoSetByte, static_cast<std::uint16_t>(Channel(req)),
                 static_cast<std::uint8_t>(ValueByte(req) >> 4));
}

// ---- Compare

void HandleAxSetCmpData(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const AxCmpDataRequest r = RequestRecord<AxCmpDataRequest>(req);
  PostAxisCommand(dev, req, axis, fw::AXCMD_SET_CMP_DATA, [&](AxisCommandParams& p) { p.distance = r.value; });
}

void HandleAxGetCmpData(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxCmpDataRequest r = RequestRecord<AxCmpDataRequest>(req);
  ReadAxisWord(dev, req, axis, FWP_AX_CMP_DATA, r, r.value);
}

void HandleAxSetCmpTable(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const CmpTableRequest r = RequestRecord<CmpTableRequest>(req);
  const std::uint32_t count = r.count;
  // A chunk holds at most 32 points, and the request must carry every point
  // it announces (sizes in 64 bits, so that no count wraps past the test).
  if (count > kSystemDataWords ||
      std::uint64_t{req.in_len} < std::uint64_t{kCmpTableHeadSize} + 4ull * count) {
    req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  // The whole u32 offset: a u16 would fold the points of a long table
  // (100,000 points) back onto its first 65,536 entries.
  const std::uint32_t rc = dev.mailbox->SendSystemCommand(FWP_AX_CMP_TABLE, static_cast<std::uint8_t>(axis), r.first,
                                                          r.points, 4u * count);
  if (rc != MVX_SUCCESS) {
    req.SetStatus(rc);
    return;
  }
  Rearm(dev, req, axis);
}

void HandleAxSetCmpAuto(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const AxCmpAutoRequest r = RequestRecord<AxCmpAutoRequest>(req);
  const std::int32_t words[3] = {r.start, r.end, r.interval};
  const std::uint32_t rc =
      dev.mailbox->SendSystemCommand(FWP_AX_CMP_AUTO, static_cast<std::uint8_t>(axis), 0, words, sizeof words);
  if (rc != MVX_SUCCESS) {
    req.SetStatus(rc);
    return;
  }
  Rearm(dev, req, axis);
}

void HandleAxChangeCmpIndex(DeviceContext& dev, IoRequest& req) {
  AxisAction(dev, req, FWP_AX_CMP_INDEX, RequestRecord<AxCmpIndexRequest>(req).index);
}

// ---- Latch

void HandleAxGetLatchData(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxLatchDataRequest r = RequestRecord<AxLatchDataRequest>(req);
  const std::uint32_t counter = r.latch;
  if (counter > 1) {
    req.SetStatus(MVX_ERR_INVALID_COUNTER_NUMBER);
    return;
  }
  ReadAxisWord(dev, req, axis, counter == 0 ? FWP_AX_1793 : FWP_AX_1794, r, r.position);
}

void HandleAxGetLatchFlag(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxCmdRequest r = RequestRecord<AxCmdRequest>(req);
  r.value = fw::SharedField(StatusOf(dev, axis).latch_flag);
  PutReply(req, r, r.value);
}

void HandleAxResetLatch(DeviceContext& dev, IoRequest& req) { AxisAction(dev, req, FWP_AX_LATCH_RESET); }

void HandleAxTriggerLatch(DeviceContext& dev, IoRequest& req) { AxisAction(dev, req, FWP_AX_LATCH_TRIGGER); }

}  // namespace simcard::service
