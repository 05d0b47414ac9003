/*
 * Holds the process's one keyword table as an opaque handle, which the installed provider builds,
 * runs lines on and destroys.
 */
#include "basic/core/terminal_hook.h"

#include <atomic>

namespace zeb {

namespace {

std::atomic<const TerminalProvider*> g_provider{nullptr};
// Set by every create, even where no provider was installed or build gave null, so running a line
// tests g_map as well.
bool g_has_map = false;
void* g_map = nullptr;

}  // namespace

void InstallTerminalProvider(const TerminalProvider* provider) { g_provider = provider; }

void CreateTerminalKeywordMap() {
  DeleteTerminalKeywordMap();
  const TerminalProvider* p = g_provider.load();
  g_map = p ? p->build() : nullptr;
  g_has_map = true;
}

void DeleteTerminalKeywordMap() {
  if (!g_has_map) return;
  const TerminalProvider* p = g_provider.load();
  if (p && g_map) p->destroy(g_map);
  g_map = nullptr;
  g_has_map = false;
}

bool HasTerminalKeywordMap() { return g_has_map; }

bool RunTerminalLine(const std::string& line, std::string* out) {
  const TerminalProvider* p = g_provider.load();
  if (!p || !g_has_map || g_map == nullptr) return false;
  return p->execute(g_map, line, out);
}

}  // namespace zeb
