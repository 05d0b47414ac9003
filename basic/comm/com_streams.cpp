// The COM stream statements. Checks run in the order of their rows; every
// refusal stores its code in the system error word, and most leave a
// message. "Not open" means the port id has no entry in the ComPortMap.
#include "basic/comm/com_streams.h"

#include <vector>

#include "basic/comm/stream_support.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

// The map is built on the first call. It is never deleted, so a channel left in it at process exit
// is not destroyed by static cleanup.
ComPortMapType& ComPortMap() {
  static ComPortMapType* map = new ComPortMapType;  // ports may be used while statics go
  return *map;
}

namespace {

using stream::CaughtText;
using stream::Fail;

constexpr char kNotOpen[] = "The Serial Port is not open.";
constexpr char kBadPortId[] = "the input param of portId is wrong.";

// The caller gets its own shared reference, so the channel stays alive until the statement ends
// even if the map entry goes. An empty pointer means not open, and each statement must test it
// before use.
std::shared_ptr<SerialPortBase> Find(std::int16_t id) { return stream::FindChannel(ComPortMap(), id); }

}  // namespace

}  // namespace zeb

using namespace zeb;

extern "C" {

// The id is both the map key and the number handed to the channel. Refusing zero and below first
// means the cast to unsigned keeps the value, 1 to 32767.
ZEB_EXPORT uint32_t ZBAS_OpenComPort(int16_t id) {
  if (id <= 0) return Fail(ZEB_ERR_COM_ID, kBadPortId);
  try {
    if (Find(id)) return Fail(ZEB_ERR_COM_ID, "the serial port id has been used.");
    // The channel stays local until Open succeeds. A refused or throwing open therefore leaves the
    // map as it was, and the same id can be tried again.
    auto channel = std::make_shared<SerialPortBase>(static_cast<std::uint16_t>(id));
    // A failed open has written its line to standard error; the channel goes.
    if (!channel->Open()) return stream::FailWithoutMessage(ZEB_ERR_COM_OPEN);
    // emplace would leave an existing entry in place and drop the new channel, so this relies on
    // the Find above having shown the id to be free.
    ComPortMap().emplace(id, std::move(channel));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_OPEN, "Open ComPort error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_CloseComPort(int16_t id) {
  if (id <= 0) return Fail(ZEB_ERR_COM_ID, kBadPortId);
  try {
    ComPortMap().erase(id);  // closes and destroys the channel; an id not open is no failure
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_CLOSE, "Close ComPort error: " + CaughtText());
  }
}

// The port is looked up before the settings are judged: a bad parity on a port that is not open
// answers ZEB_ERR_COM_OPEN, not ZEB_ERR_COM_CFG.
ZEB_EXPORT uint32_t ZBAS_SetComPort(int16_t id, int32_t baud_rate, int32_t parity, int32_t stop_bits,
                                    int32_t data_bits) {
  if (id <= 0) return Fail(ZEB_ERR_COM_ID, kBadPortId);
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  // This range is also the bound of the kParity index below: 0 is none, 1 odd, 2 even. A new
  // parity value needs both the table and this check extended.
  if (parity < 0 || parity > 2) return stream::FailWithoutMessage(ZEB_ERR_COM_CFG);
  if (stop_bits != 1 && stop_bits != 2) return stream::FailWithoutMessage(ZEB_ERR_COM_CFG);
  try {
    static constexpr SerialPortBase::Parity kParity[] = {SerialPortBase::Parity::kNone, SerialPortBase::Parity::kOdd,
                                                         SerialPortBase::Parity::kEven};
    // Negative numbers reach the line as the huge values they convert to,
    // which it refuses.
    channel->SetLine(static_cast<std::uint32_t>(baud_rate), kParity[parity], stop_bits,
                     static_cast<std::uint32_t>(data_bits));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_SET_CFG, "Set ComPort error: " + CaughtText());
  }
}

// num must be known positive before the cast to size_t, where -1 would become an enormous length.
ZEB_EXPORT uint32_t ZBAS_WriteComStream(int16_t id, const uint8_t* data, int32_t num) {
  if (id <= 0 || num <= 0 || data == nullptr) return Fail(ZEB_ERR_COM_CFG, "The input param of portID or num is wrong.");
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  try {
    channel->StreamWrite(data, static_cast<std::size_t>(num));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_WRITE, "WriteComStream error: " + CaughtText());
  }
}

// The caller's buffer must hold num bytes. The answer is only a code, so no count of received
// bytes reaches the caller.
ZEB_EXPORT uint32_t ZBAS_ReadComStream(int16_t id, uint8_t* destination, int32_t num) {
  if (id <= 0 || num <= 0 || destination == nullptr) {
    return Fail(ZEB_ERR_COM_CFG, "The input param of portID or num is wrong.");
  }
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  try {
    channel->StreamRead(destination, static_cast<std::size_t>(num));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_READ, "Read ComStream error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_WriteComStreamVR(int16_t id, int32_t first, int32_t num) {
  // The registers must exist, not only the first one.
  if (id <= 0 || num <= 0 || first < 0 || !stream::VrRunFits(first, num)) {
    return Fail(ZEB_ERR_COM_CFG, "The Input param of portId or Num or vr_start is wrong.");
  }
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  try {
    std::vector<std::uint8_t> bytes;
    // The width of 1 gives each register one byte, so num registers make num bytes. Packing
    // finishes before the write, so a failure here sends nothing.
    if (!stream::PackVr(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(num), 1, &bytes)) {
      return Fail(ZEB_ERR_COM_WRITE_VR, "WriteComStreamVR error: the VR registers are not attached");
    }
    channel->StreamWrite(bytes.data(), bytes.size());
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_WRITE_VR, "WriteComStreamVR error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_ReadComStreamVR(int16_t id, int32_t first, int32_t num) {
  if (id <= 0 || num <= 0) return Fail(ZEB_ERR_COM_CFG, "The Input param of portId or Num is wrong.");
  if (first < 0 || !stream::VrRunFits(first, num)) {
    return Fail(ZEB_ERR_COM_CFG, "The Input param of portId or Num or vr_start is wrong.");
  }
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  try {
    // The bytes land in a local buffer first. If StreamRead throws, the registers keep their old
    // values.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(num));
    channel->StreamRead(bytes.data(), bytes.size());
    // The range was checked at the top, so a refusal here is reported as detached registers. The
    // bytes already read go with the local buffer and are not kept for another call.
    if (!stream::UnpackVr(bytes.data(), bytes.size(), 1, static_cast<std::uint64_t>(first))) {
      return Fail(ZEB_ERR_COM_READ_VR, "ReadComStreamVR error: the VR registers are not attached");
    }
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_READ_VR, "ReadComStreamVR error: " + CaughtText());
  }
}

// The port keeps its entry and stays open; only the channel's DiscardInput is run.
ZEB_EXPORT uint32_t ZBAS_ResetComBuffer(int16_t id) {
  if (id <= 0) return Fail(ZEB_ERR_COM_ID, "The PortId is wrong.");
  std::shared_ptr<SerialPortBase> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_COM_OPEN, kNotOpen);
  try {
    channel->DiscardInput();
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_COM_RESET, "Reset Com Port buffer error: " + CaughtText());
  }
}

}  // extern "C"
