/*
 * Holds one replaceable function pointer through which the core's notices go out.
 */
#include "basic/core/host_notice.h"

#include <atomic>

namespace zeb {

namespace {
std::atomic<LastErrorPoster> g_poster{nullptr};
}  // namespace

void InstallLastErrorPoster(LastErrorPoster poster) { g_poster = poster; }

bool PostLastErrorNotice(const std::string& code, const std::string& text) {
  // Loaded once, so the pointer tested is the one called.
  const LastErrorPoster poster = g_poster.load();
  return poster != nullptr && poster(code, text);
}

}  // namespace zeb
