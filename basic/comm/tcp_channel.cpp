/*
 * Opens one TCP connection, as a client or as a listening server, and moves bytes over it. The
 * constructor only starts the connect or accept; its handler runs when Wait, Read or Write drives
 * the event loop. Transfers bypass that loop and make non-blocking calls on the socket's
 * descriptor through platform::MoveSome. Handlers and transfers share the connected, pending and
 * timed-out flags without a lock.
 */
#include "basic/comm/tcp_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace zeb {

namespace asio = boost::asio;
using boost::system::error_code;
using asio::ip::tcp;

namespace {

// A failed transfer's errno as an error code; ETIME is its deadline.
error_code IoError(int e) {
  if (e == ETIME) return asio::error::timed_out;
  return error_code(e, boost::system::system_category());
}

}  // namespace

Tcp::Tcp(std::uint16_t mode, std::uint16_t port, const std::string& host)
    : socket_(std::make_shared<tcp::socket>(io_)), timer_(io_), acceptor_(io_) {
  error_code ec;
  if (mode != 0) {
    // IPv6 is tried first; the second parse overwrites ec, so only a host that fits neither form
    // is given up.
    asio::ip::address address = asio::ip::make_address_v6(host, ec);
    if (ec) address = asio::ip::make_address_v4(host, ec);
    if (ec) return;  // no address literal: the channel never connects
    connect_pending_ = true;
    socket_->async_connect(tcp::endpoint(address, port), [this](const error_code& e) { OnConnect(e); });
    return;
  }
  // The server listens on every interface: it exists to be reached.
  acceptor_.open(tcp::v4(), ec);
  // Each step runs only if the ones before it succeeded, so ec keeps the first failure.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(tcp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error_code ignored;
    acceptor_.close(ignored);
    return;  // the channel never connects
  }
  accept_pending_ = true;
  acceptor_.async_accept(*socket_, [this](const error_code& e) { OnAccept(e); });
}

Tcp::~Tcp() {
  modbus_transaction_id_ = 0;
  error_code ignored;
  socket_->close(ignored);
  if (acceptor_.is_open()) acceptor_.close(ignored);
  timer_.cancel();
  // The loop goes last (first member): its pending handlers are dropped
  // without being run.
}

void Tcp::ArmTimer(std::uint32_t ms) {
  timed_out_ = false;
  timer_pending_ = true;
  timer_.expires_after(std::chrono::milliseconds(ms));
  timer_.async_wait([this](const error_code& e) { OnTimeOut(e); });
}

// The pending flag stays up here: the aborted wait still delivers OnTimeOut, which clears it.
void Tcp::CancelTimer() {
  if (timer_pending_) timer_.cancel();
}

std::size_t Tcp::RunUntil(const std::function<bool()>& done) {
  std::size_t count = 0;
  // A loop that ran out of work or was stopped stays stopped, and run_one would return 0 at once
  // without this restart.
  io_.restart();
  while (!done()) {
    const std::size_t ran = io_.run_one();
    if (ran == 0) break;  // stopped by a time-out, or nothing left to run
    count += ran;
  }
  // After a time-out the handlers of the cancelled operations are still queued; this pass runs
  // them, so that a cancelled connect clears its pending flag before the caller goes on.
  if (io_.stopped()) {
    io_.restart();
    count += io_.poll();
  }
  return count;
}

std::size_t Tcp::Wait(std::uint32_t ms) {
  timeout_ = ms;
  if (connected_ && !connect_pending_ && !accept_pending_) return 0;
  if (ms != 0) ArmTimer(ms);
  // Waiting for the timer flag too means a cancelled timer's handler has run before the return. A
  // connect that fails leaves the timer running, so with ms = 500 the wait still lasts the full
  // 500 ms; with ms = 0 it has no time limit.
  return RunUntil([this] { return !connect_pending_ && !accept_pending_ && !timer_pending_; });
}

// Takes in a connect or accept that finished after the last wait, without blocking; otherwise the
// connected flag would stay down.
void Tcp::PollPendingOpen() {
  if (!connect_pending_ && !accept_pending_) return;
  io_.restart();
  io_.poll();
}

void Tcp::NoteGone(const error_code& ec) {
  if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe) {
    connected_ = false;
  }
}

std::size_t Tcp::ReceiveSome(std::uint8_t* into, std::size_t size, const platform::SteadyDeadline& deadline,
                             bool wait_first, error_code& ec) {
  ec = {};
  if (!socket_->is_open()) {
    ec = asio::error::bad_descriptor;
    return 0;
  }
  const int fd = socket_->native_handle();
  const ssize_t n =
      platform::MoveSome(fd, POLLIN, deadline, wait_first, [&] { return ::recv(fd, into, size, MSG_DONTWAIT); });
  if (n > 0) return static_cast<std::size_t>(n);
  // On a stream socket 0 bytes means that the peer closed its sending side; errno is only
  // meaningful for a negative result.
  ec = n == 0 ? error_code(asio::error::eof) : IoError(errno);
  NoteGone(ec);
  return 0;
}

error_code Tcp::SendAll(const std::uint8_t* data, std::size_t size, const platform::SteadyDeadline& deadline) {
  if (!socket_->is_open()) return asio::error::bad_descriptor;
  const int fd = socket_->native_handle();
  // A send may take only part: of 1000 bytes it may accept 600, and the next round offers the 400
  // from offset 600. On failure the caller does not learn how many bytes went out.
  for (std::size_t done = 0; done < size;) {
    // A reset or hang-up ends the wait for room; the next send reports it.
    const ssize_t n = platform::MoveSome(fd, POLLOUT, deadline, false, [&] {
      // Without MSG_NOSIGNAL a send to a closed connection would raise SIGPIPE, which by default
      // ends the process.
      return ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
    if (n <= 0) {
      // A send that returns 0 sets no errno, so EIO stands in for it.
      const error_code ec = IoError(n == 0 ? EIO : errno);
      NoteGone(ec);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

error_code Tcp::Read(std::uint8_t* destination, std::int32_t length, const std::string& terminator, std::uint32_t ms) {
  read_destination_ = destination;
  read_length_ = std::max<std::int32_t>(length, 0);
  terminator_ = terminator;
  timeout_ = ms;
  if (ms != 0) timed_out_ = false;
  receive_buffer_.assign(static_cast<std::size_t>(read_length_), 0);
  receive_count_ = 0;
  PollPendingOpen();
  error_code ec;
  // A zero length must not reach recv: its answer 0 would be taken for end of file and mark the
  // connection gone.
  if (read_length_ > 0) {
    // One successful receive is enough, even if it brings fewer bytes than asked for; the rest of
    // the buffer stays zero.
    ReceiveSome(receive_buffer_.data(), receive_buffer_.size(), platform::DeadlineAfterMs(ms), false, ec);
  } else if (!socket_->is_open()) {
    ec = asio::error::bad_descriptor;
  }
  if (ec == asio::error::timed_out) {
    connected_ = false;
    timed_out_ = true;
  }
  if (ec) return ec;
  // The whole buffer, received bytes and zero fill, is searched as one text.
  const std::string_view text(reinterpret_cast<const char*>(receive_buffer_.data()), receive_buffer_.size());
  const std::size_t found = text.find(terminator_);
  // With length 8, input "AB;C" and terminator ";", 2 bytes are copied and the rest of the
  // destination is untouched. Without a match all 8 go over, 4 received and 4 zeros.
  const std::size_t count = found == std::string_view::npos ? receive_buffer_.size() : found;
  std::copy_n(receive_buffer_.data(), count, read_destination_);
  return {};
}

error_code Tcp::Write(const std::uint8_t* data, std::size_t size) {
  PollPendingOpen();
  // No deadline is passed, so a peer that stops reading can hold the caller here.
  return SendAll(data, size, std::nullopt);
}

std::size_t Tcp::BytesAvailable() { return socket_->available(); }

bool Tcp::Status() const { return socket_->is_open() && connected_; }

void Tcp::OnConnect(const error_code& error) {
  connect_pending_ = false;
  if (error) {
    connected_ = false;
    return;
  }
  CancelTimer();
  connected_ = true;
  modbus_failed_ = false;
  modbus_transaction_id_ = 0;
}

void Tcp::OnAccept(const error_code& error) {
  accept_pending_ = false;
  if (error) return;
  CancelTimer();
  connected_ = true;
}

void Tcp::OnTimeOut(const error_code& error) {
  timer_pending_ = false;
  if (error) {  // cancelled
    timed_out_ = false;
    return;
  }
  connected_ = false;
  timed_out_ = true;
  // Stopping makes run_one return 0, which ends the loop in RunUntil. The cancel below reaches
  // only socket_; an accept belongs to acceptor_, stays pending, and can still complete in a later
  // poll.
  io_.stop();
  error_code ignored;
  socket_->cancel(ignored);  // pending operations complete as aborted
}

}  // namespace zeb
