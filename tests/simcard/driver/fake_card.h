/*
 * Building the object publishes the registry entry and the pipe, then starts an accept thread that
 * hands each connection to a serving thread of its own. A serving thread reads a frame, lets the
 * test's answer go first, falls back to the card's own answers, records the request and sends the
 * reply from the same buffer. The value tables, the request list, the connections and the answer
 * are shared between the test and these threads under one mutex. Stopping works from the outside
 * in: the listener, then the accept thread, then the connections and their threads.
 */
#pragma once
// A small stand-in of a card service for the driver's device-open tests: it
// writes the device's registry entry, serves the card's pipe on a thread of
// the test process, answers device open, device close and mailbox reads
// from a value table, and records every request it was sent. A test may
// answer further codes itself.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvx/types.h"
#include "platform/ipc/event.h"
#include "platform/ipc/message_pipe.h"
#include "platform/registry/registry.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"

namespace devtest {

// The four mailbox fields stay 0 unless the card itself answered the request as a mailbox read.
struct Request {
  std::uint32_t code = 0;
  std::uint32_t id = 0;     // mailbox id
  std::uint32_t index = 0;  // mailbox index
  std::uint32_t sub_index = 0;
  std::uint32_t word_count = 0;
  std::vector<std::uint8_t> payload;  // the request as it arrived

  // The payload read as a request record (zero past its end).
  template <typename T>
  T As() const {
    // A short payload fills the front of the record: 4 bytes read as a 12-byte record leave the
    // last 8 at zero. T must be a type that may be copied byte by byte.
    T v{};
    std::memcpy(&v, payload.data(), payload.size() < sizeof v ? payload.size() : sizeof v);
    return v;
  }
};

struct FakeCardOptions {
  std::uint32_t board_type = 0;  // 0: the device number's own
  std::uint32_t axis_count = 4;
  std::uint32_t group_count = 2;
  std::uint32_t max_axes_per_group = 4;
  std::uint32_t open_status = 0;
  bool write_guid = true;
};

class FakeCard {
 public:
  // The registry entry is written before the pipe exists. When the listener can't be created no
  // thread starts and listening() is false.
  explicit FakeCard(std::uint32_t number, FakeCardOptions options = {})
      : number_(number), options_(options) {
    platform::RegistryKey key;
    char path[160];
    std::snprintf(path, sizeof path, "%sDev#%08x", MVX_MOTION_DEVICE_KEY, number);
    platform::RegistryKey::Create(path, &key);
    if (options_.write_guid) {
      std::string guid = simcard::CardPipeName(number);
      // The name sits in a 100-byte field padded with zeros, so it must be no longer than that.
      std::vector<char> field(100, 0);
      std::memcpy(field.data(), guid.data(), guid.size());
      key.WriteStringBytes("GUID", field.data(), field.size());
    }
    key.WriteString("DLL_NAME", "KrvTessa.DLL");
    listener_ = platform::PipeListener::Create(simcard::CardPipeName(number));
    if (listener_) accept_thread_ = std::thread([this] { AcceptLoop(); });
  }
  ~FakeCard() { Stop(); }

  // Ends the listener and every connection, as a service that stops.
  void Stop() {
    if (listener_) listener_->Shutdown();
    // Joining here first means no further connection or thread can be added while the lists below
    // are taken.
    if (accept_thread_.joinable()) accept_thread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> l(mutex_);
      for (auto& c : connections_) c->Shutdown();
      // The threads are moved out and joined after the lock is released, because Serve takes the
      // same mutex and a join under it would deadlock. The connections stay in their list, so the
      // raw pointers of the serving threads remain valid.
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    listener_.reset();
  }

  bool listening() const { return listener_ != nullptr; }
  // The answer of (index, id); refused ones answer their status.
  void SetValue(std::uint32_t index, std::uint32_t id, std::uint32_t v) {
    std::lock_guard<std::mutex> l(mutex_);
    values_[{index, id}] = v;
  }
  void Refuse(std::uint32_t index, std::uint32_t id, std::uint32_t status) {
    std::lock_guard<std::mutex> l(mutex_);
    refused_[{index, id}] = status;
  }
  static std::uint32_t DefaultValue(std::uint32_t index, std::uint32_t id) {
    // Gives untouched values a predictable, nonzero answer: index 3 of id 2 reads 2 * 16 + 3 + 1 =
    // 36.
    return id * 16 + index + 1;
  }
  // Takes the mutex itself, so it must not be called with the mutex held.
  std::uint32_t Value(std::uint32_t index, std::uint32_t id) {
    std::lock_guard<std::mutex> l(mutex_);
    auto v = values_.find({index, id});
    return v != values_.end() ? v->second : DefaultValue(index, id);
  }

  // Answers a request in place (`payload` is also the reply) before the
  // card's own answers; true when it did.
  using Answer = std::function<bool(std::uint32_t code, std::uint8_t* payload, std::size_t size)>;
  void SetAnswer(Answer answer) {
    std::lock_guard<std::mutex> l(mutex_);
    answer_ = std::move(answer);
  }

  std::vector<Request> requests() {
    std::lock_guard<std::mutex> l(mutex_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> l(mutex_);
    requests_.clear();
  }
  std::size_t Count(std::uint32_t code) {
    std::size_t n = 0;
    for (const Request& r : requests()) n += r.code == code;
    return n;
  }
  int accepted() const { return accepted_.load(); }
  int ended() const { return ended_.load(); }
  int live() const { return accepted_.load() - ended_.load(); }

 private:
  void AcceptLoop() {
    for (;;) {
      std::unique_ptr<platform::PipeConnection> c = listener_->Accept();
      if (!c) return;
      // The service makes the connection's two events before it reads.
      auto motion = platform::Event::CreateNamed(simcard::MotionEventName(number_),
                                                 platform::EventReset::kManual, false);
      auto io = platform::Event::CreateNamed(simcard::IoUnitEventName(number_),
                                             platform::EventReset::kManual, false);
      ++accepted_;
      std::lock_guard<std::mutex> l(mutex_);
      // Connection and thread are added under one lock, so Stop sees both or neither.
      platform::PipeConnection* raw = c.get();
      connections_.push_back(std::move(c));
      threads_.emplace_back([this, raw] { Serve(raw); });
    }
  }

  // A frame is the reply size (4 bytes), the code (4 bytes) and the payload. `opens` counts the
  // opens of this connection alone.
  void Serve(platform::PipeConnection* c) {
    std::vector<std::uint8_t> buf(simcard::kServiceRequestBuffer);
    std::uint32_t opens = 0;
    for (;;) {
      std::size_t n = 0;
      if (c->Receive(buf.data(), buf.size(), &n) != platform::IpcStatus::kOk || n < 8) break;
      std::uint32_t out = 0, code = 0;
      std::memcpy(&out, buf.data(), 4);
      std::memcpy(&code, buf.data() + 4, 4);
      std::uint8_t* p = buf.data() + 8;
      Request r;
      r.code = code;
      // Copied before anything is answered, since the reply overwrites these bytes.
      r.payload.assign(p, p + (n - 8));
      Answer answer;
      {
        std::lock_guard<std::mutex> l(mutex_);
        // The answer runs on a copy outside the lock, so it may call the card's own methods.
        answer = answer_;
      }
      // The test's answer has already written the reply. It doesn't touch `opens`, so a test that
      // answers the first open itself sees the connection end after that reply.
      if (answer && answer(code, p, n - 8)) {
      } else if (code == simcard::IOCTL_DEV_OPEN && n - 8 >= sizeof(simcard::DevOpenInfo)) {
        simcard::DevOpenInfo info;
        std::memcpy(&info, p, sizeof info);
        info.board_id = (number_ >> 12) & 0xFF;
        // The top byte of the number is the default type: 0xAA000000 gives 0xAA.
        info.board_type = options_.board_type ? options_.board_type : number_ >> 24;
        info.axis_count = options_.axis_count;
        info.group_count = options_.group_count;
        info.max_axes_per_group = options_.max_axes_per_group;
        info.status = options_.open_status;
        std::memcpy(p, &info, sizeof info);
        // Counted whatever open_status says, so a refused open also keeps the connection.
        ++opens;
      } else if (code == simcard::IOCTL_DEV_CLOSE) {
        if (opens > 0) --opens;
      } else if (code == simcard::IOCTL_DEV_READ_MAILBOX && n - 8 >= sizeof(simcard::MailboxMessage)) {
        simcard::MailboxMessage m;
        std::memcpy(&m, p, sizeof m);
        r.id = m.id;
        r.index = m.index;
        r.sub_index = m.sub_index;
        r.word_count = m.word_count;
        std::uint32_t status = 0;
        {
          std::lock_guard<std::mutex> l(mutex_);
          auto f = refused_.find({m.index, m.id});
          if (f != refused_.end()) status = f->second;
        }
        if (m.word_count > 0) m.data[0] = status ? 0 : Value(m.index, m.id);
        m.status = status;
        std::memcpy(p, &m, sizeof m);
      }
      {
        std::lock_guard<std::mutex> l(mutex_);
        // Recorded before the reply goes out, so a caller that has its answer finds its request
        // here.
        requests_.push_back(r);
      }
      if (c->Send(p, out) != platform::IpcStatus::kOk) break;
      if (opens == 0) break;  // as the service: a connection without an open ends
    }
    c->Shutdown();
    ++ended_;
  }

  std::uint32_t number_;
  FakeCardOptions options_;
  std::unique_ptr<platform::PipeListener> listener_;
  std::thread accept_thread_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<platform::PipeConnection>> connections_;
  std::vector<std::thread> threads_;
  // Both tables are keyed by (index, id), in that order.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> values_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> refused_;
  std::vector<Request> requests_;
  Answer answer_;
  std::atomic<int> accepted_{0};
  std::atomic<int> ended_{0};
};

}  // namespace devtest
