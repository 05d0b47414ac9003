#pragma once
// A servo drive played by a test thread on the master side of a
// pseudo-terminal that <root>/dev/COMn links to, and the reader under test
// (the front's exports or those of the simulated card's driver library).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "mvx/exports.h"
#include "tests/platform/serial/pty_pair.h"

namespace servotest {

using Bytes = std::vector<std::uint8_t>;

// One library's two exports, and which of the two copies it holds.
struct ReaderUnderTest {
  MvxFn_ServoSetCom* set_com = nullptr;
  MvxFn_ServoGetAbsPosition* get_abs_position = nullptr;
  bool tessa = false;  // types 0 to 3 only; resolution and gear for every type; type 3 at 0x100A
};

// Defined by each test program.
const ReaderUnderTest& Reader();

template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

class Drive {
 public:
  explicit Drive(int port_number) : pty_(port_number) {}
  ~Drive() { Join(); }
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  mvxtest::PtyPair& pty() { return pty_; }

  // Runs the script on the drive's thread.
  void Play(std::function<void(Drive&)> script) {
    thread_ = std::thread([this, script] { script(*this); });
  }
  // A drive that never answers: it keeps every byte it is sent until
  // Join.
  void PlaySilent() {
    Play([](Drive& d) {
      for (;;) {
        bool stopping = d.stop_.load();
        Bytes got = d.pty_.Receive(256, std::chrono::milliseconds(20));
        d.Keep(got);
        if (stopping && got.empty()) return;
      }
    });
  }
  // Ends the script (a silent drive once it has taken what was sent).
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // In a script: the next n bytes sent to the drive (fewer when none come
  // within a generous bound).
  Bytes Expect(std::size_t n) {
    Bytes got = pty_.Receive(n, std::chrono::seconds(10));
    Keep(got);
    return got;
  }
  void Send(const Bytes& b) { pty_.Send(b); }

  // Everything the drive was sent, in order. Read after Join.
  const Bytes& received() const { return received_; }

 private:
  void Keep(const Bytes& b) {
    std::lock_guard<std::mutex> hold(lock_);
    received_.insert(received_.end(), b.begin(), b.end());
  }

  mvxtest::PtyPair pty_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  Bytes received_;
};

// How often the frame occurs in the bytes, not overlapping.
inline int CountFrames(const Bytes& bytes, const Bytes& frame) {
  int n = 0;
  for (std::size_t i = 0; i + frame.size() <= bytes.size();) {
    if (std::equal(frame.begin(), frame.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
      ++n;
      i += frame.size();
    } else {
      ++i;
    }
  }
  return n;
}

}  // namespace servotest
