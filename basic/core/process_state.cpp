/*
 * Keeps the process's one statement block in static storage; clearing it leaves no current group
 * and group speeds of 0.
 */
#include "basic/core/process_state.h"

#include <cstring>
#include <type_traits>

namespace zeb {

static_assert(std::is_trivially_copyable_v<StatementState>, "cleared as one block");

namespace {
StatementState g_statements{};
}  // namespace

StatementState& Statements() { return g_statements; }

void ClearStatements() { std::memset(&g_statements, 0, sizeof g_statements); }

}  // namespace zeb
