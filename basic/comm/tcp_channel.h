#pragma once
// One TCP byte channel of a task program: a client that connects to an
// address literal, or a server that accepts one connection on a local port.
// Every channel has its own Asio event loop and a steady-clock time-out
// timer, which carry the connect or accept; the loop runs only inside the
// channel's operations, in the calling thread. Nothing progresses between
// calls: the connect or accept that the constructor starts completes while
// a later operation (normally Wait) runs the loop. Bytes move by
// non-blocking calls on the socket's descriptor, waiting for it with a
// deadline in between: the loop's edge-triggered reactor stops trying a
// socket once a call on it has failed and then waits for an event that a
// closed peer never sends, so a read or write after the peer went would
// hang. I/O errors never throw; they show in the flags and in the error
// codes the operations answer. Failures of the loop itself throw.
// No locks: one thread uses a channel at a time.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/descriptor_wait.h"

namespace zeb {

class Tcp {
 public:
  // mode 0: a server on 0.0.0.0:port (reuse-address, the system's largest
  // backlog) whose one accept starts here. Other modes: a client whose
  // connect to host:port starts here; host is an IPv6 literal, else an
  // IPv4 dotted literal, never resolved as a name. A host that is neither,
  // or an acceptor that cannot be opened, bound or listen, leaves a channel
  // that never connects; only allocation failures throw.
  Tcp(std::uint16_t mode, std::uint16_t port, const std::string& host);
  ~Tcp();
  Tcp(const Tcp&) = delete;
  Tcp& operator=(const Tcp&) = delete;

  // Stores ms as the time-out and runs the loop until the pending connect
  // or accept completes, or ms pass (0: no limit; nothing pending and no
  // limit: at once). A time-out clears connected. A channel that is
  // connected already returns at once: a wait must not turn a live
  // connection into a timed-out one. The count of completions run.
  std::size_t Wait(std::uint32_t ms);

  // One receive of up to length bytes into a buffer of length zero bytes,
  // with a time-out of ms (0: none). On success the destination gets the
  // bytes before the first occurrence of the terminator in the whole
  // buffer (an empty terminator copies nothing), or all length bytes when
  // it does not occur; later destination bytes keep their contents.
  // Answers success, the receive's error (eof once the peer has closed,
  // at once and every time), or timed_out; on failure the destination is
  // untouched. A time-out, end of stream or a reset clears connected.
  boost::system::error_code Read(std::uint8_t* destination, std::int32_t length, const std::string& terminator,
                                 std::uint32_t ms);

  // Sends every byte, waiting without a time-out while the peer's window
  // is full; the send's error (at once, every time, once the peer has
  // closed or reset). A closed or reset peer clears connected.
  boost::system::error_code Write(const std::uint8_t* data, std::size_t size);

  // Bytes that can be read without blocking; a failing query throws.
  std::size_t BytesAvailable();

  // Up: the socket is open and connected is set.
  bool Status() const;

  // One Modbus TCP exchange of a request block (unit id and PDU) under
  // the stored time-out (modbus_master.cpp): the reply block into reply
  // (room for 255 bytes) and its length; 0 or a ZEB_ERR_MODBUS_ code.
  // Whatever is left on the link from exchanges that have ended (the rest
  // of a reply cut short, stray bytes behind a reply) is dropped before the
  // request goes. Each request carries the next transaction id; a reply
  // that comes after it with an earlier one answered a request that timed
  // out, and is read and dropped.
  std::uint32_t ModbusTransaction(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                                  std::size_t* reply_length);

  bool connected() const { return connected_; }
  bool timed_out() const { return timed_out_; }
  std::uint32_t timeout_ms() const { return timeout_; }

 private:
  void ArmTimer(std::uint32_t ms);
  void CancelTimer();
  // Runs completions until done() holds, nothing is left to run or a
  // time-out stops the loop; after a stop the completions it left queued
  // (the cancelled operations) run too, so that none outlives the call.
  std::size_t RunUntil(const std::function<bool()>& done);
  // Lets a connect or accept that has completed at the system finish,
  // without waiting: the transfers run the loop as every operation does.
  void PollPendingOpen();

  // One receive of up to size bytes (at least one) by the deadline; with
  // wait_first the descriptor is waited for before the first try (nothing
  // can be there yet). The count; 0 with ec set on failure: eof, the
  // system's error, or timed_out. A peer that is gone clears connected.
  std::size_t ReceiveSome(std::uint8_t* into, std::size_t size, const platform::SteadyDeadline& deadline,
                          bool wait_first, boost::system::error_code& ec);
  // Every byte by the deadline; the error, or timed_out.
  boost::system::error_code SendAll(const std::uint8_t* data, std::size_t size,
                                    const platform::SteadyDeadline& deadline);
  // The peer has closed or reset the connection.
  void NoteGone(const boost::system::error_code& ec);
  // Drops the bytes a Modbus exchange that has ended left on the link:
  // those taken from the socket and not used, and those still in it.
  void DropStaleInput();

  void OnConnect(const boost::system::error_code& error);
  void OnAccept(const boost::system::error_code& error);
  void OnTimeOut(const boost::system::error_code& error);

  boost::asio::io_context io_;
  // The bytes of the current Read; for the Modbus link, the bytes of the
  // current exchange received and not yet taken (receive_count_ of them):
  // a reply's frame, a late one before it, or the start of either.
  std::vector<std::uint8_t> receive_buffer_;
  std::size_t receive_count_ = 0;
  std::shared_ptr<boost::asio::ip::tcp::socket> socket_;
  boost::asio::steady_timer timer_;
  bool connected_ = false;
  bool timed_out_ = false;
  std::uint8_t* read_destination_ = nullptr;
  std::int32_t read_length_ = 0;
  std::string terminator_;
  std::uint32_t timeout_ = 0;
  boost::asio::ip::tcp::acceptor acceptor_;
  // The Modbus TCP link's transaction state: the id of the next request.
  std::uint16_t modbus_transaction_id_ = 0;
  bool modbus_failed_ = false;

  // What is in flight on the loop.
  bool connect_pending_ = false;
  bool accept_pending_ = false;
  bool timer_pending_ = false;
};

}  // namespace zeb
