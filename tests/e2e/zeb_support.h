#pragma once
// Helpers of the runtime's end-to-end tests: the task host stand-in as a
// running process fed through its standard input, and probe processes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/zebhost/host_objects.h"
#include "tests/e2e/service_support.h"
#include "zeb/krvzebbasic.h"

extern char** environ;

namespace zebtest {

// What a host that died left behind, removed before a test that needs the
// names absent.
inline void RemoveGlobalNames() {
  boost::interprocess::shared_memory_object::remove(zebhost::SegmentName().c_str());
  boost::interprocess::message_queue::remove(zebhost::QueueName().c_str());
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, eol;
  while ((eol = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, eol - start));
    start = eol + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Runs the probe with the steps; its output lines.
inline std::vector<std::string> Probe(const std::vector<std::string>& steps) {
  svctest::RunResult r = svctest::Run((mvxtest::BinDir() / "zeb_probe").string(), steps);
  return Lines(r.out);
}

// The task host stand-in, started with a configuration path; stopped (and
// reaped) when the object goes.
class Host {
 public:
  explicit Host(const std::string& config) : Host((mvxtest::BinDir() / "zebhost").string(), {config}) {}
  // Any program of the tests (a probe) run the same way, its output read
  // while it runs.
  Host(const std::string& program, const std::vector<std::string>& arguments) {
    int in[2], out[2];
    // Close-on-exec, so that no other child (a card service) keeps the
    // host's input open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
  }
  ~Host() {
    CloseInput();
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGTERM);
      Wait();
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(stdin_, text.data(), text.size());
  }
  void CloseInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // Waits for an output line that equals (or, with prefix, starts with) the
  // text; true when it came within the bound.
  // The line that came is put in *matched when given.
  bool WaitForLine(const std::string& text, bool prefix = false, int timeout_ms = 20000,
                   std::string* matched = nullptr) {
    return svctest::WaitFor(
        [&] {
          Read();
          for (std::size_t k = seen_; k < lines_.size(); ++k) {
            if (lines_[k] == text || (prefix && lines_[k].rfind(text, 0) == 0)) {
              seen_ = k + 1;
              if (matched != nullptr) *matched = lines_[k];
              return true;
            }
          }
          return false;
        },
        timeout_ms);
  }
  // The next output line that starts with one of the texts, or "" when
  // none came within the bound.
  std::string NextLineOf(const std::vector<std::string>& prefixes, int timeout_ms = 20000) {
    std::string found;
    svctest::WaitFor(
        [&] {
          Read();
          for (std::size_t k = seen_; k < lines_.size(); ++k) {
            for (const std::string& p : prefixes) {
              if (lines_[k].rfind(p, 0) == 0) {
                found = lines_[k];
                seen_ = k + 1;
                return true;
              }
            }
          }
          return false;
        },
        timeout_ms);
    return found;
  }
  // The host's wait status once it ended, or -1 after killing it when it did
  // not end within the bound.
  int Wait(int timeout_ms = 30000) {
    if (status_ == kRunning && pid_ > 0) status_ = svctest::WaitChild(pid_, timeout_ms);
    Read();
    return status_;
  }
  std::string Output() {
    Read();
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

 private:
  static constexpr int kRunning = -2;
  void Read() {
    char buf[4096];
    ssize_t n;
    while (stdout_ >= 0 && (n = ::read(stdout_, buf, sizeof buf)) > 0) partial_.append(buf, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, eol));
      partial_.erase(0, eol + 1);
    }
  }
  pid_t pid_ = 0;
  int stdin_ = -1;
  int stdout_ = -1;
  int status_ = kRunning;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
};

// A VRN-9641 of board 0 with axes 0 to 3 on PhyIDs 0 to 3 at one pulse
// per unit; axis outputs from channel 0 (channel 4a + j is output j of
// axis a).
inline std::string FourAxisCardConfig() {
  std::string axes;
  for (int k = 0; k < 4; ++k) {
    axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\"/>";
  }
  return "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><Motions CardType=\"Motion\">"
         "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\" InStartAddress=\"0\" "
         "InSize=\"16\" OutStartAddress=\"0\" OutSize=\"16\">" +
         axes + "</Card></Motions></Cards>";
}

// The probe run with the steps, read while it runs.
inline std::unique_ptr<Host> StartProbe(const std::vector<std::string>& steps) {
  return std::make_unique<Host>((mvxtest::BinDir() / "zeb_probe").string(), steps);
}

// An open of a running card watches its firmware's cycle for 10 ms and
// answers firmware-down (800000d5) when no cycle came in that window, which
// the scheduling of a loaded machine can bring about. In a probe's lines
// such an open shows as that code; as a start or a task refused for its
// failed open (0xb0000006); as a start refused because the device list,
// whose own opens failed the same way, left the card out (0xb0000005); or
// as a device list or count without the card.
inline bool MetHeldOffFirmware(const std::string& line) {
  return line.find("800000d5") != std::string::npos || line.find("0xb0000006") != std::string::npos ||
         line == "init 0xb0000005" || line.rfind("devsinfo 0x00000000 0 ", 0) == 0 ||
         line.rfind("basicinfo 0x00000000 0 ", 0) == 0;
}

// The probe run with the steps, again while one of its lines shows an open
// that met a held-off firmware (held_off tells); its last output. Steps
// that cannot be repeated come after a require step.
inline std::vector<std::string> SteadyProbe(const std::vector<std::string>& steps,
                                            const std::function<bool(const std::string&)>& held_off =
                                                MetHeldOffFirmware) {
  std::vector<std::string> out;
  svctest::WaitFor(
      [&] {
        out = Probe(steps);
        return std::none_of(out.begin(), out.end(), held_off);
      },
      60000);
  return out;
}

// A task: the probe run with "initprocess", "sys" and then the steps, read
// while it runs; started again while its attach met a held-off firmware.
// The "sys" line is read here: the caller reads the lines of its steps.
inline std::unique_ptr<Host> StartTask(const std::vector<std::string>& steps) {
  std::vector<std::string> all = {"initprocess", "sys"};
  all.insert(all.end(), steps.begin(), steps.end());
  std::unique_ptr<Host> task;
  svctest::WaitFor(
      [&] {
        task = StartProbe(all);
        std::string sys;
        return !task->WaitForLine("sys ", true, 20000, &sys) || !MetHeldOffFirmware(sys);
      },
      60000);
  return task;
}

// A task program run to its end, again while a line of its error output
// shows an open that met a held-off firmware, which fails its attach.
inline svctest::RunResult RunSteadyTask(const std::string& program, const std::vector<std::string>& args = {}) {
  svctest::RunResult r;
  svctest::WaitFor(
      [&] {
        r = svctest::Run(program, args);
        if (r.exit_code == 0) return true;
        const std::vector<std::string> lines = Lines(r.err);
        return std::none_of(lines.begin(), lines.end(), MetHeldOffFirmware);
      },
      60000);
  return r;
}

// Starts the host until its start did not meet a held-off firmware; the
// host's first output line.
inline std::string StartHost(std::unique_ptr<Host>* host, const std::string& config,
                             const std::string& program = "") {
  std::string first;
  svctest::WaitFor(
      [&] {
        host->reset();
        *host = program.empty() ? std::make_unique<Host>(config)
                                : std::make_unique<Host>(program, std::vector<std::string>{config});
        if (!(*host)->WaitForLine("ready")) return true;
        const std::string out = (*host)->Output();
        first = out.substr(0, out.find('\n'));
        return first.find("800000d5") == std::string::npos &&
               first.find("The actual device count is not equal") == std::string::npos;
      },
      60000);
  return first;
}

}  // namespace zebtest
