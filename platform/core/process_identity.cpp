#include "platform/core/process_identity.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {

// The fields of /proc/<pid>/stat after the program name (which may hold
// blanks and parentheses); false when the process is gone.
bool StatFields(pid_t pid, std::string* fields) {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(static_cast<long>(pid)) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= text.size()) return false;
  *fields = text.substr(close_paren + 2);
  return true;
}

unsigned long long StartTimeOf(const std::string& fields) {
  std::istringstream in(fields);
  std::string field;
  // The fields start with the state (field 3); the start time is field 22.
  for (int i = 3; i < 22 && (in >> field); ++i) {
  }
  unsigned long long start = 0;
  in >> start;
  return start;
}

bool Ended(const std::string& fields) { return fields.empty() || fields[0] == 'Z' || fields[0] == 'X'; }

}  // namespace

unsigned long long ProcessStartTime(pid_t pid) {
  std::string fields;
  return StatFields(pid, &fields) ? StartTimeOf(fields) : 0;
}

bool IsProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie still answers kill(); its state letter in /proc says it ended.
  std::string fields;
  return StatFields(pid, &fields) && !Ended(fields);
}

bool IsSameProcessAlive(pid_t pid, unsigned long long start_time) {
  std::string fields;
  if (!StatFields(pid, &fields) || Ended(fields)) return false;
  return start_time == 0 || StartTimeOf(fields) == start_time;
}

}  // namespace platform
