// The Ethernet stream statements. Checks run in the order of their rows;
// every refusal stores its code in the system error word, and most leave a
// message (texts as the task programs know them, trailing blanks included).
#include "basic/comm/ethernet_streams.h"

#include <boost/asio/error.hpp>
#include <climits>
#include <vector>

#include "basic/comm/stream_support.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

EthernetPortMapType& EthernetPortMap() {
  static EthernetPortMapType* map = new EthernetPortMapType;  // channels may be used while statics go
  return *map;
}

namespace {

using stream::CaughtText;
using stream::Fail;

// Shares ownership with the map for the length of one statement. An empty pointer means the id has
// no entry.
std::shared_ptr<Tcp> Find(std::int16_t id) { return stream::FindChannel(EthernetPortMap(), id); }

// Why a read got nothing.
std::string ReadFailure(const boost::system::error_code& ec, std::uint32_t ms) {
  // A timeout gets its own text so that the limit shows: with ms at 500 the message ends in "no
  // data within 500 ms". Other codes use the library's wording.
  if (ec == boost::asio::error::timed_out) return "no data within " + std::to_string(ms) + " ms";
  return ec.message();
}

// Bytes per VR register on the wire: format 0 takes 1, format 1 takes 2. Whatever else comes in
// counts as 4, so callers must pass KnownFormat first.
unsigned FormatWidth(StreamDataFormat format) { return format == 0 ? 1u : format == 1 ? 2u : 4u; }

bool KnownFormat(StreamDataFormat format) { return format >= 0 && format <= 2; }

}  // namespace

}  // namespace zeb

using namespace zeb;

extern "C" {

// Unlike the COM statements, this one puts no range on the id: zero and negative ids are ordinary
// keys. A null host is turned into an empty string, because a std::string must not be built from a
// null pointer.
ZEB_EXPORT uint32_t ZBAS_OpenEthernet(int16_t id, int16_t mode, uint16_t port, const char* host) {
  if (mode != 0 && mode != 1) return Fail(ZEB_ERR_ETH_MODE, "EthernetMode is wrong.");
  try {
    if (Find(id)) return Fail(ZEB_ERR_ETH_ALREADY_OPEN, "Ethernet is already Opened.");
    // Nothing is in the map yet, so a constructor that throws leaves the id free and is answered
    // by the handler below.
    auto channel = std::make_shared<Tcp>(static_cast<std::uint16_t>(mode), port, host ? host : "");
    EthernetPortMap().emplace(id, std::move(channel));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_OPEN_FAILED, "Open Ethernet error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_CloseEthernet(int16_t id) {
  try {
    // erase answers how many entries went. Zero means the id was not open, which is a failure here
    // although the COM close accepts it.
    if (EthernetPortMap().erase(id) == 0) return Fail(ZEB_ERR_ETH_CLOSE_FAILED, "Failed to close ethernet.");
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_CLOSE_FAILED, "Failed to close ethernet.");
  }
}

// Wait reports trouble by throwing; a normal return is taken as success.
ZEB_EXPORT uint32_t ZBAS_WaitTcp(int16_t id, uint32_t ms) {
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "Ethernet port is not opened");
  try {
    channel->Wait(ms);
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_WAIT_CONNECT, "Ethernet failed to wait connection");
  }
}

// False has two meanings: the channel's own status, or no channel at all. Only the second stores
// an error code.
ZEB_EXPORT bool ZBAS_TcpStatus(int16_t id) {
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) {
    Fail(ZEB_ERR_ETH_NOT_OPEN, "Ethernet port is not opened");
    return false;
  }
  return channel->Status();
}

// Zero stands for nothing waiting, for no open channel and for a failed query. The last two also
// store an error code, which is how a caller tells them apart.
ZEB_EXPORT int32_t ZBAS_TcpGetCharsNum(int16_t id) {
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) {
    Fail(ZEB_ERR_ETH_NOT_OPEN, "Ethernet port is not opened ");
    return 0;
  }
  try {
    const std::size_t n = channel->BytesAvailable();
    // The count is capped to the signed return type: 3000000000 waiting bytes would answer
    // 2147483647 rather than a negative number.
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  } catch (...) {
    Fail(ZEB_ERR_ETH_CHARS_NUM, "Ethernet Failed to Get Chars ");
    return 0;
  }
}

// The length is judged before the channel, so a bad length on a closed id answers
// ZEB_ERR_ETH_DATA_NUM. Read can fail in two ways, by returned code or by exception, and both end
// in ZEB_ERR_ETH_READ.
ZEB_EXPORT uint32_t ZBAS_ReadEthernetStream(int16_t id, uint8_t* destination, int32_t length, const char* terminator,
                                            uint32_t ms) {
  if (length <= 0 || destination == nullptr) return Fail(ZEB_ERR_ETH_DATA_NUM, "The Input DataNum is wrong.");
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "The Port is not Opened.");
  try {
    const auto ec = channel->Read(destination, length, terminator ? terminator : "", ms);
    if (ec) return Fail(ZEB_ERR_ETH_READ, "Read Ethernet error: " + ReadFailure(ec, ms));
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_READ, "Read Ethernet error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_ResetEthernetBuffer(int16_t id) {
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "The Port is not Opened.");
  try {
    const std::size_t n = channel->BytesAvailable();
    // Empties the channel by reading what is waiting into a scratch buffer. With nothing waiting
    // no Read is made, so resetting an empty channel succeeds. The size is fixed by the count just
    // taken, so bytes arriving later are not part of it.
    if (n > 0) {
      std::vector<std::uint8_t> scratch(n > INT32_MAX ? INT32_MAX : n);
      const auto ec = channel->Read(scratch.data(), static_cast<std::int32_t>(scratch.size()), "#", 0);
      if (ec) return Fail(ZEB_ERR_ETH_RESET, "Reset Ethernet buffer error: " + ec.message());
    }
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_RESET, "Reset Ethernet buffer error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_WriteEthernetStream(int16_t id, const uint8_t* data, int32_t length) {
  // The length must be positive before it is cast to size_t below.
  if (length < 1 || data == nullptr) return stream::FailWithoutMessage(ZEB_ERR_ETH_DATA_NUM);
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "The Port is not Opened.");
  try {
    const auto ec = channel->Write(data, static_cast<std::size_t>(length));
    if (ec) return Fail(ZEB_ERR_ETH_WRITE, "Write Ethernet error: " + ec.message());
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_WRITE, "Write Ethernet error: " + CaughtText());
  }
}

ZEB_EXPORT uint32_t ZBAS_ReadEthernetStreamVR(int16_t id, int32_t first, int32_t num, StreamDataFormat format,
                                              uint32_t ms) {
  // The registers must exist, not only the first one.
  if (num <= 0 || first < 0 || !stream::VrRunFits(first, num)) {
    return Fail(ZEB_ERR_ETH_DATA_NUM, "The Input param of num or vr_start is wrong.");
  }
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "The Port is not Opened");
  if (!KnownFormat(format)) return Fail(ZEB_ERR_ETH_DATA_FORMAT, "The input param of dataformat is wrong.");
  try {
    const unsigned width = FormatWidth(format);
    // The buffer holds num times width bytes: 10 registers in format 2 need 40. The zero fill
    // matters because bytes that Read leaves unwritten are unpacked as well.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(num) * width, 0);
    // A peer may end a block with "#": that byte and all after it read as 0.
    const auto ec = channel->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()), "#", ms);
    // Returning before UnpackVr keeps the registers at their old values when the read fails.
    if (ec) return Fail(ZEB_ERR_ETH_READ_VR, "Read Ethernet VR error: " + ReadFailure(ec, ms));
    if (!stream::UnpackVr(buffer.data(), static_cast<std::uint64_t>(num), width, static_cast<std::uint64_t>(first))) {
      return Fail(ZEB_ERR_ETH_READ_VR, "Read Ethernet VR error: the VR registers are not attached");
    }
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_READ_VR, "Read Ethernet VR error: " + CaughtText());
  }
}

// Checks run registers, channel, format, and the first one that fails decides the code.
// FormatWidth is reached only with a known format.
ZEB_EXPORT uint32_t ZBAS_WriteEthernetStreamVR(int16_t id, int32_t first, int32_t num, StreamDataFormat format) {
  if (num < 1 || first < 0 || !stream::VrRunFits(first, num)) {
    return Fail(ZEB_ERR_ETH_DATA_NUM, "the input param of num or vr_start is wrong.");
  }
  std::shared_ptr<Tcp> channel = Find(id);
  if (!channel) return Fail(ZEB_ERR_ETH_NOT_OPEN, "the ethernetPort is not open.");
  if (!KnownFormat(format)) return Fail(ZEB_ERR_ETH_DATA_FORMAT, "The input param of dataformat is wrong.");
  try {
    std::vector<std::uint8_t> bytes;
    // All registers are packed before anything is sent, so detached registers cause no partial
    // message. In format 1, 10 registers make 20 bytes.
    if (!stream::PackVr(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(num), FormatWidth(format),
                        &bytes)) {
      return Fail(ZEB_ERR_ETH_WRITE_VR, "Write Ethernet VR error: the VR registers are not attached");
    }
    const auto ec = channel->Write(bytes.data(), bytes.size());
    if (ec) return Fail(ZEB_ERR_ETH_WRITE_VR, "Write Ethernet VR error: " + ec.message());
    return 0;
  } catch (...) {
    return Fail(ZEB_ERR_ETH_WRITE_VR, "Write Ethernet VR error: " + CaughtText());
  }
}

}  // extern "C"
