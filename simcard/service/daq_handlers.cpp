#include "simcard/service/daq_handlers.h"

#include "mvx/error_codes.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::service {
namespace {

// DaqByteRequest: port (or analog channel) at +4, value at +8.
constexpr std::size_t kOffPort = 4;
constexpr std::size_t kOffByteValue = 8;
// DaqBitRequest: bit number at +8, value (set) or the whole word (get) at +12.
constexpr std::size_t kOffBit = 8;
constexpr std::size_t kOffBitValue = 12;

std::uint32_t& DoWord(DeviceContext& dev) { return dev.shared_block->do_word; }
std::uint32_t& DiWord(DeviceContext& dev) { return dev.shared_block->di_word; }
std::uint32_t DoStateWord(const DeviceContext& dev) { return fw::AtomicLoad(dev.shared_block->do_state_word); }

void SetBit(std::uint32_t& word, const IoRequest& req) {
  const std::uint32_t mask = 1u << (req.Get<std::uint32_t>(kOffBit) % 32u);
  if (req.Get<std::uint32_t>(kOffBitValue) != 0) {
    fw::AtomicOr(word, mask);
  } else {
    fw::AtomicAnd(word, ~mask);
  }
}

}  // namespace

void HandleDaqDoGetByte(DeviceContext& dev, IoRequest& req) { req.Put<std::uint32_t>(kOffByteValue, DoStateWord(dev)); }

void HandleDaqDoGetBit(DeviceContext& dev, IoRequest& req) { req.Put<std::uint32_t>(kOffBitValue, DoStateWord(dev)); }

// Only the port's byte changes: a value wider than a byte would otherwise
// spill into the ports above it.
void HandleDaqDoSetByte(DeviceContext& dev, IoRequest& req) {
  const std::uint32_t shift = (8u * req.Get<std::uint8_t>(kOffPort)) % 32u;
  const std::uint32_t value = req.Get<std::uint32_t>(kOffByteValue) & 0xFFu;
  fw::AtomicReplaceBits(DoWord(dev), 0xFFu << shift, value << shift);
}

void HandleDaqDoSetBit(DeviceContext& dev, IoRequest& req) { SetBit(DoWord(dev), req); }

void HandleDaqDiGetByte(DeviceContext& dev, IoRequest& req) {
  req.Put<std::uint32_t>(kOffByteValue, fw::AtomicLoad(DiWord(dev)));
}

void HandleDaqDiGetBit(DeviceContext& dev, IoRequest& req) {
  req.Put<std::uint32_t>(kOffBitValue, fw::AtomicLoad(DiWord(dev)));
}

void HandleDaqDiSetBit(DeviceContext& dev, IoRequest& req) { SetBit(DiWord(dev), req); }

void HandleDaqAiGetRawData(DeviceContext&, IoRequest& req) {
  const std::uint32_t channel = req.Get<std::uint16_t>(kOffPort);
  req.Put<std::uint32_t>(kOffByteValue, (channel * kAnalogStep) % 65536u);
}

void HandleDaqAiNotSupported(DeviceContext&, IoRequest& req) { req.SetStatus(MVX_ERR_FUNCTION_NOT_SUPPORTED); }

}  // namespace simcard::service
