#pragma once
// The card's pipe server: the listener, and one thread per connection that
// reads a request frame, dispatches it and writes a reply of the announced
// size.
#include <cstddef>
#include <cstdint>

#include "platform/ipc/ipc_status.h"
#include "simcard/protocol/pipe_frame.h"

namespace simcard::service {

struct DeviceContext;

// The request buffer of a connection, and the largest message accepted.
inline constexpr std::size_t kRequestBufferSize = ::simcard::kServiceRequestBuffer;
inline constexpr std::size_t kFrameHeaderSize = ::simcard::kPipeFrameHeaderSize;  // nOutBufferSize, IoControlCode
// The largest reply: what the buffer holds after the frame header.
inline constexpr std::size_t kMaxReplySize = ::simcard::kMaxReplySize;

// Creates the card's listening pipe, so that a client connecting as soon as
// the service reports running is queued rather than refused. False, with the
// reason in *err, when the pipe cannot be created: the service then refuses
// to start, since a card nobody can reach must not report running.
bool OpenPipeListener(DeviceContext* context, platform::IpcError* err = nullptr);

// Runs until the listener running flag is cleared (StopDeviceThreads).
void PipeListenerThread(DeviceContext* context);

}  // namespace simcard::service
