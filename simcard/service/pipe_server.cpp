#include "simcard/service/pipe_server.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "simcard/service/device_context.h"
#include "simcard/service/dispatcher.h"
#include "simcard/service/event_report.h"
#include "simcard/service/service_names.h"

namespace simcard::service {

namespace {

std::uint32_t LoadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Info(const char* text) { ReportServiceEvent(ServiceEventType::kInformation, text); }

// Marks the connection's thread record as ended; from then on nobody calls
// into its pipe, which the thread then closes.
void MarkDone(DeviceContext* ctx, DeviceContext::ConnectionThread* record) {
  std::lock_guard<std::mutex> lock(ctx->threads_lock);
  record->done = true;
  record->pipe = nullptr;
}

void InstanceThread(DeviceContext* ctx, std::unique_ptr<platform::PipeConnection> pipe, DeviceContext::ConnectionThread* record) {
  // The request buffer starts small and grows to the largest request or
  // reply the connection has seen, never beyond kRequestBufferSize.
  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(platform::kPipeInlineBytes, 0);
  } catch (...) {
    std::fprintf(stderr, "\nERROR - Pipe Server Failure:\n");
    std::fprintf(stderr, "   InstanceThread got an unexpected NULL value in lpvParam.\n");
    std::fprintf(stderr, "   InstanceThread exitting.\n");
    Info("InstanceThread got an unexpected NULL value in lpvParam");
    MarkDone(ctx, record);
    return;
  }

  ApContext* ap = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(ctx->list_lock);
    bool known = FindApContext(ctx, pipe.get()) != nullptr;
    if (CreateApContext(pipe.get(), ctx) == 0) {
      if (!known) ++ctx->connection_count;
      ap = FindApContext(ctx, pipe.get());
    }
    if (ap != nullptr) {
      ap->thread_id = std::this_thread::get_id();
      ap->running = true;
    }
  }
  if (ap == nullptr) {
    // The client's open fails at once, as when the pipe cannot be opened,
    // rather than at its first request.
    pipe->Refuse();
    MarkDone(ctx, record);
    pipe.reset();
    ReportServiceEvent(ServiceEventType::kError, "Create app context failed");
    return;
  }

  Info("pApContext is not null");
  ++ctx->active_connections;
  // Only now is the client told that it is taken; one that has gone
  // meanwhile ends here like one that closes its pipe.
  if (!pipe->Take()) {
    ap->running = false;
    Info("ReadFile failed");
  }

  // The zero tail of the last reply, still in the buffer: the next request
  // need not have it written again (a path batch's is some 80 KB).
  platform::KnownZeros reply_zeros;
  while (ap->running) {
    std::size_t n = 0;
    platform::IpcStatus read = platform::IpcStatus::kFailed;
    try {
      read = pipe->Receive(buffer, &n, nullptr, reply_zeros);
    } catch (...) {
      // No memory for the message: the connection ends as on a failed read.
    }
    // A failed read, an empty message, and a frame without its whole header
    // end the connection alike.
    if (read != platform::IpcStatus::kOk || n < kFrameHeaderSize) {
      ap->running = false;
      Info("ReadFile failed");
      break;
    }
    std::uint32_t out_size = LoadU32(buffer.data());
    std::uint32_t code = LoadU32(buffer.data() + 4);
    std::size_t in_size = n - kFrameHeaderSize;
    // A reply larger than the buffer cannot be written in full.
    bool room = out_size <= kMaxReplySize;
    // The reply is written over the payload in place.
    try {
      if (room && buffer.size() < kFrameHeaderSize + out_size) buffer.resize(kFrameHeaderSize + out_size);
    } catch (...) {
      room = false;
    }
    if (!room) {
      Info("nOutBufferSize != nWritten");
      ap->running = false;
      break;
    }
    std::uint8_t* payload = buffer.data() + kFrameHeaderSize;
    DispatchIoControl(*ctx, code, payload, in_size, out_size, ap);
    std::size_t kept = 0;
    if (pipe->Send(payload, out_size, nullptr, &kept) != platform::IpcStatus::kOk) {
      Info("nOutBufferSize != nWritten");
      ap->running = false;
      break;
    }
    reply_zeros = {kFrameHeaderSize + kept, kFrameHeaderSize + out_size};
    if (ap->ulDevOpenCnt.load() == 0) {
      Info("ulDevOpenCnt==0");
      ap->running = false;
    }
  }

  std::uint32_t active = ctx->active_connections.load();
  while (active > 0 && !ctx->active_connections.compare_exchange_weak(active, active - 1)) {
  }
  {
    std::lock_guard<std::recursive_mutex> lock(ctx->list_lock);
    ap->running = false;
    ap->ulDevOpenCnt = 0;
    ReleaseApContext(ap, ctx);
    std::uint32_t count = ctx->connection_count.load();
    while (count > 0 && !ctx->connection_count.compare_exchange_weak(count, count - 1)) {
    }
  }
  Info("io thread end");
  MarkDone(ctx, record);
  pipe.reset();
}

// Joins the threads of connections that have ended.
void ReapEndedConnections(DeviceContext* ctx) {
  std::vector<std::unique_ptr<DeviceContext::ConnectionThread>> ended;
  {
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    auto& all = ctx->connection_threads;
    for (std::size_t i = 0; i < all.size();) {
      if (all[i]->done) {
        ended.push_back(std::move(all[i]));
        all[i] = std::move(all.back());
        all.pop_back();
      } else {
        ++i;
      }
    }
  }
  for (auto& t : ended) {
    if (t->thread.joinable()) t->thread.join();
  }
}

}  // namespace

bool OpenPipeListener(DeviceContext* ctx, platform::IpcError* err) {
  char pipe_name[kPipeNameBufferSize];
  if (!BuildPipeName(ctx->device_number, pipe_name, sizeof pipe_name)) {
    if (err != nullptr) *err = {platform::IpcStatus::kBadName, 0, "no pipe name for the device number"};
    return false;
  }
  std::unique_ptr<platform::PipeListener> listener = platform::PipeListener::Create(pipe_name, err);
  if (!listener) return false;
  std::lock_guard<std::mutex> lock(ctx->threads_lock);
  if (!ctx->listener) ctx->listener = std::move(listener);
  return true;
}

void PipeListenerThread(DeviceContext* ctx) {
  char pipe_name[kPipeNameBufferSize];
  if (!BuildPipeName(ctx->device_number, pipe_name, sizeof pipe_name)) return;
  std::fprintf(stderr, "\nPipe Server: Main thread awaiting client connection on %s\n", pipe_name);
  std::fflush(stderr);
  platform::PipeListener* l = nullptr;
  {
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    l = ctx->listener.get();
  }
  if (l == nullptr) {
    if (!OpenPipeListener(ctx)) return;
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    l = ctx->listener.get();
  }
  {
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    if (!ctx->listener_running) return;
  }
  while (ctx->listener_running) {
    std::unique_ptr<platform::PipeConnection> pipe = l->AcceptUntaken();
    ReapEndedConnections(ctx);
    if (!ctx->listener_running) break;
    if (!pipe) {
      // Nothing to serve; do not spin on a persistent failure.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    try {
      auto record = std::make_unique<DeviceContext::ConnectionThread>();
      record->pipe = pipe.get();
      DeviceContext::ConnectionThread* r = record.get();
      ctx->connection_threads.push_back(std::move(record));
      try {
        r->thread = std::thread(InstanceThread, ctx, std::move(pipe), r);
      } catch (...) {
        ctx->connection_threads.pop_back();
      }
    } catch (...) {
      // The connection closes with its pipe.
    }
  }
}

}  // namespace simcard::service
