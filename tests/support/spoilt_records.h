#pragma once
// The ways a running service's records can be spoiled under it (emptied,
// garbled, or left saying what is no longer so), for the tests that show a
// live service is still told from its process.
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/service_status.h"

namespace mvxtest {

struct SpoiltRecord {
  const char* what;
  bool status_record;  // the .status record, else the .pid record
  const char* text;    // what it holds afterwards
};

inline const std::vector<SpoiltRecord>& SpoiltRecords() {
  static const std::vector<SpoiltRecord> all = {
      {"an emptied status record", true, ""},
      {"a garbled status record", true, "state=4 type=16 accep"},
      {"a status record of another state", true,
       "state=2 type=16 accepted=0 exit=0 specific=0 checkpoint=1 waithint=500 pid=1\n"},
      {"an emptied pid record", false, ""},
      {"a garbled pid record", false, "12 and then some\n"},
  };
  return all;
}

// Overwrites the record of the service under the current root.
inline void Spoil(const std::string& service, const SpoiltRecord& spoil) {
  std::ofstream(spoil.status_record ? platform::ServiceStatusPath(service) : platform::ServicePidPath(service),
                std::ios::trunc)
      << spoil.text;
}

}  // namespace mvxtest
