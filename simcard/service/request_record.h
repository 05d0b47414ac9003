#pragma once
// A request's payload as its record of simcard/protocol/requests.h, and the
// reply written back field by field. The records describe the bytes; no
// handler names an offset itself.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "simcard/service/dispatcher.h"

namespace simcard::service {

// The payload as a `Rec`; bytes the request did not carry read as zero.
template <typename Rec>
Rec RequestRecord(const IoRequest& req) {
  static_assert(std::is_trivially_copyable_v<Rec> && std::is_standard_layout_v<Rec>);
  Rec rec{};
  std::memcpy(&rec, req.data, req.in_len < sizeof rec ? req.in_len : sizeof rec);
  return rec;
}

// Writes `field` of `rec` (a record RequestRecord made) into the reply at
// the field's own place, `bytes` of it (the whole field unless fewer are
// given); every other byte of the reply stays as it is.
template <typename Rec, typename Field>
void PutReply(IoRequest& req, const Rec& rec, const Field& field, std::size_t bytes = sizeof(Field)) {
  static_assert(std::is_trivially_copyable_v<Rec> && std::is_standard_layout_v<Rec>);
  const auto* base = reinterpret_cast<const unsigned char*>(&rec);
  const auto* at = reinterpret_cast<const unsigned char*>(&field);
  std::memcpy(req.data + (at - base), at, bytes);
}

}  // namespace simcard::service
