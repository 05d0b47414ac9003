// The process's base axis list: ZBAS_BASEAX builds it, ZBAS_GetAXIS forms
// an axis argument.
#include <cstdarg>
#include <vector>

#include "basic/core/arg_lists.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {
constexpr std::int32_t kListEnd = 0x7FFF;
}  // namespace

void BaseAx(std::span<const std::int16_t> axes) {
  BaseAxisList& list = Statements().base_axes;
  list = BaseAxisList{};
  const std::vector<std::int16_t> candidate(axes.begin(), axes.end());
  if (!CheckAxisList(candidate)) {
    ReportError(ZEB_ERR_AXIS_INDEX, "Axis ID is wrong in base");
    return;
  }
  SetBaseAxisList(candidate);
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT void ZBAS_BASEAX(int32_t first, ...) {
  va_list ap;
  va_start(ap, first);
  zeb::Guarded([&] {
    // The numbers up to the terminator, read no further than one beyond
    // what the list holds: so many distinct configured axes cannot exist,
    // so an overlong list is refused by the check.
    std::vector<std::int16_t> axes;
    std::int32_t v = first;
    while ((v & 0xFFFF) != zeb::kListEnd && axes.size() <= static_cast<std::size_t>(zeb::kBaseAxisCapacity)) {
      axes.push_back(static_cast<std::int16_t>(v & 0xFFFF));
      v = va_arg(ap, int);
    }
    zeb::BaseAx(axes);
  });
  va_end(ap);
}

ZEB_EXPORT uint16_t ZBAS_GetAXIS(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

}  // extern "C"
