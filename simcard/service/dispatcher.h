#pragma once
// The control-code dispatcher of the card service: every request a
// connection reads is handed to the handler of its control code, which
// builds its reply in place over the payload.
//
// The contract that all handlers share is kept here, once:
// - Sizes first. Each code has a minimum payload length and a minimum reply
//   length. A request below either is answered with its own bytes, and with
//   MVX_ERR_INVALID_INPUT_PARAM in its status word when the reply reaches
//   that far, so that a refused request never reads as success; the handler
//   does not run.
// - Otherwise the status word is set to 0 and the handler runs; it
//   overwrites the status with the first failure or the primitive's result.
// - A code the service does not know is printed ("Unknown IoControlCode")
//   and echoed unchanged.
// The minimum request of every code equals what the driver library sends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "simcard/service/device_context.h"

namespace simcard::service {

// One request as a handler sees it. `data` is the payload and also the
// reply area: the reply is the first `out_len` bytes from `data`.
struct IoRequest {
  std::uint32_t code = 0;
  std::uint8_t* data = nullptr;
  std::size_t in_len = 0;   // payload bytes
  std::size_t out_len = 0;  // nOutBufferSize
  std::size_t status_offset = 0;
  ApContext* ap = nullptr;  // the connection; null only in tests of a bare context

  template <typename T>
  T Get(std::size_t offset) const {
    T v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
  }
  template <typename T>
  void Put(std::size_t offset, T v) {
    std::memcpy(data + offset, &v, sizeof v);
  }
  void SetStatus(std::uint32_t status) { Put<std::uint32_t>(status_offset, status); }
  std::uint32_t Status() const { return Get<std::uint32_t>(status_offset); }
};

using IoHandler = void (*)(DeviceContext& dev, IoRequest& req);

// Status offset of a code whose reply has no status word.
inline constexpr std::uint32_t kNoStatusWord = 0xFFFFFFFFu;

struct IoCodeEntry {
  std::uint32_t code;
  const char* name;
  std::uint32_t min_in;
  std::uint32_t min_out;
  std::uint32_t status_offset;
  // Null for the codes whose handlers this service does not have yet: they
  // pass the size check and answer MVX_ERR_FUNCTION_NOT_SUPPORTED.
  IoHandler handler;
};

// Every code the service knows, in the order of their function numbers.
std::span<const IoCodeEntry> IoCodeTable();
const IoCodeEntry* FindIoCode(std::uint32_t code);

// Hands the request to its code's handler and answers the status word the
// reply carries (0 for a code without status word or an unknown code).
std::uint32_t DispatchIoControl(DeviceContext& dev, std::uint32_t code, std::uint8_t* payload,
                                std::size_t payload_len, std::size_t reply_len, ApContext* ap);

// ---- Conventions of the handlers

// The axis of an axis request: the whole u16 at +4. An index at or beyond
// the card's axis count sets MVX_ERR_INVALID_PHYSICAL_AXIS and answers false.
bool RequestAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis);

// ServiceGroupId: the opaque, never-zero id by which clients name a group.
// It is built from the group's index and resolved back by lookup; nothing a
// client sends is ever used as an address.
std::uint64_t ServiceGroupIdOf(unsigned group_index);
// The group an id names, or nullptr when it names no group of the card.
GroupContext* FindGroupById(DeviceContext& dev, std::uint64_t id);
// The group of a group request (the ServiceGroupId at +8); an id that names
// no group sets MVX_ERR_INVALID_GROUP_HANDLE and answers nullptr.
GroupContext* RequestGroup(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
