// One request and its reply through the message pipe layer (and through the
// driver's pipe client), beside a bare SOCK_SEQPACKET ping-pong of the same
// size over the same kind of socket, so that the layer's own cost shows.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "tests/support/temp_root.h"

namespace {

constexpr const char* kPipe = "\\\\.\\pipe\\Bench\\echo";

// A bare AF_UNIX SOCK_SEQPACKET pair of a listening server thread that
// echoes and a connected client, with nothing of the layer in between.
class BareEcho {
 public:
  explicit BareEcho(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    unlink(path.c_str());
    listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    int big = 4 << 20;
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 4);
    client_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    setsockopt(client_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    connect(client_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    server_ = std::thread([this, big] {
      int fd = accept(listen_fd_, nullptr, nullptr);
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
      std::vector<char> buf(platform::kPipeMaxMessage);
      for (;;) {
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0 || send(fd, buf.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      close(fd);
    });
  }
  ~BareEcho() {
    shutdown(client_, SHUT_RDWR);
    close(client_);
    server_.join();
    close(listen_fd_);
  }
  int client() const { return client_; }

 private:
  int listen_fd_ = -1;
  int client_ = -1;
  std::thread server_;
};

void BM_BareSeqpacket(benchmark::State& state) {
  mvxtest::TempRoot root;
  BareEcho echo((root.path() / "bare").string());
  std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<char> request(size, 'r'), reply(size + 16);
  for (auto _ : state) {
    send(echo.client(), request.data(), size, MSG_NOSIGNAL);
    ssize_t n = recv(echo.client(), reply.data(), reply.size(), 0);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}

void BM_MessagePipeTransact(benchmark::State& state) {
  mvxtest::TempRoot root;
  benchsupport::PipeEcho echo(kPipe);
  std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<char> request(size, 'r'), reply(size);
  for (auto _ : state) {
    std::size_t got = 0;
    platform::IpcStatus st = echo.pipe().Transact(request.data(), size, reply.data(), reply.size(), &got);
    benchmark::DoNotOptimize(st);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}

// The driver's transaction: the frame head goes with the record; the echo
// comes back 8 bytes longer than announced only if the server did not cut
// it, so this server answers with the payload alone.
void BM_TessaPipeTransact(benchmark::State& state) {
  mvxtest::TempRoot root;
  auto listener = platform::PipeListener::Create(kPipe);
  std::thread server([&] {
    auto conn = listener->Accept();
    if (!conn) return;
    std::vector<char> buf(platform::kPipeMaxMessage);
    std::size_t n = 0;
    while (conn->Receive(buf.data(), buf.size(), &n) == platform::IpcStatus::kOk &&
           conn->Send(buf.data() + 8, n - 8) == platform::IpcStatus::kOk) {
    }
  });
  auto pipe = platform::MessagePipe::Connect(kPipe);
  std::uint32_t size = static_cast<std::uint32_t>(state.range(0)) - 8;
  std::vector<char> record(size, 'r');
  for (auto _ : state) {
    bool ok = tessa::TessaPipeTransact(pipe.get(), simcard::IOCTL_DEV_READ_MAILBOX, record.data(), size,
                                       record.data(), size);
    benchmark::DoNotOptimize(ok);
  }
  pipe.reset();
  listener->Shutdown();
  server.join();
}

// Sizes: a small axis request, the mailbox message (with its frame head),
// the path batch (with its frame head).
#define PIPE_SIZES Arg(24)->Arg(544)->Arg(81640)
BENCHMARK(BM_BareSeqpacket)->PIPE_SIZES;
BENCHMARK(BM_MessagePipeTransact)->PIPE_SIZES;
BENCHMARK(BM_TessaPipeTransact)->PIPE_SIZES;

}  // namespace

BENCHMARK_MAIN();
