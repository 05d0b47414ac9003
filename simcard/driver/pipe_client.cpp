#include "simcard/driver/pipe_client.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace tessa {

namespace {
std::atomic<BrokenPipeHandler> g_broken_pipe{nullptr};

bool Failed() {
  std::fputs(kTransactFailedMessage, stdout);
  std::fflush(stdout);
  return false;
}
}  // namespace

bool TessaPipeTransact(platform::MessagePipe* pipe, std::uint32_t code, const void* request,
                       std::uint32_t request_size, void* reply, std::uint32_t reply_size) {
  if (pipe == nullptr) return Failed();
  simcard::PipeRequestFrame head{reply_size, code};
  // The head and the request go out as one message without a copy.
  platform::ConstBuffer parts[2] = {{&head, sizeof head}, {request, request_size}};
  std::size_t got = 0;
  platform::IpcStatus st = pipe->Transact(parts, request_size > 0 ? 2 : 1, reply, reply_size, &got);
  // Only a reply of exactly the announced size counts: a longer one was
  // refused whole by the pipe, and a shorter one would leave request bytes
  // (a zeroed status among them) to be read as the answer.
  if (st == platform::IpcStatus::kClosed || st == platform::IpcStatus::kFailed) {
    if (BrokenPipeHandler handler = g_broken_pipe.load()) handler(pipe);
  }
  if (st != platform::IpcStatus::kOk || got != reply_size) return Failed();
  return true;
}

void SetBrokenPipeHandler(BrokenPipeHandler handler) { g_broken_pipe.store(handler); }

MvxErrorCode TessaRequest(platform::MessagePipe* pipe, std::uint32_t code, void* record) {
  const simcard::ControlCodeInfo* info = simcard::FindControlCode(code);
  if (info == nullptr || info->kind != simcard::RequestSize::kFixed) return MVX_ERR_INVALID_INPUT_PARAM;
  if (!TessaPipeTransact(pipe, code, record, info->request_size, record, info->reply_size))
    return MVX_ERR_INVALID_HANDLE;
  if (info->status_offset == simcard::kNoStatus) return MVX_SUCCESS;
  std::uint32_t status;
  std::memcpy(&status, static_cast<const unsigned char*>(record) + info->status_offset, sizeof status);
  return status;
}

MvxErrorCode TessaMailbox(platform::MessagePipe* pipe, std::uint32_t code, std::uint8_t index,
                          std::uint16_t id, std::uint32_t sub_index, std::uint32_t word_count,
                          const std::uint32_t* in, std::uint32_t* out) {
  if (word_count > simcard::kMailboxDataWords) return MVX_ERR_INVALID_INPUT_PARAM;
  simcard::MailboxMessage m{};
  m.id = id;
  m.index = index;
  m.sub_index = sub_index;
  m.word_count = word_count;
  if (word_count != 0 && in != nullptr) std::memcpy(m.data, in, word_count * sizeof(std::uint32_t));
  if (!TessaPipeTransact(pipe, code, &m, sizeof m, &m, sizeof m)) return MVX_ERR_INVALID_HANDLE;
  if (word_count != 0 && out != nullptr) std::memcpy(out, m.data, word_count * sizeof(std::uint32_t));
  return m.status;
}

}  // namespace tessa
