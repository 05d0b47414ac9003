#pragma once
// A small scripted stand-in for the card service: it serves the card's pipe
// on a real socket under the test's platform root, keeps every request
// message it reads, and answers each with what its script makes of it. The
// default script answers like the service does for a code it does not act
// on: the request's own bytes, cut or zero-padded to the announced size.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/message_pipe.h"
#include "simcard/protocol/pipe_frame.h"

namespace tessatest {

struct Request {
  std::vector<std::uint8_t> message;  // the whole frame as it arrived
  std::uint32_t reply_size() const { return Word(0); }
  std::uint32_t code() const { return Word(4); }
  std::vector<std::uint8_t> payload() const {
    return std::vector<std::uint8_t>(message.begin() + 8, message.end());
  }
  std::uint32_t Word(std::size_t offset) const {
    std::uint32_t w = 0;
    if (offset + 4 <= message.size()) std::memcpy(&w, message.data() + offset, 4);
    return w;
  }
};

class ScriptedCard {
 public:
  // Returns the reply bytes for one request.
  using Script = std::function<std::vector<std::uint8_t>(const Request&)>;

  static std::vector<std::uint8_t> Echo(const Request& r) {
    std::vector<std::uint8_t> reply = r.payload();
    reply.resize(r.reply_size());
    return reply;
  }

  explicit ScriptedCard(std::uint32_t device_number, Script script = Echo)
      : ScriptedCard(simcard::CardPipeName(device_number), std::move(script)) {}
  // Serves a pipe of any name (a stand-in in front of another server).
  ScriptedCard(std::string pipe_name, Script script) : name_(std::move(pipe_name)), script_(std::move(script)) {
    listener_ = platform::PipeListener::Create(name_);
    if (listener_) thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedCard() {
    if (!listener_) return;
    {
      std::lock_guard<std::mutex> l(mutex_);
      stopping_ = true;
      for (auto* c : live_) c->Shutdown();
    }
    listener_->Shutdown();
    thread_.join();
    for (auto& t : connections_) t.join();
  }

  bool ok() const { return listener_ != nullptr; }
  const std::string& pipe_name() const { return name_; }

  void set_script(Script script) {
    std::lock_guard<std::mutex> l(mutex_);
    script_ = std::move(script);
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> l(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (auto conn = listener_->Accept()) {
      std::lock_guard<std::mutex> l(mutex_);
      if (stopping_) break;
      platform::PipeConnection* c = conn.release();
      live_.push_back(c);
      connections_.emplace_back([this, c] { ServeConnection(c); });
    }
  }

  void ServeConnection(platform::PipeConnection* c) {
    std::vector<std::uint8_t> buffer(simcard::kServiceRequestBuffer);
    for (;;) {
      std::size_t n = 0;
      if (c->Receive(buffer.data(), buffer.size(), &n) != platform::IpcStatus::kOk) break;
      Request r{std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(n))};
      Script script;
      {
        std::lock_guard<std::mutex> l(mutex_);
        requests_.push_back(r);
        script = script_;
      }
      std::vector<std::uint8_t> reply = script(r);
      if (c->Send(reply.data(), reply.size()) != platform::IpcStatus::kOk) break;
    }
    std::lock_guard<std::mutex> l(mutex_);
    for (auto it = live_.begin(); it != live_.end(); ++it) {
      if (*it == c) {
        live_.erase(it);
        break;
      }
    }
    delete c;
  }

  std::string name_;
  Script script_;
  std::unique_ptr<platform::PipeListener> listener_;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<platform::PipeConnection*> live_;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
};

}  // namespace tessatest
