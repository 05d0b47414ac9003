#pragma once
// The manager side of the service manager stand-in: service records in the
// registry (HKLM\SYSTEM\CurrentControlSet\Services\<name>), starting a
// service's program detached, controls, and status queries.
//
// Each call answers 0 or an error code (errno values, or the kError* codes
// below), which callers may print as Windows programs print their system
// error codes.
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/service_status.h"

namespace platform {

inline constexpr int kErrorServiceDoesNotExist = ENOENT;
inline constexpr int kErrorServiceExists = EEXIST;
inline constexpr int kErrorServiceAlreadyRunning = EALREADY;
inline constexpr int kErrorServiceNotActive = ESRCH;
inline constexpr int kErrorControlNotAccepted = EPERM;
inline constexpr int kErrorManagerUnavailable = EIO;
inline constexpr int kErrorServiceRequestTimeout = ETIMEDOUT;

// How long a start waits for the launched program to take its service
// record in its dispatcher.
inline constexpr int kServiceStartWaitMs = 30000;

// The registry key that holds the service records.
inline constexpr const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
  std::string name;
  std::string display_name;
  // The program and its arguments, kept as a list: never re-split by a
  // shell, so a path with blanks is one argument.
  std::vector<std::string> command;
  std::uint32_t service_type = kServiceOwnProcess;
  std::uint32_t start_type = kStartAuto;
  std::uint32_t error_control = kErrorControlNormal;
};

// Whether the manager's store (the registry) can be reached.
int OpenServiceManager();

// 0 when the record exists, kErrorServiceDoesNotExist when not.
int FindService(const std::string& name);
int CreateService(const ServiceConfig& config);
int ReadServiceConfig(const std::string& name, ServiceConfig* config);
// Deletes the record; a running service goes on running.
int DeleteService(const std::string& name);

// Starts the service's program detached (new session, standard input from
// /dev/null, standard output and error appended to <root>/log/<name>.out)
// with MVX_SERVICE_NAME=<name> in its environment, and answers once the
// program holds the service's record (or has ended). The pid is the
// program's process id (the caller's child; whoever wants its exit status
// reaps it). kErrorServiceAlreadyRunning while a process serves it, also
// one whose records are emptied or garbled; kErrorServiceRequestTimeout,
// with the program ended, when it does not take its record within
// kServiceStartWaitMs.
int StartService(const std::string& name, pid_t* pid = nullptr);

// Sends a control (stop SIGTERM, shutdown SIGPWR, interrogate SIGUSR1) and
// answers at once with the status as it was, without waiting for the
// service to act. kErrorServiceNotActive when no process serves it;
// kErrorControlNotAccepted when its last report (as its process holds it,
// whatever the files say) does not accept the control.
int ControlService(const std::string& name, ServiceControl control, ServiceStatus* status = nullptr);

int QueryServiceStatus(const std::string& name, ServiceStatus* status);

// Polls the status until it reads `state` or timeout_ms pass.
bool WaitForServiceState(const std::string& name, ServiceState state, int timeout_ms);

}  // namespace platform
