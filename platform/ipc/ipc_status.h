#pragma once
// Results of the pipe and event operations of the platform layer.
#include <string>

namespace platform {

enum class IpcStatus {
  kOk = 0,
  kBadName,       // a pipe or event name that the layer refuses
  kNoServer,      // nothing listens on the pipe
  kAccessDenied,  // file mode or the server's peer check refused the caller
  kBusy,          // the server cannot take a connection now (its maximum held, no descriptor left, or what the connection needs cannot be made)
  kTooLarge,      // a message above the maximum, or above the receive buffer
  kClosed,        // the other end has gone, or the handle was closed
  kTimeout,
  kNotFound,      // an object that must exist does not
  kExists,        // the name is already served by someone else
  kTableFull,     // no free slot in the shared object table
  kInvalid,       // an argument that the operation cannot take
  kFailed,        // any other system failure (see the errno)
};

const char* IpcStatusName(IpcStatus status);

// A failure in words: what failed, why, and the system's errno if any.
struct IpcError {
  IpcStatus status = IpcStatus::kOk;
  int sys_errno = 0;
  std::string detail;

  bool ok() const { return status == IpcStatus::kOk; }
  // "<detail>: <strerror>" or just the detail.
  std::string message() const;
};

namespace detail {
// Fills *err (when given) and returns the status, so that a failure path is
// one statement.
IpcStatus Fail(IpcError* err, IpcStatus status, int sys_errno, std::string detail);
}  // namespace detail

}  // namespace platform
