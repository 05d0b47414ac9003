/*
 * Turns pipe and event results into text, and lets a failing call fill the caller's error record
 * and return its status in one expression.
 */
#include "platform/ipc/ipc_status.h"

#include <cstring>

namespace platform {

const char* IpcStatusName(IpcStatus status) {
  switch (status) {
    case IpcStatus::kOk: return "ok";
    case IpcStatus::kBadName: return "bad name";
    case IpcStatus::kNoServer: return "no server";
    case IpcStatus::kAccessDenied: return "access denied";
    case IpcStatus::kBusy: return "busy";
    case IpcStatus::kTooLarge: return "message too large";
    case IpcStatus::kClosed: return "closed";
    case IpcStatus::kTimeout: return "timed out";
    case IpcStatus::kNotFound: return "not found";
    case IpcStatus::kExists: return "exists";
    case IpcStatus::kTableFull: return "object table full";
    case IpcStatus::kInvalid: return "invalid argument";
    case IpcStatus::kFailed: return "failed";
  }
  // Reached only by a value outside the enumerators, such as a cast integer; with no default
  // label, compilers can warn about an unhandled enumerator.
  return "unknown";
}

std::string IpcError::message() const {
  // With no detail, kNoServer and ECONNREFUSED give "no server: Connection refused" on Linux.
  std::string text = detail.empty() ? std::string(IpcStatusName(status)) : detail;
  if (sys_errno != 0) {
    text += ": ";
    text += std::strerror(sys_errno);
  }
  return text;
}

namespace detail {
IpcStatus Fail(IpcError* err, IpcStatus status, int sys_errno, std::string detail) {
  if (err != nullptr) {
    // All three fields are overwritten, so nothing from an earlier failure survives in a reused
    // record.
    err->status = status;
    err->sys_errno = sys_errno;
    err->detail = std::move(detail);
  }
  return status;
}
}  // namespace detail

}  // namespace platform
