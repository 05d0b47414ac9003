#include "platform/ipc/message_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/root.h"

#ifndef SO_PEERGROUPS
#define SO_PEERGROUPS 59
#endif

namespace platform {
namespace {

using detail::Fail;

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un* addr, socklen_t* len,
                 IpcError* err) {
  const std::string& text = path.native();
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (text.size() >= sizeof addr->sun_path) {
    Fail(err, IpcStatus::kBadName, ENAMETOOLONG,
         "socket path " + text + " is longer than the " +
             std::to_string(sizeof addr->sun_path - 1) + " bytes a socket address holds");
    return false;
  }
  std::memcpy(addr->sun_path, text.data(), text.size());
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

// Socket buffers large enough for the largest message. Raising beyond the
// system's limit needs CAP_NET_ADMIN (SO_SNDBUFFORCE); without it the
// plain option takes what the limit allows, and a send of a message that
// does not fit is reported as too large.
void RaiseBuffers(int fd) {
  int want = static_cast<int>(kPipeMaxMessage + 64 * 1024);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &want, sizeof want) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
}

// Framing below the messages. Every socket record starts with a
// RecordHead: the message's length and how many of its bytes travel (the
// message less its trailing zero bytes, which the receiver restores). A
// message of up to kPipeInlineBytes travelling bytes goes in one record
// behind its head; a longer one as a record of the head alone and then one
// of the bytes, so that a receiver can make room before it reads them. An
// empty message is a record of its head alone, never the 0-byte read that
// ends a connection.
struct RecordHead {
  std::uint32_t length;
  std::uint32_t travelling;
};

// The first record of every connection is the server's word on it. A
// client's open waits for it, so that a connection the server cannot take
// (no instance or no descriptor left, or a peer it refuses) fails the open
// at once instead of leaving the client's first request waiting for a
// reply that never comes. Its mark stands where a message's head has its
// length, and no message is that long.
// kCannotServe: the server took the client's connect but cannot make what
// it needs to serve the connection (see PipeConnection::Refuse).
enum class Verdict : std::uint32_t { kTaken = 0, kNoRoom = 1, kPeerRefused = 2, kCannotServe = 3 };
struct VerdictRecord {
  std::uint32_t mark;
  Verdict verdict;
};
static_assert(sizeof(VerdictRecord) == sizeof(RecordHead));
constexpr std::uint32_t kVerdictMark = 0xFFFFFFFFu;
static_assert(kVerdictMark > kPipeMaxMessage);

// False when the client has gone already.
bool SendVerdict(int fd, Verdict verdict) {
  const VerdictRecord record{kVerdictMark, verdict};
  for (;;) {
    if (send(fd, &record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof record))
      return true;
    if (errno != EINTR) return false;
  }
}

constexpr std::size_t kMaxParts = 8;

// Sixteen bytes as one vector: two of the processor's 64-bit lanes, OR-ed
// a register at a time (GCC's vector extension; SSE2 on x86-64).
using ZeroTestLanes = std::uint64_t __attribute__((vector_size(16)));

ZeroTestLanes LoadLanes(const unsigned char* p) {
  ZeroTestLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The length of p[0, n) once its trailing zero bytes are cut. Whole blocks
// are tested first, their vectors OR-ed as a tree (no chain of dependent
// ORs, no branch inside a block), so that a long zero tail is read about as
// fast as it could be written.
std::size_t WithoutZeroTail(const unsigned char* p, std::size_t n) {
  constexpr std::size_t kBlock = 8 * sizeof(ZeroTestLanes);
  while (n >= kBlock) {
    const unsigned char* b = p + n - kBlock;
    const ZeroTestLanes low = (LoadLanes(b) | LoadLanes(b + 16)) | (LoadLanes(b + 32) | LoadLanes(b + 48));
    const ZeroTestLanes high = (LoadLanes(b + 64) | LoadLanes(b + 80)) | (LoadLanes(b + 96) | LoadLanes(b + 112));
    const ZeroTestLanes any = low | high;
    if ((any[0] | any[1]) != 0) break;
    n -= kBlock;
  }
  while (n >= sizeof(std::uint64_t)) {
    std::uint64_t w;
    std::memcpy(&w, p + n - sizeof w, sizeof w);
    if (w != 0) break;
    n -= sizeof w;
  }
  while (n > 0 && p[n - 1] == 0) --n;
  return n;
}

// How many bytes of the message the parts make up remain once its trailing
// zero bytes are cut.
std::size_t TravellingBytes(const ConstBuffer* parts, std::size_t part_count) {
  std::size_t before = 0;
  for (std::size_t i = 0; i < part_count; ++i) before += parts[i].size;
  for (std::size_t i = part_count; i-- > 0;) {
    before -= parts[i].size;
    const std::size_t n = WithoutZeroTail(static_cast<const unsigned char*>(parts[i].data), parts[i].size);
    if (n > 0) return before + n;
  }
  return 0;
}

IpcStatus SendFailure(int e, std::size_t total, IpcError* err) {
  if (e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == EBADF || e == ESHUTDOWN)
    return Fail(err, IpcStatus::kClosed, e, "the other end of the pipe has gone");
  if (e == EMSGSIZE)
    return Fail(err, IpcStatus::kTooLarge, e,
                "the socket buffer cannot hold a message of " + std::to_string(total) +
                    " bytes (the system limit net.core.wmem_max is lower; CAP_NET_ADMIN lifts it)");
  return Fail(err, IpcStatus::kFailed, e, "sending a pipe message failed");
}

// Sends one record of the iov entries; all of it or a failure.
IpcStatus SendRecord(int fd, iovec* iov, std::size_t count, std::size_t bytes, std::size_t total,
                     IpcError* err) {
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = count;
  for (;;) {
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) {
      if (static_cast<std::size_t>(n) != bytes)
        return Fail(err, IpcStatus::kFailed, 0, "a message was sent only in part");
      return IpcStatus::kOk;
    }
    if (errno == EINTR) continue;
    return SendFailure(errno, total, err);
  }
}

// *travelling_out (when given) gets how many of the message's bytes travelled.
IpcStatus SendMessage(int fd, const ConstBuffer* parts, std::size_t part_count, IpcError* err,
                      std::size_t* travelling_out = nullptr) {
  if (part_count > kMaxParts) return Fail(err, IpcStatus::kInvalid, 0, "too many message parts");
  std::size_t total = 0;
  for (std::size_t i = 0; i < part_count; ++i) total += parts[i].size;
  if (total > kPipeMaxMessage) {
    return Fail(err, IpcStatus::kTooLarge, 0,
                "a message of " + std::to_string(total) + " bytes is larger than the pipe maximum of " +
                    std::to_string(kPipeMaxMessage) + " bytes");
  }
  const std::size_t travelling = TravellingBytes(parts, part_count);
  if (travelling_out != nullptr) *travelling_out = travelling;
  RecordHead head{static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(travelling)};
  iovec iov[1 + kMaxParts];
  iov[0] = {&head, sizeof head};
  std::size_t count = 0, left = travelling;
  for (std::size_t i = 0; i < part_count && left > 0; ++i) {
    const std::size_t take = std::min(left, parts[i].size);
    iov[1 + count++] = {const_cast<void*>(parts[i].data), take};
    left -= take;
  }
  if (travelling <= kPipeInlineBytes) return SendRecord(fd, iov, 1 + count, sizeof head + travelling, total, err);
  IpcStatus st = SendRecord(fd, iov, 1, sizeof head, total, err);
  if (st != IpcStatus::kOk) return st;
  return SendRecord(fd, iov + 1, count, travelling, total, err);
}

IpcStatus ReceiveFailure(int e, IpcError* err) {
  if (e == ECONNRESET || e == ENOTCONN || e == EBADF || e == EPIPE)
    return Fail(err, IpcStatus::kClosed, e, "the other end of the pipe has gone");
  return Fail(err, IpcStatus::kFailed, e, "receiving a pipe message failed");
}

IpcStatus TooLarge(std::size_t length, std::size_t capacity, IpcError* err) {
  return Fail(err, IpcStatus::kTooLarge, 0,
              "a message of " + std::to_string(length) + " bytes is larger than the buffer of " +
                  std::to_string(capacity) + " bytes");
}

// Reads one record into the iov entries; *flags gets the record's flags.
// No control buffer is given: descriptors are never part of the protocol,
// and the kernel drops any that a peer sends (MSG_CTRUNC).
IpcStatus ReceiveRecord(int fd, iovec* iov, std::size_t count, std::size_t* got, int* flags, IpcError* err) {
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = count;
  for (;;) {
    ssize_t n = recvmsg(fd, &msg, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      *flags = msg.msg_flags;
      return IpcStatus::kOk;
    }
    if (errno == EINTR) continue;
    return ReceiveFailure(errno, err);
  }
}

// Where a received message goes: a fixed buffer, or a growing one that is
// made large enough for the message before its bytes are read.
struct MessageSink {
  void* data;
  std::size_t capacity;
  std::vector<std::uint8_t>* growing;  // nullptr for a fixed buffer
  // Bytes [zero_from, zero_to) are zero already (a reply received over its
  // own request's zero tail, a request received over the last reply's), so
  // restoring a message's zero tail need not write them again.
  std::size_t zero_from = 0;
  std::size_t zero_to = 0;

  bool Fit(std::size_t length) {
    if (length <= capacity) return true;
    if (growing == nullptr) return false;
    growing->resize(length);
    data = growing->data();
    capacity = growing->size();
    zero_from = zero_to = 0;
    return true;
  }

  // Zeroes bytes [from, to), all but those known to be zero.
  void RestoreZeros(std::size_t from, std::size_t to) const {
    // An empty message may arrive before the sink has any storage.
    if (from >= to) return;
    auto* p = static_cast<std::uint8_t*>(data);
    const std::size_t cut = std::clamp(zero_from, from, to);
    std::memset(p + from, 0, cut - from);
    const std::size_t resume = std::max(zero_to, cut);
    if (resume < to) std::memset(p + resume, 0, to - resume);
  }
};

// Consumes the record the peer sent behind a head alone that the receiver
// has no room for.
void DropRecord(int fd) {
  char none;
  iovec iov{&none, 0};
  std::size_t got;
  int flags;
  ReceiveRecord(fd, &iov, 1, &got, &flags, nullptr);
}

IpcStatus ReceiveMessage(int fd, MessageSink sink, std::size_t* size, IpcError* err) {
  if (size != nullptr) *size = 0;
  RecordHead head{};
  iovec iov[2] = {{&head, sizeof head}, {sink.data, sink.capacity}};
  std::size_t got = 0;
  int flags = 0;
  IpcStatus st = ReceiveRecord(fd, iov, 2, &got, &flags, err);
  if (st != IpcStatus::kOk) return st;
  if (got == 0) return Fail(err, IpcStatus::kClosed, 0, "the other end closed the pipe");
  if (got < sizeof head || head.travelling > head.length || head.length > kPipeMaxMessage)
    return Fail(err, IpcStatus::kFailed, 0, "a pipe record without its frame");
  const std::size_t length = head.length, travelling = head.travelling;
  const std::size_t inline_bytes = got - sizeof head;
  if (inline_bytes == travelling) {
    // The whole message came: it must fit, and its zero tail is restored.
    if ((flags & MSG_TRUNC) != 0 || !sink.Fit(length)) return TooLarge(length, sink.capacity, err);
  } else if (inline_bytes == 0 && (flags & MSG_TRUNC) == 0) {
    // The head alone: the bytes follow in a record of their own.
    if (!sink.Fit(length)) {
      DropRecord(fd);
      return TooLarge(length, sink.capacity, err);
    }
    iovec body{sink.data, travelling};
    st = ReceiveRecord(fd, &body, 1, &got, &flags, err);
    if (st != IpcStatus::kOk) return st;
    if (got != travelling || (flags & MSG_TRUNC) != 0)
      return Fail(err, IpcStatus::kFailed, 0, "a pipe message came without the bytes its frame announced");
  } else {
    if ((flags & MSG_TRUNC) != 0) return TooLarge(length, sink.capacity, err);
    return Fail(err, IpcStatus::kFailed, 0, "a pipe record whose frame does not match it");
  }
  sink.RestoreZeros(travelling, length);
  if (size != nullptr) *size = length;
  return IpcStatus::kOk;
}

// Creates each missing directory from <root>/pipes down to dir, mode 0770.
bool MakeSocketDirectories(const std::filesystem::path& dir, IpcError* err) {
  std::filesystem::path pipes = Root() / "pipes";
  MakePrivateDirectories(Root());
  std::filesystem::path current = pipes;
  std::filesystem::path rel = dir.lexically_relative(pipes);
  std::vector<std::filesystem::path> levels{pipes};
  for (const auto& part : rel) {
    if (part == ".") continue;
    current /= part;
    levels.push_back(current);
  }
  for (const auto& level : levels) {
    if (mkdir(level.c_str(), 0770) == 0) {
      chmod(level.c_str(), 0770);  // the umask may have taken bits off
    } else if (errno != EEXIST) {
      Fail(err, IpcStatus::kFailed, errno, "cannot create the pipe directory " + level.string());
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> PipeSocketPath(std::string_view pipe_name, IpcError* err) {
  std::string_view rest = pipe_name;
  if (StartsWithNoCase(rest, kPipePrefix)) rest.remove_prefix(kPipePrefix.size());
  if (rest.empty()) {
    Fail(err, IpcStatus::kBadName, 0, "pipe name \"" + std::string(pipe_name) + "\" names no pipe");
    return std::nullopt;
  }
  std::filesystem::path path = Root() / "pipes";
  while (true) {
    std::size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos) {
      Fail(err, IpcStatus::kBadName, 0,
           "pipe name \"" + std::string(pipe_name) + "\" has an empty, dot or slash component");
      return std::nullopt;
    }
    path /= std::string(part);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return path;
}

// ---- client ----

namespace {

// Reads the server's word on a connection it has queued; false (fd
// closed) when it did not take it.
bool AwaitVerdict(int fd, const std::filesystem::path& path, IpcError* err) {
  VerdictRecord record{};
  ssize_t n;
  do {
    n = recv(fd, &record, sizeof record, 0);
  } while (n < 0 && errno == EINTR);
  const int e = n < 0 ? errno : 0;
  const bool whole = n == static_cast<ssize_t>(sizeof record) && record.mark == kVerdictMark;
  if (whole && record.verdict == Verdict::kTaken) return true;
  close(fd);
  if (n == 0 || e == ECONNRESET)
    Fail(err, IpcStatus::kNoServer, e, "the server on " + path.string() + " closed the connection before taking it");
  else if (!whole)
    Fail(err, IpcStatus::kFailed, e, "the server on " + path.string() + " did not answer the connection");
  else if (record.verdict == Verdict::kPeerRefused)
    Fail(err, IpcStatus::kAccessDenied, 0, "the server on " + path.string() + " refuses this process");
  else if (record.verdict == Verdict::kCannotServe)
    Fail(err, IpcStatus::kBusy, 0, "the server on " + path.string() + " cannot serve a connection now");
  else
    Fail(err, IpcStatus::kBusy, 0,
         "the server on " + path.string() + " can take no more connections (instances or descriptors used up)");
  return false;
}

// A connected client socket for pipe_name, or -1.
int ConnectSocket(std::string_view pipe_name, IpcError* err) {
  auto path = PipeSocketPath(pipe_name, err);
  if (!path) return -1;
  sockaddr_un addr;
  socklen_t addr_len;
  if (!MakeAddress(*path, &addr, &addr_len, err)) return -1;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(err, IpcStatus::kFailed, errno, "cannot make a socket");
    return -1;
  }
  RaiseBuffers(fd);
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), addr_len) == 0) {
      return AwaitVerdict(fd, *path, err) ? fd : -1;
    }
    int e = errno;
    if (e == EINTR) continue;
    close(fd);
    if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR)
      Fail(err, IpcStatus::kNoServer, e, "no server listens on " + path->string());
    else if (e == EACCES || e == EPERM)
      Fail(err, IpcStatus::kAccessDenied, e, "no access to " + path->string());
    else
      Fail(err, IpcStatus::kFailed, e, "cannot connect to " + path->string());
    return -1;
  }
}

}  // namespace

std::unique_ptr<MessagePipe> MessagePipe::Connect(std::string_view pipe_name, IpcError* err) {
  auto pipe = std::make_unique<MessagePipe>();
  if (pipe->Open(pipe_name, err) != IpcStatus::kOk) return nullptr;
  return pipe;
}

IpcStatus MessagePipe::Open(std::string_view pipe_name, IpcError* err) {
  Close();
  IpcError local;
  IpcError* e = err != nullptr ? err : &local;
  int fd = ConnectSocket(pipe_name, e);
  if (fd < 0) return e->status;
  std::lock_guard<std::mutex> closing(close_mutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) close(fd_);  // another thread opened it meanwhile: the newer wins
  fd_ = fd;
  ++serial_;
  return IpcStatus::kOk;
}

bool MessagePipe::is_open() {
  std::lock_guard<std::mutex> closing(close_mutex_);
  return fd_ >= 0;
}

MessagePipe::~MessagePipe() { Close(); }

IpcStatus MessagePipe::Transact(const void* request, std::size_t request_size, void* reply,
                                std::size_t reply_capacity, std::size_t* reply_size,
                                IpcError* err) {
  ConstBuffer part{request, request_size};
  return Transact(&part, 1, reply, reply_capacity, reply_size, err);
}

IpcStatus MessagePipe::Transact(const ConstBuffer* parts, std::size_t part_count, void* reply,
                                std::size_t reply_capacity, std::size_t* reply_size,
                                IpcError* err) {
  IpcStatus st;
  std::uint64_t serial;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reply_size != nullptr) *reply_size = 0;
    if (fd_ < 0) return Fail(err, IpcStatus::kClosed, 0, "the pipe handle is closed");
    serial = serial_;
    std::size_t travelling = 0;
    st = SendMessage(fd_, parts, part_count, err, &travelling);
    if (st == IpcStatus::kOk) {
      MessageSink sink{reply, reply_capacity, nullptr};
      // A reply written over the request's last part finds that part's
      // bytes beyond the request's travelling ones still zero.
      if (part_count > 0 && reply == parts[part_count - 1].data) {
        const ConstBuffer& last = parts[part_count - 1];
        std::size_t offset = 0;
        for (std::size_t i = 0; i + 1 < part_count; ++i) offset += parts[i].size;
        sink.zero_from = travelling > offset ? travelling - offset : 0;
        sink.zero_to = std::min(last.size, reply_capacity);
      }
      st = ReceiveMessage(fd_, sink, reply_size, err);
    }
  }
  // A connection whose server has gone, or whose send or receive failed
  // half-way, can carry no further request: a later reply could answer an
  // earlier request. It is ended here, unless another thread has already
  // replaced it with a new one.
  if (st == IpcStatus::kClosed || st == IpcStatus::kFailed) CloseConnection(serial);
  return st;
}

void MessagePipe::CloseConnection(std::uint64_t serial) {
  std::lock_guard<std::mutex> closing(close_mutex_);
  if (fd_ < 0 || serial_ != serial) return;
  shutdown(fd_, SHUT_RDWR);
  std::lock_guard<std::mutex> lock(mutex_);
  close(fd_);
  fd_ = -1;
}

void MessagePipe::Close() {
  std::lock_guard<std::mutex> closing(close_mutex_);
  if (fd_ < 0) return;
  // Wake a transaction blocked in another thread before taking its mutex.
  shutdown(fd_, SHUT_RDWR);
  std::lock_guard<std::mutex> lock(mutex_);
  close(fd_);
  fd_ = -1;
}

// ---- server ----

PipeConnection::~PipeConnection() {
  close(fd_);
  live_->fetch_sub(1);
}

IpcStatus PipeConnection::Receive(void* buffer, std::size_t capacity, std::size_t* size,
                                  IpcError* err) {
  return ReceiveMessage(fd_, {buffer, capacity, nullptr}, size, err);
}

IpcStatus PipeConnection::Receive(std::vector<std::uint8_t>& buffer, std::size_t* size, IpcError* err,
                                  KnownZeros zeros) {
  if (buffer.size() < kPipeInlineBytes) buffer.resize(kPipeInlineBytes);
  MessageSink sink{buffer.data(), buffer.size(), &buffer};
  sink.zero_to = std::min(zeros.to, buffer.size());
  sink.zero_from = std::min(zeros.from, sink.zero_to);
  return ReceiveMessage(fd_, sink, size, err);
}

IpcStatus PipeConnection::Send(const void* data, std::size_t size, IpcError* err, std::size_t* kept) {
  ConstBuffer part{data, size};
  return SendMessage(fd_, &part, 1, err, kept);
}

void PipeConnection::Shutdown() { shutdown(fd_, SHUT_RDWR); }

bool PipeConnection::Take() {
  if (told_) return true;
  told_ = SendVerdict(fd_, Verdict::kTaken);
  return told_;
}

void PipeConnection::Refuse() {
  if (told_) return;
  told_ = true;
  SendVerdict(fd_, Verdict::kCannotServe);
  shutdown(fd_, SHUT_RDWR);
}

std::unique_ptr<PipeListener> PipeListener::Create(std::string_view pipe_name, IpcError* err) {
  auto path = PipeSocketPath(pipe_name, err);
  if (!path) return nullptr;
  sockaddr_un addr;
  socklen_t addr_len;
  if (!MakeAddress(*path, &addr, &addr_len, err)) return nullptr;
  if (!MakeSocketDirectories(path->parent_path(), err)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(err, IpcStatus::kFailed, errno, "cannot make a socket");
    return nullptr;
  }
  for (int attempt = 0;; ++attempt) {
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), addr_len) == 0) break;
    int e = errno;
    if (e == EADDRINUSE && attempt == 0) {
      // A socket file is there: replace it only when no server answers.
      int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), addr_len) == 0;
      int probe_errno = errno;
      if (probe >= 0) close(probe);
      if (live) {
        close(fd);
        Fail(err, IpcStatus::kExists, 0, "a server already listens on " + path->string());
        return nullptr;
      }
      if (probe_errno == ECONNREFUSED) {
        unlink(path->c_str());
        continue;
      }
    }
    close(fd);
    Fail(err, e == EACCES ? IpcStatus::kAccessDenied : IpcStatus::kFailed, e,
         "cannot bind the socket " + path->string());
    return nullptr;
  }
  struct stat st{};
  // Non-blocking, so that an accept never waits for a client that gave up
  // after the wait for one saw it.
  if (chmod(path->c_str(), 0660) != 0 || stat(path->c_str(), &st) != 0 ||
      listen(fd, SOMAXCONN) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    int e = errno;
    unlink(path->c_str());
    close(fd);
    Fail(err, IpcStatus::kFailed, e, "cannot set up the socket " + path->string());
    return nullptr;
  }
  return std::unique_ptr<PipeListener>(new PipeListener(fd, *path, st.st_ino, st.st_gid));
}

PipeListener::~PipeListener() {
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  if (reserve_fd_ >= 0) close(reserve_fd_);
  // Remove the file only while it is still this listener's socket.
  struct stat st{};
  if (stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

bool PipeListener::PeerAllowed(int fd, const PeerCredentials& peer) const {
  if (peer.uid == geteuid() || peer.uid == 0 || peer.gid == group_) return true;
  std::vector<gid_t> groups(64);
  for (int attempt = 0; attempt < 4; ++attempt) {
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
      groups.resize(len / sizeof(gid_t));
      for (gid_t g : groups)
        if (g == group_) return true;
      return false;
    }
    if (errno != ERANGE) return false;
    groups.resize(len / sizeof(gid_t) + 16);
  }
  return false;
}

namespace {
int ReserveDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

bool PipeListener::RefuseWithoutDescriptors() {
  std::lock_guard<std::mutex> lock(reserve_mutex_);
  if (reserve_fd_ < 0) reserve_fd_ = ReserveDescriptor();
  if (reserve_fd_ < 0) return false;  // not even that one is back yet
  close(reserve_fd_);
  reserve_fd_ = -1;
  const int cfd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  const int e = cfd < 0 ? errno : 0;
  if (cfd >= 0) {
    refused_busy_.fetch_add(1);
    SendVerdict(cfd, Verdict::kNoRoom);
    close(cfd);
  }
  reserve_fd_ = ReserveDescriptor();
  // A client that gave up meanwhile leaves nothing to refuse: the wait
  // goes on as well.
  return cfd >= 0 || e == EAGAIN || e == EWOULDBLOCK || e == ECONNABORTED;
}

std::unique_ptr<PipeConnection> PipeListener::Accept(IpcError* err) {
  for (;;) {
    std::unique_ptr<PipeConnection> c = AcceptUntaken(err);
    if (!c || c->Take()) return c;
    // The client has gone already; the next one.
  }
}

std::unique_ptr<PipeConnection> PipeListener::AcceptUntaken(IpcError* err) {
  {
    std::lock_guard<std::mutex> lock(reserve_mutex_);
    if (reserve_fd_ < 0) reserve_fd_ = ReserveDescriptor();
  }
  for (;;) {
    if (shut_down_.load()) {
      Fail(err, IpcStatus::kClosed, 0, "the listener is shut down");
      return nullptr;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) {
      Fail(err, IpcStatus::kFailed, errno, "waiting for a pipe client failed");
      return nullptr;
    }
    if (shut_down_.load()) continue;
    int cfd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cfd < 0) {
      int e = errno;
      if (shut_down_.load()) continue;
      if (e == EINTR || e == ECONNABORTED || e == EAGAIN || e == EWOULDBLOCK) continue;
      // Out of descriptors: the clients waiting are refused one by one, at
      // once, until a descriptor comes back (a connection ends).
      if ((e == EMFILE || e == ENFILE) && RefuseWithoutDescriptors()) continue;
      Fail(err, IpcStatus::kFailed, e, "accepting a pipe client failed");
      return nullptr;
    }
    if (shut_down_.load()) {
      close(cfd);
      continue;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      close(cfd);
      continue;
    }
    PeerCredentials peer{cred.pid, cred.uid, cred.gid};
    if (!PeerAllowed(cfd, peer)) {
      // Counted and reported before the refusal, which is what the peer
      // sees: once it has seen it, the count holds it.
      refused_.fetch_add(1);
      if (on_refused_) on_refused_(peer);
      SendVerdict(cfd, Verdict::kPeerRefused);
      close(cfd);
      continue;
    }
    if (live_->load() >= kPipeMaxInstances) {
      refused_busy_.fetch_add(1);
      SendVerdict(cfd, Verdict::kNoRoom);
      close(cfd);
      continue;
    }
    RaiseBuffers(cfd);
    live_->fetch_add(1);
    return std::unique_ptr<PipeConnection>(new PipeConnection(cfd, peer, live_));
  }
}

void PipeListener::Shutdown() {
  shut_down_.store(true);
  shutdown(fd_, SHUT_RDWR);
}

}  // namespace platform
