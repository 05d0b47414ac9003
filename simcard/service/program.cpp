#include "simcard/service/program.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/services/process.h"
#include "platform/services/service_dispatcher.h"
#include "simcard/service/command_line.h"
#include "simcard/service/event_report.h"
#include "simcard/service/installer.h"
#include "simcard/service/service_names.h"
#include "simcard/service/service_run.h"

namespace simcard::service {

namespace {

// The longest program path the service record takes.
constexpr std::size_t kMaxProgramPath = 260;

int Install(const std::vector<std::string>& args) {
  if (args.size() < 2) return SVC_EXIT_USAGE;
  InstallOptions options = ParseInstallOptions(args);
  // A board id this large would change the model-type bits of the number
  // and install a card of another model than the one named.
  if (options.board_id >= kBoardIdLimit) return SVC_EXIT_USAGE;
  std::uint32_t device_number = InstallDeviceNumber(options);

  char service_name[kNameBufferSize];
  char device_name[kNameBufferSize];
  if (!BuildServiceName(device_number, service_name, sizeof service_name) ||
      !BuildDeviceName(device_number, device_name, sizeof device_name)) {
    return SVC_EXIT_BAD_DEVICE;
  }
  SetCurrentServiceName(service_name);
  char display_name[200];
  std::snprintf(display_name, sizeof display_name, "%s%s", "Korvane Simtrak:", device_name);

  std::string program = platform::OwnProgramPath().string();
  if (program.empty() || program.size() >= kMaxProgramPath) {
    int err = program.empty() ? (errno != 0 ? errno : ENOENT) : ENAMETOOLONG;
    std::fprintf(stderr, "Cannot install service (%d)\n", err);
    return SVC_EXIT_INSTALL_FAILED;
  }
  char number_arg[16];
  std::snprintf(number_arg, sizeof number_arg, "0x%08x", device_number);
  // The program and its argument stay two list entries: a blank in the
  // program's path can never make the manager run another program.
  std::vector<std::string> command = {program, number_arg};

  if (IsServiceInstalled(service_name)) return SVC_EXIT_ALREADY_INSTALLED;
  if (!WriteDeviceConfigToRegistry(device_number, device_name, service_name)) {
    // A partial entry would list a card that cannot be opened.
    DeleteDeviceConfigFromRegistry(device_number);
    return SVC_EXIT_REGISTRY;
  }
  if (!InstallService(service_name, display_name, command)) {
    ReportServiceEvent(ServiceEventType::kError, "Korvane Simtrak install failed");
    DeleteDeviceConfigFromRegistry(device_number);
    return SVC_EXIT_INSTALL_FAILED;
  }
  ReportServiceEvent(ServiceEventType::kInformation, "Korvane Simtrak install successfull");
  // The result, on standard output where a script that runs the installer
  // reads it; no line end.
  std::fputs("success", stdout);
  std::fflush(stdout);
  return SVC_EXIT_OK;
}

int Uninstall(const std::vector<std::string>& args) {
  if (args.size() < 2) return SVC_EXIT_USAGE;
  std::uint32_t device_number = ParseDeviceNumber(args[1]);
  // The entry goes before the service, whatever becomes of it; a delete
  // that fails is told below, not taken for a success.
  const int key_error = DeleteDeviceConfigFromRegistry(device_number);
  char service_name[kNameBufferSize];
  if (!BuildServiceName(device_number, service_name, sizeof service_name)) return SVC_EXIT_BAD_DEVICE;
  SetCurrentServiceName(service_name);
  if (key_error != 0) std::fprintf(stderr, "RegDeleteKey ERROR:%d\n", key_error);
  const bool service_gone = StopAndDeleteService(service_name);
  if (!service_gone || key_error != 0) {
    errno = key_error != 0 ? key_error : errno;
    ReportServiceEvent(ServiceEventType::kError, "Korvane Simtrak uninstall failed");
    return SVC_EXIT_UNINSTALL_FAILED;
  }
  ReportServiceEvent(ServiceEventType::kInformation, "Korvane Simtrak uninstall successfull");
  return SVC_EXIT_OK;
}

int RunAsService(const std::vector<std::string>& args) {
  std::uint32_t device_number = ParseDeviceNumber(args[0]);
  SetServedDeviceNumber(device_number);
  if (!DeviceConfigExists(device_number)) {
    ReportServiceEvent(ServiceEventType::kError, "ReadDeviceConfigFromRegistry is failed");
    // Not a success: the card is not installed.
    return SVC_EXIT_REGISTRY;
  }
  char service_name[kNameBufferSize];
  if (!BuildServiceName(device_number, service_name, sizeof service_name)) return SVC_EXIT_BAD_DEVICE;
  SetCurrentServiceName(service_name);
  char text[sizeof "service name is ()" + kNameBufferSize];
  std::snprintf(text, sizeof text, "service name is (%s)", service_name);
  ReportServiceEvent(ServiceEventType::kInformation, text);
  // The dispatcher returns once the service routine has ended.
  if (platform::RunServiceDispatcher(service_name, ServiceMain) != 0) {
    ReportServiceEvent(ServiceEventType::kError, "StartServiceCtrlDispatcher is failed");
    return SVC_EXIT_DISPATCHER_FAILED;
  }
  return ServiceExitCode();
}

}  // namespace

int RunServiceProgram(int argc, char** argv) {
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    switch (SelectRole(args)) {
      case Role::kUsage:
        PrintUsage(stdout);
        return SVC_EXIT_USAGE;
      case Role::kHelp:
        PrintUsage(stdout);
        return SVC_EXIT_OK;
      case Role::kNothing:
        return SVC_EXIT_OK;
      case Role::kBadOption:
        return SVC_EXIT_USAGE;
      case Role::kInstall:
        return Install(args);
      case Role::kUninstall:
        return Uninstall(args);
      case Role::kServiceRun:
        return RunAsService(args);
    }
  } catch (...) {
  }
  return SVC_EXIT_INSTALL_FAILED;
}

}  // namespace simcard::service
