// mvxsc: starts, stops and queries a service of the platform's service
// manager, the way `sc` does on Windows.
//
//   mvxsc start NAME        start the service's program
//   mvxsc stop NAME         send the stop control
//   mvxsc shutdown NAME     send the shutdown control
//   mvxsc interrogate NAME  ask the service to report its status again
//   mvxsc query NAME        print the service's status
//
// Controls answer at once, without waiting for the service to act. The exit
// code is 0 on success, otherwise the error code that the manager answered.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/services/service_manager.h"

namespace {

void PrintStatus(const std::string& name, const platform::ServiceStatus& s) {
  std::printf("SERVICE_NAME: %s\n", name.c_str());
  std::printf("        TYPE               : %x\n", s.service_type);
  std::printf("        STATE              : %u  %s\n", static_cast<unsigned>(s.state),
              platform::ServiceStateName(s.state));
  std::printf("        CONTROLS_ACCEPTED  : 0x%x\n", s.controls_accepted);
  std::printf("        WIN32_EXIT_CODE    : %u\n", s.exit_code);
  std::printf("        SERVICE_EXIT_CODE  : %u\n", s.specific_exit_code);
  std::printf("        CHECKPOINT         : 0x%x\n", s.check_point);
  std::printf("        WAIT_HINT          : 0x%x\n", s.wait_hint_ms);
  std::printf("        PID                : %d\n", static_cast<int>(s.pid));
}

int Fail(const char* what, int err) {
  std::fprintf(stderr, "[mvxsc] %s FAILED %d: %s\n", what, err, std::strerror(err));
  return err;
}

int Usage() {
  std::fprintf(stderr, "usage: mvxsc start|stop|shutdown|interrogate|query NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string verb = argv[1];
  std::string name = argv[2];
  platform::ServiceStatus status;
  int err = 0;
  if (verb == "start") {
    pid_t pid = 0;
    err = platform::StartService(name, &pid);
    if (err != 0) return Fail("StartService", err);
    status.state = platform::ServiceState::kStartPending;
    status.pid = pid;
    PrintStatus(name, status);
    return 0;
  }
  if (verb == "stop" || verb == "shutdown" || verb == "interrogate") {
    platform::ServiceControl control = verb == "stop"       ? platform::ServiceControl::kStop
                                       : verb == "shutdown" ? platform::ServiceControl::kShutdown
                                                            : platform::ServiceControl::kInterrogate;
    err = platform::ControlService(name, control, &status);
    if (err != 0) return Fail("ControlService", err);
    PrintStatus(name, status);
    return 0;
  }
  if (verb == "query") {
    err = platform::QueryServiceStatus(name, &status);
    if (err != 0) return Fail("QueryServiceStatus", err);
    PrintStatus(name, status);
    return 0;
  }
  return Usage();
}
