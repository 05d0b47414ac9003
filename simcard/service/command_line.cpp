/*
 * Works out what the service program was started to do and reads the values that go with it.
 * SelectRole looks at the first argument alone; for an installation ParseInstallOptions scans the
 * rest, and InstallDeviceNumber packs the result into a device number, a form ParseDeviceNumber
 * reads back from text. The parsers raise no errors: unusable text turns into a number the caller
 * has to judge.
 */
#include "simcard/service/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "simcard/service/service_names.h"

namespace simcard::service {

std::string NormalizeOption(const std::string& arg) {
  std::string out = arg;
  if (!out.empty() && out[0] == '/') out[0] = '-';
  return out;
}

Role SelectRole(const std::vector<std::string>& args) {
  if (args.empty()) return Role::kUsage;
  std::string first = NormalizeOption(args[0]);
  const char* f = first.c_str();
  if (EqualsNoCase(f, "-Install")) return Role::kInstall;
  if (EqualsNoCase(f, "-Uninstall")) return Role::kUninstall;
  if (EqualsNoCase(f, "-start") || EqualsNoCase(f, "-stop")) return Role::kNothing;
  if (EqualsNoCase(f, "-Help")) return Role::kHelp;
  // Reached after the known options have been ruled out. An empty first argument is no option and
  // falls through to the service role.
  if (!first.empty() && first[0] == '-') return Role::kBadOption;
  return Role::kServiceRun;
}

namespace {

// Decimal as atoi reads it: leading digits with an optional sign; a value
// that does not fit reads as the limit, which the installer refuses.
std::uint32_t ParseBoardId(const std::string& text) {
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would spoil a good value.
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < 0 || v > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

InstallOptions ParseInstallOptions(const std::vector<std::string>& args) {
  InstallOptions o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string opt = NormalizeOption(args[i]);
    // An option in last place has no value to take, so the scan ends.
    if (i + 1 >= args.size()) break;
    if (EqualsNoCase(opt.c_str(), "-N")) {
      // The increment consumes the value, so it is not read as an option too: in "-N -B 7" the
      // model name is "-B".
      o.model_type = BoardTypeFromName(args[++i].c_str());
    } else if (EqualsNoCase(opt.c_str(), "-B")) {
      o.board_id = ParseBoardId(args[++i]);
    }
  }
  return o;
}

std::uint32_t InstallDeviceNumber(const InstallOptions& o) {
  // Model type 0xAA and board 7 give 0xAA007000.
  return ((o.model_type << 12) | o.board_id) << 12;
}

std::uint32_t ParseDeviceNumber(const std::string& text) {
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 16);
  if (errno == ERANGE || v > 0xFFFFFFFFull) return 0;
  return static_cast<std::uint32_t>(v);
}

void PrintUsage(std::FILE* out) {
  static const char* const kLines[] = {
      "\tIntall service\n",
      "\t\tformat:-Install -n VRN-9661 -B 7\n",
      "\t\t-n indicate the device type\n",
      "\t\tdevice type is one of the following\n",
      "\t\t\tVRN-9641\n",
      "\t\t\tVRN-9641R\n",
      "\t\t\tVRN-9641T\n",
      "\t\t\tVRN-9641D\n",
      "\t\t\tVRN-9661\n",
      "\t\t\tVRN-9681\n",
      "\t\t\tVRN-9681R\n",
      "\t\t-b indicate boardid\n",
      "\t\texample:\n",
      "\t\t-Install -n VRN-9661 -B 7\n",
      "\tUnintall service\n",
      "\t\tformat: -Uninstall n\n",
      "\t\tn is the device number\n",
      "\t\texample:\n",
      "\t\t-Uninstall 0xAA007000\n",
  };
  for (const char* line : kLines) std::fputs(line, out);
  std::fflush(out);
}

}  // namespace simcard::service
