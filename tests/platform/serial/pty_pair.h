#pragma once
// A pseudo-terminal standing in for a serial line: <root>/dev/COMn links to
// its slave, and the test talks on its master side. The test keeps the
// slave open (raw) for the pair's life, so that the line stays up between
// the opens and closes of the code under test.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/root.h"

namespace mvxtest {

class PtyPair {
 public:
  // Links COM<port_number> of the current platform root to a new pty.
  explicit PtyPair(int port_number) {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    slave_name_ = name;
    std::filesystem::path dir = platform::RootSubdir("dev");
    link_ = dir / ("COM" + std::to_string(port_number));
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(slave_name_, link_);
  }
  ~PtyPair() {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  // Closes the master side: the line hangs up for whoever holds the slave.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int slave() const { return slave_; }
  const std::string& slave_name() const { return slave_name_; }

  // The line settings as the slave side has them now.
  termios LineSettings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  void Send(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (w <= 0) throw std::runtime_error("pty write failed");
      done += static_cast<std::size_t>(w);
    }
  }

  // Up to n bytes from the line, waiting at most `bound` for them all.
  std::vector<std::uint8_t> Receive(std::size_t n, std::chrono::milliseconds bound) const {
    std::vector<std::uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (out.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[256];
      std::size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
      ssize_t r = ::read(master_, buf, want);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  std::filesystem::path link_;
};

}  // namespace mvxtest
