#pragma once
// A libmodbus slave serving the master under test from a thread of its
// own: over TCP on 127.0.0.1 (a port of the system's choosing, every
// connection at once), or over RTU on a descriptor such as a pty's
// master side (through modbus_set_socket). Its tables are reached under
// the slave's lock, which also holds while it answers a request. A script
// may make it answer a request late, leave it unanswered, or close or
// reset the connection it came on.
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace commtest {

class ModbusSlave {
 public:
  // What the slave does with a request it received.
  struct Step {
    enum Act { kAnswer, kDrop, kClose, kReset } act = kAnswer;
    std::chrono::milliseconds delay{0};  // before an answer
  };
  // Request n (counted from 0 over the slave's life) to its step.
  using Script = std::function<Step(int n)>;

  // Tables of 3000 bits and inputs, 300 registers of each kind; port 0:
  // one the system picks.
  static std::unique_ptr<ModbusSlave> Tcp(std::uint16_t port = 0) {
    auto s = std::unique_ptr<ModbusSlave>(new ModbusSlave(modbus_new_tcp("127.0.0.1", port)));
    s->listen_fd_ = modbus_tcp_listen(s->ctx_, 4);
    if (s->listen_fd_ < 0) throw std::runtime_error("modbus_tcp_listen failed");
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(s->listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    s->port_ = ntohs(a.sin_port);
    s->thread_ = std::thread([p = s.get()] { p->ServeTcp(); });
    return s;
  }
  // Answers requests for unit on fd, which stays the caller's.
  static std::unique_ptr<ModbusSlave> Rtu(int fd, int unit) {
    auto s = std::unique_ptr<ModbusSlave>(new ModbusSlave(modbus_new_rtu("/dev/null", 115200, 'N', 8, 1)));
    modbus_set_slave(s->ctx_, unit);
    modbus_set_socket(s->ctx_, fd);
    s->thread_ = std::thread([p = s.get()] { p->Serve(); });
    return s;
  }
  ~ModbusSlave() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : clients_) ::close(c);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    modbus_mapping_free(map_);
    modbus_free(ctx_);
  }
  ModbusSlave(const ModbusSlave&) = delete;
  ModbusSlave& operator=(const ModbusSlave&) = delete;

  std::uint16_t port() const { return port_; }
  // Requests received, and answered.
  int requests() const { return requests_; }
  int answered() const { return answered_; }
  void SetScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
  }
  void With(const std::function<void(modbus_mapping_t&)>& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(*map_);
  }

 private:
  explicit ModbusSlave(modbus_t* ctx) : ctx_(ctx), map_(modbus_mapping_new(3000, 3000, 300, 300)) {
    if (ctx_ == nullptr || map_ == nullptr) throw std::runtime_error("libmodbus slave failed");
  }
  bool Readable(int fd) const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20) > 0;
  }
  // One request on the context's descriptor handled as the script says;
  // false when the peer is gone or the connection is to close.
  bool AnswerOne() {
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    const int rc = modbus_receive(ctx_, query);
    if (rc <= 0) return rc == 0;
    Step step;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (script_) step = script_(requests_);
      ++requests_;
    }
    if (step.act == Step::kReset) {
      const linger l{1, 0};  // the close that follows sends a reset
      ::setsockopt(modbus_get_socket(ctx_), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    if (step.act == Step::kClose || step.act == Step::kReset) return false;
    if (step.act == Step::kDrop) return true;
    std::this_thread::sleep_for(step.delay);
    std::lock_guard<std::mutex> lock(mutex_);
    modbus_reply(ctx_, query, rc, map_);
    ++answered_;
    return true;
  }
  void Serve() {
    while (!stop_) {
      if (Readable(modbus_get_socket(ctx_))) AnswerOne();
    }
  }
  // Every connection at once, each answered in turn.
  void ServeTcp() {
    while (!stop_) {
      std::vector<pollfd> p{{listen_fd_, POLLIN, 0}};
      for (int c : clients_) p.push_back({c, POLLIN, 0});
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      for (std::size_t i = 1; i < p.size(); ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        modbus_set_socket(ctx_, p[i].fd);
        if (!AnswerOne()) {
          ::close(p[i].fd);
          clients_.erase(std::find(clients_.begin(), clients_.end(), p[i].fd));
        }
      }
      if ((p[0].revents & POLLIN) != 0) {
        int fd = listen_fd_;
        if (modbus_tcp_accept(ctx_, &fd) >= 0) clients_.push_back(modbus_get_socket(ctx_));
      }
    }
  }

  modbus_t* ctx_;
  modbus_mapping_t* map_;
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> answered_{0};
  Script script_;
  int listen_fd_ = -1;
  std::vector<int> clients_;
  std::uint16_t port_ = 0;
};

}  // namespace commtest
