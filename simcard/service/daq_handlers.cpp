/*
 * Answers the digital and analog requests directly from the shared block, without a mailbox
 * command. Reads load a whole word atomically and pass it to AnswerValue; writes go through SetBit
 * or a masked replace. Outputs are written to one word and read back from another, so a get
 * straight after a set may still show the earlier state.
 */
#include "simcard/service/daq_handlers.h"

#include "mvx/error_codes.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

// Answers a word in the value of a byte or bit request.
template <typename Rec>
void AnswerValue(IoRequest& req, std::uint32_t word) {
  // The reply carries the full 32-bit word, neither shifted nor masked by the port or bit asked
  // for.
  Rec r = RequestRecord<Rec>(req);
  r.value = word;
  PutReply(req, r, r.value);
}

std::uint32_t& DoWord(DeviceContext& dev) { return dev.shared_block->do_word; }
std::uint32_t& DiWord(DeviceContext& dev) { return dev.shared_block->di_word; }
std::uint32_t DoStateWord(const DeviceContext& dev) { return fw::AtomicLoad(dev.shared_block->do_state_word); }

void SetBit(std::uint32_t& word, const IoRequest& req) {
  const DaqBitRequest r = RequestRecord<DaqBitRequest>(req);
  // The modulo keeps the shift below 32, beyond which it would be undefined: bit 35 addresses bit
  // 3.
  const std::uint32_t mask = 1u << (r.bit % 32u);
  if (r.value != 0) {
    fw::AtomicOr(word, mask);
  } else {
    fw::AtomicAnd(word, ~mask);
  }
}

}  // namespace

void HandleDaqDoGetByte(DeviceContext& dev, IoRequest& req) { AnswerValue<DaqByteRequest>(req, DoStateWord(dev)); }

void HandleDaqDoGetBit(DeviceContext& dev, IoRequest& req) { AnswerValue<DaqBitRequest>(req, DoStateWord(dev)); }

// Only the port's byte changes: a value wider than a byte would otherwise
// spill into the ports above it.
void HandleDaqDoSetByte(DeviceContext& dev, IoRequest& req) {
  const DaqByteRequest r = RequestRecord<DaqByteRequest>(req);
  // Port 2 with value 0x1AB replaces the mask 0x00FF0000 by 0x00AB0000. The modulo wraps high
  // ports, so port 5 lands on port 1's byte.
  const std::uint32_t shift = (8u * static_cast<std::uint8_t>(r.port)) % 32u;
  const std::uint32_t value = r.value & 0xFFu;
  fw::AtomicReplaceBits(DoWord(dev), 0xFFu << shift, value << shift);
}

void HandleDaqDoSetBit(DeviceContext& dev, IoRequest& req) { SetBit(DoWord(dev), req); }

void HandleDaqDiGetByte(DeviceContext& dev, IoRequest& req) {
  AnswerValue<DaqByteRequest>(req, fw::AtomicLoad(DiWord(dev)));
}

void HandleDaqDiGetBit(DeviceContext& dev, IoRequest& req) {
  AnswerValue<DaqBitRequest>(req, fw::AtomicLoad(DiWord(dev)));
}

void HandleDaqDiSetBit(DeviceContext& dev, IoRequest& req) { SetBit(DiWord(dev), req); }

void HandleDaqAiGetRawData(DeviceContext&, IoRequest& req) {
  // The port field serves as the channel. Cut to 16 bits, its product with the step fits 32 bits;
  // channel 222 gives 65,712 and so reads 176.
  const std::uint32_t channel = static_cast<std::uint16_t>(RequestRecord<DaqByteRequest>(req).port);
  AnswerValue<DaqByteRequest>(req, (channel * kAnalogStep) % 65536u);
}

void HandleDaqAiNotSupported(DeviceContext&, IoRequest& req) { req.SetStatus(MVX_ERR_FUNCTION_NOT_SUPPORTED); }

}  // namespace simcard::service
