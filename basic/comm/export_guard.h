#pragma once
// Exceptions never leave an exported statement: a statement that throws
// (a failed allocation, an unexpected library error) answers the fallback.
namespace zeb {

template <typename F, typename R>
R GuardExport(F&& f, R fallback) {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

template <typename F>
void GuardExport(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace zeb
