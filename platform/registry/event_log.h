#pragma once
// The event log: one line per event appended to log/events.log under the
// platform root, written with a single write on an O_APPEND descriptor so
// that lines of several processes never interleave. Fields are
// tab-separated: time (UTC), source, type, event id, then the strings. Tabs,
// line breaks and backslashes inside a field are written as \t, \n, \r and
// \\, so that one event always stays one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EventType : std::uint16_t {
  kError = 1,
  kWarning = 2,
  kInformation = 4,
};

const char* EventTypeName(EventType t);

// Appends one event; false when the log cannot be written.
bool ReportEvent(std::string_view source, EventType type, std::uint32_t event_id,
                 const std::vector<std::string>& strings);

struct EventRecord {
  std::string time;
  std::string source;
  EventType type = EventType::kInformation;
  std::uint32_t event_id = 0;
  std::vector<std::string> strings;
};

// Every event of the log under the current root, oldest first (lines that do
// not parse are skipped).
std::vector<EventRecord> ReadEventLog();

std::string EventLogFile();

}  // namespace platform
