#pragma once
// The card's pipe server: the listener, and one thread per connection that
// reads a request frame, dispatches it and writes a reply of the announced
// size.
#include <cstddef>
#include <cstdint>

namespace simcard::service {

struct DeviceContext;

// The request buffer of a connection, and the largest message accepted.
inline constexpr std::size_t kRequestBufferSize = 1223376;
inline constexpr std::size_t kFrameHeaderSize = 8;  // nOutBufferSize, IoControlCode
// The largest reply: what the buffer holds after the frame header.
inline constexpr std::size_t kMaxReplySize = kRequestBufferSize - kFrameHeaderSize;

// Runs until the listener running flag is cleared (StopDeviceThreads).
void PipeListenerThread(DeviceContext* context);

}  // namespace simcard::service
