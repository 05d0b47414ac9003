/*
 * Holds the process-wide service name behind a mutex and writes log events with it as the source.
 * The name must be set before the first report, or the source is empty.
 */
#include "simcard/service/event_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/registry/event_log.h"
#include "simcard/service/service_names.h"

namespace simcard::service {

namespace {

std::mutex g_name_mutex;
char g_service_name[kNameBufferSize] = {};

}  // namespace

void SetCurrentServiceName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_name_mutex);
  std::snprintf(g_service_name, sizeof g_service_name, "%s", name.c_str());
}

std::string CurrentServiceName() {
  std::lock_guard<std::mutex> lock(g_name_mutex);
  // The returned string is built before the lock is released, so the caller holds its own copy.
  return g_service_name;
}

void ReportServiceEvent(ServiceEventType type, const std::string& text) {
  // Taken first and put back at the end, since the calls between may change errno.
  int last_error = errno;
  char message[kEventMessageSize];
  platform::EventType log_type = platform::EventType::kInformation;
  if (type == ServiceEventType::kError) {
    std::snprintf(message, sizeof message, "%s failed with %d", text.c_str(), last_error);
    log_type = platform::EventType::kError;
  } else {
    std::snprintf(message, sizeof message, "%s", text.c_str());
  }
  std::string source = CurrentServiceName();
  platform::ReportEvent(source, log_type, kServiceEventId, {source, message});
  errno = last_error;
}

}  // namespace simcard::service
