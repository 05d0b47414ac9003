#pragma once
// The ways a running service's records can be spoiled under it (emptied,
// garbled, or left saying what is no longer so), for the tests that show a
// live service is still told from its process.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/service_status.h"
#include "tests/support/wait.h"

namespace mvxtest {

struct SpoiltRecord {
  const char* what;
  bool status_record;  // the .status record, else the .pid record
  const char* text;    // what it holds afterwards; nullptr: it is deleted
};

inline const std::vector<SpoiltRecord>& SpoiltRecords() {
  static const std::vector<SpoiltRecord> all = {
      {"an emptied status record", true, ""},
      {"a garbled status record", true, "state=4 type=16 accep"},
      {"a status record of another state", true,
       "state=2 type=16 accepted=0 exit=0 specific=0 checkpoint=1 waithint=500 pid=1\n"},
      {"an emptied pid record", false, ""},
      {"a garbled pid record", false, "12 and then some\n"},
      {"a deleted pid record", false, nullptr},
  };
  return all;
}

// Waits until the service's status record holds a report of the state (a
// querier learns a report from the service's lock before the record is
// written).
inline bool WaitForWrittenState(const std::string& service, platform::ServiceState state) {
  return WaitUntil(
      [&] {
        platform::ServiceStatus s;
        return platform::ReadServiceStatusFile(service, &s) && s.state == state;
      },
      std::chrono::seconds(20));
}

// Overwrites (or deletes) the record of the running service under the current root,
// once its running report is written (which would overwrite it again).
inline bool Spoil(const std::string& service, const SpoiltRecord& spoil) {
  if (!WaitForWrittenState(service, platform::ServiceState::kRunning)) return false;
  if (spoil.text == nullptr) return std::filesystem::remove(platform::ServicePidPath(service));
  std::ofstream(spoil.status_record ? platform::ServiceStatusPath(service) : platform::ServicePidPath(service),
                std::ios::trunc)
      << spoil.text;
  return true;
}

}  // namespace mvxtest
