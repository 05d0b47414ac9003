#pragma once
// Status of a service as the service itself reports it, and the files under
// <root>/services/ that carry it between the service and whoever queries it:
//   <name>.status   the latest report, replaced atomically on every report
//   <name>.history  one line per report, appended (the sequence of reports)
//   <name>.pid      the service's record: its process id and start time as
//                   text, and the locks below
//
// A live service is told from its process, never from what it last wrote:
// the serving process holds a lock on its record for as long as it serves
// (the kernel drops it with the process, however it ends), and a second
// lock beside it says the state and accepted controls of its last report.
// Neither needs a byte on the disk, so an emptied, garbled or unwritten
// record or report never hides a running service, and the holder of the
// lock is the pid, whatever the record's text says. Whoever queries reads
// the locks (fcntl F_GETLK) and takes the check point, wait hint and exit
// codes from the status file when it agrees with them. A record deleted
// (not emptied) under a live service keeps its locks with the deleted
// file, which the service still holds open: where the record's name shows
// no live holder, the querier looks for a process that holds the live
// lock on a deleted file of that name (/proc), so that the service is
// still queried as running, can be stopped, and is not started twice.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/process_identity.h"  // IsProcessAlive

namespace platform {

enum class ServiceState : std::uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

enum class ServiceControl : std::uint32_t {
  kStop = 1,
  kPause = 2,
  kContinue = 3,
  kInterrogate = 4,
  kShutdown = 5,
};

// Bits of ServiceStatus::controls_accepted.
inline constexpr std::uint32_t kAcceptStop = 0x1;
inline constexpr std::uint32_t kAcceptPauseContinue = 0x2;
inline constexpr std::uint32_t kAcceptShutdown = 0x4;

// Service types and start types of a service record.
inline constexpr std::uint32_t kServiceOwnProcess = 0x10;
inline constexpr std::uint32_t kStartAuto = 2;
inline constexpr std::uint32_t kStartDemand = 3;
inline constexpr std::uint32_t kErrorControlNormal = 1;
// The exit code of a service that ended on an error of its own, which
// specific_exit_code then holds.
inline constexpr std::uint32_t kExitServiceSpecific = 1066;

struct ServiceStatus {
  std::uint32_t service_type = kServiceOwnProcess;
  ServiceState state = ServiceState::kStopped;
  std::uint32_t controls_accepted = 0;
  std::uint32_t exit_code = 0;
  std::uint32_t specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint_ms = 0;
  pid_t pid = 0;  // 0 when no live process serves it
};

// Service names become file names and registry key names: no path
// separators, no leading dot, printable, at most 256 bytes.
bool IsValidServiceName(const std::string& name);

const char* ServiceStateName(ServiceState state);

std::filesystem::path ServiceStatusPath(const std::string& name);
std::filesystem::path ServiceHistoryPath(const std::string& name);
std::filesystem::path ServicePidPath(const std::string& name);

// Replaces the status file atomically; with append_history also adds the
// report to the history file. 0 or an errno value.
int WriteServiceStatusFile(const std::string& name, const ServiceStatus& status, bool append_history);
// Reads the status file as written; false when there is none or it is bad.
bool ReadServiceStatusFile(const std::string& name, ServiceStatus* status);
// Every report in the order the service made them.
std::vector<ServiceStatus> ReadServiceHistory(const std::string& name);

// The service's side of its record. HoldServiceRecord takes the record
// for this process (0), or answers EALREADY when another live process
// holds it, or an errno value when it cannot be opened; it then writes the
// process id into it (a write that fails is reported on standard error and
// changes nothing: the lock names the process). PublishServiceReport moves
// the report lock to the report's state and accepted controls; a report of
// the stopped state lets go of the record, and so does
// ReleaseServiceRecord.
int HoldServiceRecord(const std::string& name);
void PublishServiceReport(const std::string& name, const ServiceStatus& status);
void ReleaseServiceRecord(const std::string& name);

// The process that serves the service now (holds its record); 0 when none.
pid_t LiveServicePid(const std::string& name);

// The status as a querier sees it: stopped when no process holds the
// record; else that process's pid with the state and accepted controls of
// its last report (start pending, accepting nothing, before its first),
// and the rest of the report when the status file agrees with them.
ServiceStatus CurrentServiceStatus(const std::string& name);

namespace detail {
// For a manager that starts the service: the record opened for its locks
// (-1 and errno when it cannot be; EALREADY in the process that serves
// it), and the status seen through a
// descriptor of it. A process's locks go with any descriptor of the file
// it closes, so a manager that holds one asks through that descriptor.
int OpenServiceRecord(const std::string& name);
ServiceStatus StatusThroughRecord(const std::string& name, int fd);
// Takes (true) or gives back (false) the start lock on the record, which
// keeps two managers from starting one service at once; waits for it.
bool LockServiceStart(int fd, bool take);
// The status of a service whose record was deleted while it serves, seen
// through the deleted record it still holds; stopped when there is none.
ServiceStatus StatusOfDeletedRecord(const std::string& name);
}  // namespace detail

}  // namespace platform
