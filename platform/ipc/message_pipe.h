#pragma once
// Message pipes: a pipe name "\\.\pipe\A\B" is the AF_UNIX SOCK_SEQPACKET
// socket <root>/pipes/A/B. One socket record is one message, so message
// boundaries are kept as in a message-mode pipe.
//
// Server: one listening socket; each accepted connection is one pipe
// instance. The socket directory is mode 0770 and the socket 0660, owned by
// the server's user and group, and every connecting peer is checked once,
// when it is accepted, by its credentials (SO_PEERCRED): same user, root, or
// a member of the socket's group.
//
// Framing (invisible to the users): a message travels without its trailing
// zero bytes, behind a small head that gives its whole length; the receiver
// restores them, so that it reads exactly the message that was sent.
//
// Every connection starts with the server's word on it: a client's
// connect waits until the server has taken or refused it, and fails
// (kBusy) when the server has no instance or no descriptor left, or cannot
// make what the connection needs, rather than leaving the client's first
// request without a reply.
//
// Client: connecting fails at once when no server listens. A transaction
// (one message out, one message in) runs under a per-handle mutex, so the
// threads of a process can share one handle and each gets its own reply.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ipc/ipc_status.h"

namespace platform {

// The largest message a pipe carries, in either direction.
inline constexpr std::size_t kPipeMaxMessage = 1223376;

// A message whose bytes up to its last non-zero one number at most this
// many travels in a single socket record; a receiver whose buffer grows
// starts with room for that.
inline constexpr std::size_t kPipeInlineBytes = 8 * 1024;

// The most connections one server holds at once.
inline constexpr std::size_t kPipeMaxInstances = 255;

// The socket path of a pipe name under the current root. The name is
// "\\.\pipe\" (any case) followed by one or more components separated by
// backslashes; a bare "A\B" is taken as relative to the pipe namespace.
// Empty components, "." and "..", '/' and NUL are refused (kBadName), so
// that a name can never reach outside <root>/pipes.
std::optional<std::filesystem::path> PipeSocketPath(std::string_view pipe_name,
                                                    IpcError* err = nullptr);

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// A piece of a message to send; a message may be gathered from several.
struct ConstBuffer {
  const void* data;
  std::size_t size;
};

// Client half: one connection to a server, shared by the threads of a
// process. The object can be closed and opened again; while it is closed
// every transaction fails at once.
class MessagePipe {
 public:
  // A closed pipe.
  MessagePipe() = default;

  // Connects to the server of pipe_name, once the server has taken the
  // connection. kNoServer when nothing listens (also when the socket file
  // is missing, or the server closes it untaken), kAccessDenied when the
  // file mode or the server's peer check refuses the caller, kBusy when
  // the server holds its maximum of connections, has no descriptor left or
  // cannot serve the connection now.
  static std::unique_ptr<MessagePipe> Connect(std::string_view pipe_name, IpcError* err = nullptr);

  // Connects this object, closing a connection it still has first.
  IpcStatus Open(std::string_view pipe_name, IpcError* err = nullptr);
  bool is_open();

  ~MessagePipe();
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;

  // Sends one message and receives one reply, under the handle's mutex.
  // *reply_size gets the reply's length. A reply longer than reply_capacity
  // is consumed whole and reported as kTooLarge (never silently cut). An
  // empty reply is a reply (kOk, size 0); a server that has gone gives
  // kClosed at once. A failure of the connection itself (kClosed, kFailed)
  // ends it: the handle is closed as by Close, is_open() answers false and
  // every later transaction fails at once until the next Open.
  IpcStatus Transact(const void* request, std::size_t request_size, void* reply,
                     std::size_t reply_capacity, std::size_t* reply_size, IpcError* err = nullptr);
  // The same with the request gathered from several buffers.
  IpcStatus Transact(const ConstBuffer* parts, std::size_t part_count, void* reply,
                     std::size_t reply_capacity, std::size_t* reply_size, IpcError* err = nullptr);

  // Ends the connection. A transaction blocked in another thread returns
  // kClosed; every later one fails at once. Safe to call more than once.
  void Close();

 private:
  // Closes the connection that Open numbered serial, if it is still the
  // handle's connection.
  void CloseConnection(std::uint64_t serial);

  std::mutex close_mutex_;    // one Open or Close at a time
  std::mutex mutex_;          // one transaction at a time on this handle
  int fd_ = -1;               // written only under both mutexes
  std::uint64_t serial_ = 0;  // counts the connections Open made; as fd_
};

// Bytes [from, to) of a receive buffer that its owner knows to be zero, so
// that restoring a message's zero tail over them need not write them again.
struct KnownZeros {
  std::size_t from = 0;
  std::size_t to = 0;
};

// Server side of one accepted connection. Receive and Send are meant for
// the one thread that serves the connection; Shutdown may come from any.
class PipeConnection {
 public:
  ~PipeConnection();
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  // Reads one message into buffer. A message longer than capacity is
  // consumed and reported as kTooLarge; an empty message is kOk with size 0;
  // kClosed when the client has gone.
  IpcStatus Receive(void* buffer, std::size_t capacity, std::size_t* size, IpcError* err = nullptr);
  // The same into a buffer that grows to hold the message (never beyond
  // kPipeMaxMessage) and never shrinks: it holds at least kPipeInlineBytes.
  // `zeros` names bytes of the buffer that are zero now (for example the
  // zero tail of the reply last sent from it), which the message's own zero
  // tail then need not write again.
  IpcStatus Receive(std::vector<std::uint8_t>& buffer, std::size_t* size, IpcError* err = nullptr,
                    KnownZeros zeros = {});
  // Writes one message of exactly size bytes (0 is allowed). *kept (when
  // given) gets the message's length less its trailing zero bytes.
  IpcStatus Send(const void* data, std::size_t size, IpcError* err = nullptr, std::size_t* kept = nullptr);

  // Makes a blocked Receive return kClosed and the client see the end.
  void Shutdown();

  // For a connection of PipeListener::AcceptUntaken: Take tells the client
  // that it is taken (its connect returns), false when the client has gone
  // already; Refuse tells it that the server cannot serve it (its connect
  // fails with kBusy) and ends the connection. Receive and Send come after
  // Take. A connection destroyed untold closes (the client's connect
  // fails with kNoServer). Both do nothing once the client has been told.
  bool Take();
  void Refuse();

  const PeerCredentials& peer() const { return peer_; }

 private:
  friend class PipeListener;
  PipeConnection(int fd, PeerCredentials peer, std::shared_ptr<std::atomic<std::size_t>> live)
      : fd_(fd), peer_(peer), live_(std::move(live)) {}

  int fd_;
  bool told_ = false;  // the client has had the server's word
  PeerCredentials peer_;
  std::shared_ptr<std::atomic<std::size_t>> live_;
};

// Server half: the listening socket of one pipe name.
class PipeListener {
 public:
  // Creates <root>/pipes/... (directories 0770) and the socket (0660). A
  // socket file left behind by a server that has died is replaced; one that
  // a live server still serves gives kExists.
  static std::unique_ptr<PipeListener> Create(std::string_view pipe_name, IpcError* err = nullptr);

  ~PipeListener();  // closes the socket and removes its file
  PipeListener(const PipeListener&) = delete;
  PipeListener& operator=(const PipeListener&) = delete;

  // Waits for the next client that passes the peer check, and tells it that
  // it is taken. Peers that fail the check, clients beyond
  // kPipeMaxInstances live connections and clients that come while the
  // process has no descriptor left are refused at once (their connect
  // fails) and counted; the wait goes on. For the last kind the listener
  // keeps one descriptor in reserve, which it gives up for the moment of a
  // refusal. Returns null after Shutdown (kClosed) or on a failure of the
  // listening socket. One thread accepts at a time.
  std::unique_ptr<PipeConnection> Accept(IpcError* err = nullptr);
  // The same without the word to the client: the caller makes what it
  // needs to serve the connection, then takes it (PipeConnection::Take) or
  // refuses it (PipeConnection::Refuse), so that a connection it cannot
  // serve fails the client's connect instead of its first request.
  std::unique_ptr<PipeConnection> AcceptUntaken(IpcError* err = nullptr);

  // Makes a blocked Accept return null; later ones return null at once.
  void Shutdown();

  // Called (on the accepting thread) for every peer that the check refuses;
  // set it before the first Accept.
  void set_on_refused(std::function<void(const PeerCredentials&)> callback) {
    on_refused_ = std::move(callback);
  }

  std::size_t refused_peers() const { return refused_.load(); }
  // Clients refused for want of an instance or a descriptor.
  std::size_t refused_busy() const { return refused_busy_.load(); }
  std::size_t live_connections() const { return live_->load(); }
  const std::filesystem::path& socket_path() const { return path_; }

 private:
  PipeListener(int fd, std::filesystem::path path, ino_t inode, gid_t group)
      : fd_(fd), path_(std::move(path)), inode_(inode), group_(group) {}
  bool PeerAllowed(int fd, const PeerCredentials& peer) const;
  // Takes one waiting client with the reserve descriptor to refuse it;
  // false when the reserve is not to be had (then nobody can be told).
  bool RefuseWithoutDescriptors();

  int fd_;
  std::filesystem::path path_;
  ino_t inode_;
  gid_t group_;
  std::atomic<bool> shut_down_{false};
  std::atomic<std::size_t> refused_{0};
  std::atomic<std::size_t> refused_busy_{0};
  std::mutex reserve_mutex_;
  int reserve_fd_ = -1;
  std::shared_ptr<std::atomic<std::size_t>> live_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::function<void(const PeerCredentials&)> on_refused_;
};

}  // namespace platform
