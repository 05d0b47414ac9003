#pragma once
// The service's reports to the event log, under its service name as the
// source and event id 5000.
#include <cstdint>
#include <string>

namespace simcard::service {

enum class ServiceEventType { kError, kInformation };

inline constexpr std::uint32_t kServiceEventId = 5000;
// The message is built in a buffer of this size and cut to fit.
inline constexpr std::size_t kEventMessageSize = 80;

// The process-wide service name: the event source, and the name the service
// runs under. Empty until the service name is built.
void SetCurrentServiceName(const std::string& name);
std::string CurrentServiceName();

// Error events read "<text> failed with <last system error code>",
// information events the text alone. Two strings are reported: the service
// name and the message.
void ReportServiceEvent(ServiceEventType type, const std::string& text);

}  // namespace simcard::service
