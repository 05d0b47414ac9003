#pragma once
// The service side of the service manager: the dispatcher that a service
// program hands its main routine to, the control handler, and the status
// reports.
//
// The manager starts a service program with MVX_SERVICE_NAME set to the
// service's name; that is how the dispatcher knows it was started as a
// service. Controls arrive as signals (stop SIGTERM, shutdown SIGPWR,
// interrogate SIGUSR1) and are handed to the control handler on the
// dispatcher's own thread, never inside a signal handler.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/services/service_status.h"

namespace platform {

// Returned by RunServiceDispatcher when the program was not started by the
// service manager (or under another service's name).
inline constexpr int kErrorNotStartedAsService = ENOTCONN;
// Returned by RunServiceDispatcher when another live process serves the
// service already (holds its record).
inline constexpr int kErrorServiceAlreadyServed = EALREADY;

// The environment variable the manager sets for the started program.
inline constexpr const char kServiceNameVariable[] = "MVX_SERVICE_NAME";

// When set to a process id, the started service stops as if the manager had
// sent it a stop once that process has ended (or at once when it is gone
// already). Tests set it to their own id, so that a test process that a
// failure ends leaves no service behind.
inline constexpr const char kStopWithProcessVariable[] = "MVX_STOP_WITH_PID";

// Runs service_main on its own thread and delivers controls to the handler
// that service_main registers, on the calling thread. The process holds the
// service's record from here until it reports stopped or service_main
// returns. Returns 0 once the service has reported stopped and service_main
// has returned; returns kErrorNotStartedAsService at once when the manager
// did not start the program as `name`, kErrorServiceAlreadyServed when
// another process serves it. Must be called before the program starts any thread:
// it blocks the control signals, and threads started later inherit that.
int RunServiceDispatcher(const std::string& name, const std::function<void()>& service_main);

using ServiceControlHandler = std::function<void(std::uint32_t control)>;

class ServiceStatusHandle;

// Registers the control handler of the running dispatcher. nullptr when no
// dispatcher runs for that name.
ServiceStatusHandle* RegisterServiceControlHandler(const std::string& name, ServiceControlHandler handler);

// Publishes one status report (the whole record). A report of the stopped
// state lets the dispatcher return. 0, or the errno value of a status file
// that could not be written (reported on standard error, which the manager
// sends to <root>/log/<name>.out); the report stands all the same for
// whoever queries the service.
int SetServiceStatus(ServiceStatusHandle* handle, const ServiceStatus& status);

}  // namespace platform
