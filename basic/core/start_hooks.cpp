/*
 * Keeps a mutex-guarded list of start hooks and runs a copy of it in the order of adding, repeats
 * included.
 */
#include "basic/core/start_hooks.h"

#include <mutex>
#include <vector>

namespace zeb {

namespace {

struct Hooks {
  std::mutex lock;
  std::vector<void (*)()> all;
};

Hooks& TheHooks() {
  static Hooks* h = new Hooks;  // modules add theirs during static initialisation
  return *h;
}

}  // namespace

void AddRuntimeStartHook(void (*hook)()) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> g(h.lock);
  h.all.push_back(hook);
}

void RunRuntimeStartHooks() {
  std::vector<void (*)()> hooks;
  {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    // Copied so that no hook runs under the lock: a hook may add another without deadlock.
    hooks = h.all;
  }
  for (void (*hook)() : hooks) hook();
}

}  // namespace zeb
