// A seeded run of generated calls with bad arguments over every export of
// the motion API, made by a client process against two running cards (an
// 8-axis card with every path feature and a SCARA robot card): every call
// must answer within a bound, both services must be alive and serving at
// the end, stop when told to, and have reported nothing of a sanitizer.
//
// MVX_BAD_ARGS_CALLS sets the number of calls (a longer run than the
// suite's), MVX_BAD_ARGS_SEED the seed; the seed is printed either way.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/core/root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/exported_names.h"
#include "tests/support/temp_root.h"

namespace {

constexpr std::uint32_t kCard = 0xAA000000;
constexpr std::uint32_t kRobot = 0xAE000000;
// The longest a single call may take: far beyond any wait of the card (a
// second for an acknowledgement), a hang guard only.
constexpr int kCallBoundMs = 60000;

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

// The client program, its output read line by line.
class Client {
 public:
  explicit Client(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> text = {(mvxtest::BinDir() / "e2e_bad_args_client").string()};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    err_ = std::filesystem::temp_directory_path() / ("badargs." + std::to_string(::getpid()) + ".err");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // Its leaks are not looked for: it leaves open what its calls opened,
    // and G-code systems whose close timed out are kept on purpose.
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env_text.emplace_back(*e);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_text.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                       "detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    from_ = out[0];
  }
  ~Client() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) ::close(from_);
    std::filesystem::remove(err_);
  }
  bool ok() const { return pid_ > 0; }
  // The next line; false at the end of the output or when none came
  // within the bound.
  bool Line(std::string* line, int bound_ms, bool* timed_out) {
    *timed_out = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return *timed_out = true, false;
      pollfd p{from_, POLLIN, 0};
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      if (::poll(&p, 1, left) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Its wait status, once it has ended (killed after the bound).
  int Wait() {
    const int status = svctest::WaitChild(pid_, kCallBoundMs);
    pid_ = -1;
    return status;
  }
  std::string Errors() const { return svctest::ReadAll(err_); }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::filesystem::path err_;
};

// What a sanitizer writes when it reports.
bool HasSanitizerReport(const std::string& text) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                           "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
}

TEST(BadArguments, EveryExportOfTheLibrariesIsGenerated) {
  Client list({"--list"});
  ASSERT_TRUE(list.ok());
  std::set<std::string> generated;
  std::string line;
  bool timed_out = false;
  while (list.Line(&line, kCallBoundMs, &timed_out)) generated.insert(line);
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(list.Wait(), 0);
  for (const char* library : {"libKRVMOT.so", "libKrvTessa.so"}) {
    bool ok = false;
    const std::set<std::string> names = mvxtest::ExportedFunctions((mvxtest::BinDir() / library).string(), &ok);
    ASSERT_TRUE(ok) << library;
    int exports = 0;
    for (const std::string& n : names) {
      if (n.rfind("Mvx_", 0) != 0) continue;
      ++exports;
      EXPECT_TRUE(generated.count(n)) << n << " of " << library << " is never called";
    }
    EXPECT_GT(exports, 100) << library;
  }
}

TEST(BadArguments, ASeededRunOfBadCallsLeavesBothCardsServing) {
  mvxtest::TempRoot root;
  // The servo reader's serial ports of the run lead nowhere.
  const std::filesystem::path dev = platform::RootSubdir("dev");
  std::filesystem::create_directories(dev);
  for (int port : {1, 2, 9, 256}) {
    std::filesystem::create_symlink(root.path() / "no-such-port", dev / ("COM" + std::to_string(port)));
  }
  const std::filesystem::path files = root.path() / "files";
  std::filesystem::create_directories(files);
  svctest::RunningCard card("VRN-9681", 0, kCard, "KrvTessaSvcVRN9681M(0)");
  svctest::RunningCard robot("VRN-9641K", 0, kRobot, "KrvTessaSvcVRN9641KM(0)");
  ASSERT_TRUE(card.running());
  ASSERT_TRUE(robot.running());

  const std::uint64_t seed = FromEnvironment("MVX_BAD_ARGS_SEED", 62);
  const std::uint64_t calls = FromEnvironment("MVX_BAD_ARGS_CALLS", 3000);
  std::printf("seed %llu, %llu calls\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(calls));
  Client client({"--seed", std::to_string(seed), "--calls", std::to_string(calls), "--device", std::to_string(kCard),
                 "--robot", std::to_string(kRobot), "--files", files.string()});
  ASSERT_TRUE(client.ok());
  std::string line, last_call = "(none)";
  bool ended = false, timed_out = false;
  std::uint64_t done = 0;
  while (client.Line(&line, kCallBoundMs, &timed_out)) {
    if (line.rfind("call ", 0) == 0) last_call = line;
    if (line.rfind("done ", 0) == 0) ++done;
    if (line.rfind("missing ", 0) == 0) ADD_FAILURE() << line;
    if (line.rfind("end ", 0) == 0) ended = true;
  }
  EXPECT_FALSE(timed_out) << "no answer within " << kCallBoundMs << " ms to " << last_call << " (seed " << seed << ")";
  const int status = client.Wait();
  EXPECT_TRUE(ended) << "the client ended after " << done << " calls, the last " << last_call << " (seed " << seed
                     << "), wait status " << status << "\n" << client.Errors();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << client.Errors();
  EXPECT_FALSE(HasSanitizerReport(client.Errors())) << client.Errors();

  // Both services are alive and serve a new client and the API.
  for (svctest::RunningCard* c : {&card, &robot}) {
    SCOPED_TRACE(c->service());
    EXPECT_TRUE(platform::IsProcessAlive(c->pid()));
    EXPECT_TRUE(svctest::NewClientOpens(c->number()));
    MvxHandle d = nullptr;
    MvxErrorCode rc = 0;
    EXPECT_TRUE(svctest::WaitFor([&] { return (rc = Mvx_DevOpen(c->number(), &d)) == MVX_SUCCESS; }))
        << std::hex << rc;
    if (d == nullptr) continue;
    MvxHandle ax = nullptr;
    ASSERT_EQ(Mvx_AxOpen(d, 0, &ax), MVX_SUCCESS);
    double p = 0.0;
    EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &p), MVX_SUCCESS);
    Mvx_AxClose(&ax);
    Mvx_DevClose(&d);
  }
  for (svctest::RunningCard* c : {&card, &robot}) {
    SCOPED_TRACE(c->service());
    const int stopped = c->Stop();
    EXPECT_TRUE(stopped != -1 && WIFEXITED(stopped)) << "wait status " << stopped;
    EXPECT_FALSE(HasSanitizerReport(c->Output())) << c->Output();
  }
}

}  // namespace
