/*
 * Appends events as escaped, tab-separated lines to one log file under the root and reads them
 * back. ReportEvent builds the line in memory first, and ReadEventLog splits a line at its tabs
 * before it undoes the escapes in the fields. Both sides share the words of EventTypeName, so
 * changing a word makes the reader skip lines written with the old one.
 */
#include "platform/registry/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/core/root.h"

namespace platform {

namespace {

void AppendEscaped(std::string* line, std::string_view field) {
  for (char c : field) {
    switch (c) {
      case '\\': *line += "\\\\"; break;
      case '\t': *line += "\\t"; break;
      case '\n': *line += "\\n"; break;
      case '\r': *line += "\\r"; break;
      default: *line += c;
    }
  }
}

// Works from left to right, so that an escaped backslash is used up before the letter behind it:
// two backslashes and a t give one backslash and a t, not a tab. A lone backslash at the end is
// kept.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      char n = field[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  return out;
}

std::string NowUtc() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so that the two parts fit together.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

bool ParseType(std::string_view s, EventType* t) {
  for (EventType c : {EventType::kError, EventType::kWarning, EventType::kInformation}) {
    if (s == EventTypeName(c)) {
      *t = c;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* EventTypeName(EventType t) {
  switch (t) {
    case EventType::kError: return "error";
    case EventType::kWarning: return "warning";
    case EventType::kInformation: return "information";
  }
  return "unknown";
}

std::string EventLogFile() { return (Root() / "log" / "events.log").string(); }

bool ReportEvent(std::string_view source, EventType type, std::uint32_t event_id,
                 const std::vector<std::string>& strings) {
  // An exception from the work below, such as a failed allocation, becomes false and does not
  // reach the caller.
  try {
    RootSubdir("log");
    std::string line = NowUtc();
    line += '\t';
    AppendEscaped(&line, source);
    line += '\t';
    line += EventTypeName(type);
    line += '\t';
    line += std::to_string(event_id);
    for (const auto& s : strings) {
      line += '\t';
      AppendEscaped(&line, s);
    }
    line += '\n';
    int fd = open(EventLogFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) return false;
    ssize_t n;
    do {
      // A write that fails with EINTR has written nothing, so repeating it cannot log the event
      // twice.
      n = write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    close(fd);
    // A short write is a failure and is not continued: the rest could land behind another
    // process's line.
    return n == static_cast<ssize_t>(line.size());
  } catch (...) {
    return false;
  }
}

std::vector<EventRecord> ReadEventLog() {
  std::vector<EventRecord> out;
  std::ifstream in(EventLogFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    while (true) {
      std::size_t tab = rest.find('\t');
      // At the last field tab is npos, and substr then takes all that is left.
      fields.push_back(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    // Time, source, type and id are required; an event without strings has just these four.
    if (fields.size() < 4) continue;
    EventRecord r;
    r.time = std::string(fields[0]);
    r.source = Unescape(fields[1]);
    if (!ParseType(fields[2], &r.type)) continue;
    try {
      r.event_id = static_cast<std::uint32_t>(std::stoul(std::string(fields[3])));
    } catch (...) {
      continue;
    }
    for (std::size_t i = 4; i < fields.size(); ++i) r.strings.push_back(Unescape(fields[i]));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace platform
