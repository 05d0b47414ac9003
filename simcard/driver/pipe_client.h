#pragma once
// The driver library's one way to the card service: a synchronous pipe
// transaction per operation. Every operation that needs the card is one
// request message (the frame head and the code's record) and one reply of
// exactly the announced size.
#include <cstdint>

#include "mvx/error_codes.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"

namespace tessa {

// The text printed on standard output when a transaction fails.
inline constexpr char kTransactFailedMessage[] = "TransactNamedPipe failed.\n";

// Sends code with request_size bytes of request and receives the reply into
// reply, which may be the request's own buffer. True only when a reply of
// exactly reply_size bytes came back. On any failure (no pipe, a closed or
// broken pipe, a reply of another size) the failure message is printed and
// the result is false; the caller then answers MVX_ERR_INVALID_HANDLE.
// A broken connection is also reported to the broken-pipe handler.
bool TessaPipeTransact(platform::MessagePipe* pipe, std::uint32_t code, const void* request,
                       std::uint32_t request_size, void* reply, std::uint32_t reply_size);

// Called after a transaction found the pipe's connection broken (the
// service gone, a send or receive that failed): the pipe has already ended
// that connection. The device module installs it to take the device's
// records off the dead connection.
using BrokenPipeHandler = void (*)(platform::MessagePipe* pipe);
void SetBrokenPipeHandler(BrokenPipeHandler handler);

// One request of a fixed-size code, its record both ways: the sizes and
// the status offset come from the protocol's table. Answers
// MVX_ERR_INVALID_HANDLE when the transaction fails, otherwise the reply's
// status word (MVX_SUCCESS for a code whose reply has none).
MvxErrorCode TessaRequest(platform::MessagePipe* pipe, std::uint32_t code, void* record);

// The mailbox message of IOCTL_DEV_READ_MAILBOX or IOCTL_DEV_WRITE_MAILBOX:
// id (16 bits), index (8 bits), sub-index and word_count words of in (when
// given) go out; the reply's words are copied to out (when given) and its
// status is answered. A word count above the message's 128 words answers
// MVX_ERR_INVALID_INPUT_PARAM and sends nothing; a failed transaction
// MVX_ERR_INVALID_HANDLE.
MvxErrorCode TessaMailbox(platform::MessagePipe* pipe, std::uint32_t code, std::uint8_t index,
                          std::uint16_t id, std::uint32_t sub_index, std::uint32_t word_count,
                          const std::uint32_t* in, std::uint32_t* out);

}  // namespace tessa
