/*
 * Sends texts to the task host over a Boost message queue and hooks the last-error message into
 * the runtime core as the library loads. PostLastError goes through PostBasicCommand, which opens
 * the queue anew for every text and turns exceptions into false.
 */
#include "basic/comm/task_messages.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>

#include "basic/core/global_mem.h"
#include "basic/core/host_notice.h"
#include "platform/core/object_names.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace bip = boost::interprocess;

namespace {

constexpr int kSliceMs = 100;

}  // namespace

bool PostBasicCommand(const std::string& text) {
  try {
    bip::message_queue queue(bip::open_only, platform::MachineWideName(ZEB_GLOBAL_COMMAND_NAME).c_str());
    if (text.size() > queue.get_max_msg_size()) return false;
    for (;;) {
      // The deadline is an absolute UTC time, as Boost expects, so each round needs a new one; a
      // past deadline would make the loop spin.
      const auto until =
          boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(kSliceMs);
      if (queue.timed_send(text.data(), text.size(), 0, until)) return true;
      if (!HostAlive()) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool PostLastError(const std::string& code, const std::string& text) {
  return PostBasicCommand("LastError|" + code + "|" + text);
}

void InstallTaskMessages() { InstallLastErrorPoster(&PostLastError); }

namespace {
// The library's module whole is linked into KrvZebBasic: its notices are
// sent from the start.
const bool kInstalled = (InstallTaskMessages(), true);
}  // namespace

}  // namespace zeb
