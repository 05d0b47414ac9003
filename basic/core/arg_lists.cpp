/*
 * Turns C variadic arguments into vectors, validates them and stores them as the process's base
 * lists. The steps are separate: the setters do not check entries, so a caller runs CheckAxisList
 * or CheckCylList first when the numbers must be real devices.
 */
#include "basic/core/arg_lists.h"

#include <set>

#include "basic/core/device_list.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"

namespace zeb {

namespace {

// A count of 0 gives an empty list, dropping even the first value. Otherwise next runs exactly
// count - 1 times, so the caller must really have passed that many arguments.
template <typename T, typename F>
std::vector<T> MakeList(T first, std::uint32_t count, F&& next) {
  std::vector<T> list;
  if (count == 0) return list;
  list.reserve(count);
  list.push_back(first);
  for (std::uint32_t i = 1; i < count; ++i) list.push_back(next());
  return list;
}

template <typename Lookup>
bool CheckList(const std::vector<std::int16_t>& list, Lookup&& known) {
  for (std::int16_t v : list) {
    // Negatives are ruled out before the cast, which would otherwise turn -1 into device number
    // 65535.
    if (v < 0 || !known(static_cast<std::uint16_t>(v))) return false;
  }
  return IsListDistinct(list);
}

}  // namespace

std::vector<std::int16_t> MakeShortList(std::int16_t first, va_list args, std::uint32_t count) {
  va_list ap;
  // Reading from a copy leaves the caller's va_list where it was, so it can be read again.
  va_copy(ap, args);
  auto list = MakeList<std::int16_t>(first, count, [&] { return static_cast<std::int16_t>(va_arg(ap, int)); });
  va_end(ap);
  return list;
}

std::vector<std::int32_t> MakeIntList(std::int32_t first, va_list args, std::uint32_t count) {
  va_list ap;
  va_copy(ap, args);
  auto list = MakeList<std::int32_t>(first, count, [&] { return static_cast<std::int32_t>(va_arg(ap, int)); });
  va_end(ap);
  return list;
}

std::vector<double> MakeDoubleList(double first, va_list args, std::uint32_t count) {
  va_list ap;
  va_copy(ap, args);
  // The arguments must really be doubles; an integer passed in their place is undefined behaviour.
  auto list = MakeList<double>(first, count, [&] { return va_arg(ap, double); });
  va_end(ap);
  return list;
}

bool IsListDistinct(const std::vector<std::int16_t>& list) {
  std::set<std::int16_t> seen;
  for (std::int16_t v : list) {
    if (!seen.insert(v).second) return false;
  }
  return true;
}

bool CheckAxisList(const std::vector<std::int16_t>& list) {
  return CheckList(list, [](std::uint16_t a) { return GetAxisDevice(a) != nullptr; });
}

bool CheckCylList(const std::vector<std::int16_t>& list) {
  return CheckList(list, [](std::uint16_t c) { return GetCylDevice(c) != nullptr; });
}

std::uint32_t SetBaseAxisList(const std::vector<std::int16_t>& list) {
  BaseAxisList& b = Statements().base_axes;
  // Entries beyond the capacity are dropped without a report; the returned count is the sign of
  // it. Slots past the new count keep their old values, so readers must go by count.
  const std::size_t n = list.size() < kBaseAxisCapacity ? list.size() : kBaseAxisCapacity;
  for (std::size_t i = 0; i < n; ++i) b.axes[i] = list[i];
  b.count = static_cast<std::uint16_t>(n);
  return static_cast<std::uint32_t>(n);
}

std::uint32_t SetCylBaseList(const std::vector<std::int16_t>& list) {
  CylBaseList& b = Statements().cyl_base;
  const std::size_t n = list.size() < kCylBaseCapacity ? list.size() : kCylBaseCapacity;
  for (std::size_t i = 0; i < n; ++i) b.cylinders[i] = list[i];
  b.count = static_cast<std::uint16_t>(n);
  return static_cast<std::uint32_t>(n);
}

bool CheckParamRange(const std::vector<std::int32_t>& list) {
  for (std::int32_t v : list) {
    // The cast makes negative values fail too: -1 is compared as 4294967295.
    if (static_cast<std::uint32_t>(v) > 85899000u) {
      ReportError(MVX_ERR_INVALID_INPUT_PARAM, "the value of Parameter is out of Range");
      return false;
    }
  }
  return true;
}

}  // namespace zeb
