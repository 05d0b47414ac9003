#include "platform/ipc/message_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// With SO_PASSCRED every received record carries the sender's credentials,
// so an empty message (credentials present) is told apart from the end of
// the connection (none): both read as 0 bytes.
void PassCredentials(int fd) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
}

IpcStatus SendMessage(int fd, const ConstBuffer* parts, std::size_t part_count, IpcError* err) {
  std::size_t total = 0;
  constexpr std::size_t kMaxParts = 8;
  if (part_count > kMaxParts) return Fail(err, IpcStatus::kInvalid, 0, "too many message parts");
  iovec iov[kMaxParts];
  for (std::size_t i = 0; i < part_count; ++i) {
    iov[i].iov_base = const_cast<void*>(parts[i].data);
    iov[i].iov_len = parts[i].size;
    total += parts[i].size;
  }
  if (total > kPipeMaxMessage) {
    return Fail(err, IpcStatus::kTooLarge, 0,
                "a message of " + std::to_string(total) + " bytes is larger than the pipe maximum of " +
                    std::to_string(kPipeMaxMessage) + " bytes");
  }
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = part_count;
  for (;;) {
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) {
      if (static_cast<std::size_t>(n) != total)
        return Fail(err, IpcStatus::kFailed, 0, "a message was sent only in part");
      return IpcStatus::kOk;
    }
    int e = errno;
    if (e == EINTR) continue;
    if (e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == EBADF || e == ESHUTDOWN)
      return Fail(err, IpcStatus::kClosed, e, "the other end of the pipe has gone");
    if (e == EMSGSIZE)
      return Fail(err, IpcStatus::kTooLarge, e,
                  "the socket buffer cannot hold a message of " + std::to_string(total) +
                      " bytes (the system limit net.core.wmem_max is lower; CAP_NET_ADMIN lifts it)");
    return Fail(err, IpcStatus::kFailed, e, "sending a pipe message failed");
  }
}

IpcStatus ReceiveMessage(int fd, void* buffer, std::size_t capacity, std::size_t* size,
                         IpcError* err) {
  if (size != nullptr) *size = 0;
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(ucred))];
  for (;;) {
    iovec iov{buffer, capacity};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      int e = errno;
      if (e == EINTR) continue;
      if (e == ECONNRESET || e == ENOTCONN || e == EBADF || e == EPIPE)
        return Fail(err, IpcStatus::kClosed, e, "the other end of the pipe has gone");
      return Fail(err, IpcStatus::kFailed, e, "receiving a pipe message failed");
    }
    bool has_credentials = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_CREDENTIALS) has_credentials = true;
      if (c->cmsg_type == SCM_RIGHTS) {
        // Descriptors are never part of the protocol: close any that came.
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int passed;
          std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
          close(passed);
        }
      }
    }
    if (n == 0 && !has_credentials)
      return Fail(err, IpcStatus::kClosed, 0, "the other end closed the pipe");
    std::size_t length = static_cast<std::size_t>(n);
    if ((msg.msg_flags & MSG_TRUNC) != 0 || length > capacity) {
      return Fail(err, IpcStatus::kTooLarge, 0,
                  "a message of " + std::to_string(length) + " bytes is larger than the buffer of " +
                      std::to_string(capacity) + " bytes");
    }
    if (size != nullptr) *size = length;
    return IpcStatus::kOk;
  }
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
  PassCredentials(fd);
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), addr_len) == 0) return fd;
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
    st = SendMessage(fd_, parts, part_count, err);
    if (st == IpcStatus::kOk) st = ReceiveMessage(fd_, reply, reply_capacity, reply_size, err);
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
  return ReceiveMessage(fd_, buffer, capacity, size, err);
}

IpcStatus PipeConnection::Send(const void* data, std::size_t size, IpcError* err) {
  ConstBuffer part{data, size};
  return SendMessage(fd_, &part, 1, err);
}

void PipeConnection::Shutdown() { shutdown(fd_, SHUT_RDWR); }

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
  if (chmod(path->c_str(), 0660) != 0 || stat(path->c_str(), &st) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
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

std::unique_ptr<PipeConnection> PipeListener::Accept(IpcError* err) {
  for (;;) {
    if (shut_down_.load()) {
      Fail(err, IpcStatus::kClosed, 0, "the listener is shut down");
      return nullptr;
    }
    int cfd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cfd < 0) {
      int e = errno;
      if (shut_down_.load()) {
        Fail(err, IpcStatus::kClosed, 0, "the listener is shut down");
        return nullptr;
      }
      if (e == EINTR || e == ECONNABORTED) continue;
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
      // Counted and reported before the close, which is what the peer sees:
      // once it has seen its refusal, the count holds it.
      refused_.fetch_add(1);
      if (on_refused_) on_refused_(peer);
      close(cfd);
      continue;
    }
    if (live_->load() >= kPipeMaxInstances) {
      close(cfd);
      continue;
    }
    RaiseBuffers(cfd);
    PassCredentials(cfd);
    live_->fetch_add(1);
    return std::unique_ptr<PipeConnection>(new PipeConnection(cfd, peer, live_));
  }
}

void PipeListener::Shutdown() {
  shut_down_.store(true);
  shutdown(fd_, SHUT_RDWR);
}

}  // namespace platform
