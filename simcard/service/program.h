#pragma once
// The card service program: installer, uninstaller, or the service process
// of one card, by its first argument. Returns the program's exit code.
namespace simcard::service {

int RunServiceProgram(int argc, char** argv);

}  // namespace simcard::service
