#pragma once
// Notices to the task host that the runtime core sends: the last-error
// notice of the refresh. The queue's messages belong to the communication
// module, which lies above the core and installs its sender here; without
// it no notice is sent.
#include <string>

namespace zeb {

// Sends "LastError|" code "|" text; true when the message was sent.
using LastErrorPoster = bool (*)(const std::string& code, const std::string& text);

void InstallLastErrorPoster(LastErrorPoster poster);

// False when no sender is installed or the message was not sent.
bool PostLastErrorNotice(const std::string& code, const std::string& text);

}  // namespace zeb
