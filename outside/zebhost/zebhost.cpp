// Stand-in for the outside task host of the motion-BASIC runtime. It makes
// ZEB_GLOBAL_MEM and ZEB_GLOBAL_COMMAND_BASIC, initialises the runtime from
// the XML device configuration named on its command line and reports the
// configured cards and the installed devices; then each line of its standard input is a terminal
// command whose reply (or the code's message) it prints, and each message
// that arrives on the task queue is printed. It refreshes the shared
// segment every 100 ms and prints each axis's state and command position
// from it when the state changed. At the end of its input, or on
// SIGTERM or SIGINT, it resets the runtime and removes both objects.
//
//   zebhost <device configuration XML>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/zebhost/host_objects.h"
#include "zeb/krvzebbasic.h"

namespace {

std::mutex g_out;

void Print(const std::string& line) {
  std::lock_guard<std::mutex> g(g_out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Hex(std::uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", code);
  return buf;
}

std::string Message(std::uint32_t code) {
  std::string text;
  if (!ZEB_GetBasicErrorMessage(code, &text)) text = "(no text)";
  return text;
}

void PrintResult(const char* what, std::uint32_t code) {
  std::string line = std::string(what) + ": " + Hex(code);
  if (code != 0) line += " " + Message(code);
  Print(line);
}

void ReportDevices() {
  std::uint32_t count = 0;
  std::int32_t axes = 0;
  std::vector<char> text(5006 + 64, '\0');
  std::uint32_t st = ZEB_GetBasicInfo(&count, text.data(), &axes);
  if (st != 0) {
    PrintResult("ZEB_GetBasicInfo", st);
    return;
  }
  Print("devices: " + std::to_string(count) + " axes: " + std::to_string(axes) + " info: " + text.data());
  std::vector<DevInfo> devs(count > 0 ? count : 1);
  std::uint32_t motion = 0, daq = 0;
  st = ZEB_GetDevsInfo(devs.data(), static_cast<std::uint32_t>(devs.size()), &motion, &daq);
  if (st != 0) {
    PrintResult("ZEB_GetDevsInfo", st);
    return;
  }
  for (std::uint32_t i = 0; i < motion + daq; ++i) {
    const DevInfo& d = devs[i];
    Print("device " + std::to_string(i) + ": kind " + std::to_string(d.kind) + " name " + d.name + " board " +
          std::to_string(d.board_id) + " axes " + std::to_string(d.axis_count) + " firmware " +
          d.firmware_version + " version " + d.version + " service " + d.service_version + " driver " +
          d.driver_version);
  }
}

// The configured motion cards as the runtime recorded them in the segment.
void ReportCards(const std::uint8_t* p) {
  std::int32_t count = 0;
  std::memcpy(&count, p + ZEB_GLOBAL_MEM_CARD_AREA + 8, 4);
  for (std::int32_t i = 0; i < count && i < 3; ++i) {
    const std::uint8_t* r = p + ZEB_MOTION_CARDS_OFFSET + ZEB_MOTION_CARD_INFO_SIZE * static_cast<std::uint32_t>(i);
    char model[20] = {};
    std::memcpy(model, r, sizeof model - 1);
    std::uint32_t number = 0, board = 0, axes = 0;
    std::memcpy(&number, r + 20, 4);
    std::memcpy(&board, r + 24, 4);
    std::memcpy(&axes, r + 28, 4);
    Print("card " + std::to_string(i) + ": " + model + " device " + Hex(number) + " board " + std::to_string(board) +
          " axes " + std::to_string(axes));
  }
}

// Prints an axis's state and command position from the segment whenever
// its state changed since the last refresh.
void ReportAxes(const std::uint8_t* p, std::vector<int>* last_state) {
  std::int32_t total = 0;
  std::memcpy(&total, p + ZEB_AXIS_TOTAL_OFFSET, sizeof total);
  if (total < 0) total = 0;
  constexpr auto kRecords = static_cast<std::int32_t>(ZEB_AXIS_STATUS_COUNT);
  if (total > kRecords) total = kRecords;
  last_state->resize(static_cast<std::size_t>(total), -1);
  for (int axis = 0; axis < total; ++axis) {
    const std::uint8_t* r = p + ZEB_AXIS_STATUS_OFFSET + ZEB_AXIS_STATUS_SIZE * static_cast<std::uint32_t>(axis);
    std::uint16_t state = 0;
    float position = 0;
    std::memcpy(&state, r + 8, sizeof state);
    std::memcpy(&position, r, sizeof position);
    if ((*last_state)[axis] == state) continue;
    (*last_state)[axis] = state;
    char line[96];
    std::snprintf(line, sizeof line, "axis %d: state %u, command position %.3f", axis, state, position);
    Print(line);
  }
}

// Prints the task messages until stop is set. A message is taken with a
// timed receive, so that a sender that died holding the queue's lock never
// hangs the host for good.
void ReadQueue(boost::interprocess::message_queue& queue, const std::atomic<bool>& stop) {
  std::vector<char> buf(ZEB_GLOBAL_COMMAND_MSG_SIZE);
  while (!stop) {
    std::size_t size = 0;
    unsigned priority = 0;
    const auto until =
        boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(100);
    try {
      if (queue.timed_receive(buf.data(), buf.size(), size, priority, until)) {
        Print("message: " + std::string(buf.data(), size));
      }
    } catch (const std::exception& e) {
      Print(std::string("queue: ") + e.what());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zebhost <device configuration XML>\n");
    return 2;
  }
  // The signals are taken by one thread that wakes the input loop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int wake[2];
  if (::pipe(wake) != 0) return 1;
  // The thread is detached and may still wait when main returns: it keeps
  // its own copies, never main's stack.
  std::thread signal_thread([signals, wake_fd = wake[1]] {
    int sig = 0;
    sigwait(&signals, &sig);
    if (sig != 0) {
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_fd, &c, 1);
    }
  });
  signal_thread.detach();

  std::string error;
  std::unique_ptr<zebhost::HostObjects> objects = zebhost::HostObjects::Create(&error);
  if (!objects) {
    std::fprintf(stderr, "zebhost: %s\n", error.c_str());
    return 1;
  }
  PrintResult("ZEB_Initialize", ZEB_Initialize(argv[1]));
  ReportCards(objects->base());
  ReportDevices();

  std::atomic<bool> stop{false};
  std::thread queue_thread([&] { ReadQueue(objects->queue(), stop); });
  Print("ready");

  // The segment's images and axis values are kept fresh every 100 ms, on
  // this thread, which also runs the terminal lines.
  using Clock = std::chrono::steady_clock;
  constexpr auto kRefreshPeriod = std::chrono::milliseconds(100);
  auto next_refresh = Clock::now() + kRefreshPeriod;
  std::vector<int> axis_states;
  std::string pending;
  bool done = false;
  while (!done) {
    const auto now = Clock::now();
    if (now >= next_refresh) {
      if (ZEB_Mem_Refresh() == 0) ReportAxes(objects->base(), &axis_states);
      next_refresh = now + kRefreshPeriod;
    }
    const int wait_ms = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(next_refresh - Clock::now()).count());
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(fds, 2, wait_ms > 0 ? wait_ms : 0) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      done = true;
      if (pending.empty()) break;
      pending += '\n';
    } else {
      pending.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string reply;
      const std::uint32_t st = ZEB_Basic_Terminal(line.c_str(), &reply);
      if (st == 0) {
        Print("reply: " + reply);
      } else {
        Print("error: " + Hex(st) + " " + Message(st));
      }
    }
  }
  stop = true;
  queue_thread.join();
  PrintResult("ZEB_Reset", ZEB_Reset());
  objects.reset();
  Print("removed");
  return 0;
}
