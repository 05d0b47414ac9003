#pragma once
// The terminal's keyword table and command executor, as the runtime core
// reaches them: the terminal module, which lies above the core, installs
// them. Without it every line is refused.
#include <string>

namespace zeb {

struct TerminalProvider {
  // Builds the keyword table (host, ZEB_Initialize); the table's handle.
  void* (*build)();
  void (*destroy)(void* table);
  // Runs one line: false when the line is refused, else *out holds the reply.
  bool (*execute)(const void* table, const std::string& line, std::string* out);
};

void InstallTerminalProvider(const TerminalProvider* provider);

// The process's keyword table (host only): created by ZEB_Initialize,
// deleted by ZEB_Reset and ZEB_Basic_ExitProcess.
void CreateTerminalKeywordMap();
void DeleteTerminalKeywordMap();
bool HasTerminalKeywordMap();

// Runs one line on the process's table: false when the line is refused
// (also where there is no table or no executor).
bool RunTerminalLine(const std::string& line, std::string* out);

}  // namespace zeb
