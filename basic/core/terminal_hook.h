#pragma once
// The terminal's keyword table and command executor, as the runtime core
// reaches them: the statements module, which lies above the core, installs
// them. Without it every line is refused.
#include <string>

namespace zeb {

struct TerminalProvider {
  // Builds the keyword table (host, ZEB_Initialize); the table's handle.
  void* (*build)();
  void (*destroy)(void* table);
  // Runs one line: false when the line is refused, else *out holds the reply.
  bool (*execute)(void* table, std::string& line, std::string* out);
};

void InstallTerminalProvider(const TerminalProvider* provider);

// The process's keyword table (host only).
void BuildTerminalKeywordMap();
void DeleteTerminalKeywordMap();
bool HasTerminalKeywordMap();

// False when the line is refused.
bool ExecuteTerminalCommand(std::string line, std::string* out);

}  // namespace zeb
