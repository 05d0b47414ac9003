#pragma once
// Status of a service as the service itself reports it, and the files under
// <root>/services/ that carry it between the service and whoever queries it:
//   <name>.status   the latest report, replaced atomically on every report
//   <name>.history  one line per report, appended (the sequence of reports)
//   <name>.pid      the service process id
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

int WriteServicePidFile(const std::string& name, pid_t pid);
// 0 when none, or when the pid now names another process.
pid_t ReadServicePidFile(const std::string& name);
void RemoveServicePidFile(const std::string& name);


// The status as a querier sees it: the last report while the service
// process lives, stopped (check point and wait hint 0) once it is gone.
ServiceStatus CurrentServiceStatus(const std::string& name);

}  // namespace platform
