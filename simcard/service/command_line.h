#pragma once
// Command line of the card service program: the role chosen by the first
// argument, the install options, the exit codes and the usage text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace simcard::service {

enum SvcExitCode : int {
  SVC_EXIT_OK = 0,
  SVC_EXIT_ALREADY_INSTALLED = 1,
  SVC_EXIT_USAGE = 3,
  SVC_EXIT_BAD_DEVICE = 4,
  SVC_EXIT_REGISTRY = 6,
  SVC_EXIT_INSTALL_FAILED = 8,
  SVC_EXIT_UNINSTALL_FAILED = 9,
  SVC_EXIT_DISPATCHER_FAILED = 10,
  SVC_EXIT_START_FAILED = 11,  // the service refused to start (its error events say why)
};

enum class Role {
  kUsage,      // no argument: usage, exit 3
  kInstall,    // -Install
  kUninstall,  // -Uninstall
  kNothing,    // -start, -stop: exit 0
  kHelp,       // -Help: usage, exit 0
  kBadOption,  // another option: exit 3, silent
  kServiceRun, // a device number: run as that card's service
};

// An option with a leading "/" reads as "-".
std::string NormalizeOption(const std::string& arg);

// args are the arguments after the program name.
Role SelectRole(const std::vector<std::string>& args);

struct InstallOptions {
  std::uint32_t model_type = 0;  // 0 for a name outside the model table
  std::uint32_t board_id = 0;
};

// -N and -B anywhere after the first argument, each taking the next
// argument; a later one overrides an earlier one. The board id is read in
// decimal.
InstallOptions ParseInstallOptions(const std::vector<std::string>& args);

// ((model type << 12) | board id) << 12, neither value masked.
std::uint32_t InstallDeviceNumber(const InstallOptions& options);

// A board id from this value on would spill into the model-type bits.
inline constexpr std::uint32_t kBoardIdLimit = 0x1000;

// Hexadecimal, with or without "0x"; what does not parse reads as 0.
std::uint32_t ParseDeviceNumber(const std::string& text);

void PrintUsage(std::FILE* out);

}  // namespace simcard::service
