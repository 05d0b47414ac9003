#pragma once
// The terminal's command executor: one line typed at the host becomes one
// statement call, one register access or one query reply.
#include <string>

#include "basic/terminal/terminal_keywords.h"

namespace zeb {

// Runs one line on the table. True: the line was understood and its call,
// access or reply was made (a statement that failed has recorded it; a
// query's reply replaces *reply). False: the line was refused, nothing was
// called and *reply is untouched. Never throws: an exception of a
// statement or of the line's handling refuses the line.
bool ExecuteTerminalCommand(const TerminalKeywordMap& map, const std::string& line, std::string* reply);

// Installs the table and the executor in the runtime core. The runtime
// library does this when it is loaded; a program that links the modules
// itself calls it.
void InstallTerminal();

}  // namespace zeb
