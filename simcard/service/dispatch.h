#pragma once
// Routing of one request to the handler of its control code. The handler
// reads the payload and writes its reply over it in place; the reply is
// the first out_size bytes from the payload's start.
#include <cstddef>
#include <cstdint>

namespace simcard::service {

struct DeviceContext;
struct ApContext;

// The handler's own result; every reply carries its own status word, so
// the connection does not use it. An unknown code is printed and left
// untouched, so its reply echoes the request.
std::uint32_t DispatchIoControl(DeviceContext* context, std::uint32_t code, std::uint8_t* in, std::size_t in_size,
                                std::uint8_t* out, std::size_t out_size, ApContext* ap);

}  // namespace simcard::service
