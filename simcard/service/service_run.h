#pragma once
// The service routine of a card's service and its control handler.
#include <cstdint>

namespace simcard::service {

// The device number the process serves (set before the dispatcher starts).
void SetServedDeviceNumber(std::uint32_t device_number);

// Brings the card up (device context, device threads, firmware cycle, the
// ring simulator of the master-ring models), reports running, serves
// controls until stop or shutdown, and takes everything down again.
void ServiceMain();
// What the service routine ended with: SVC_EXIT_OK, or SVC_EXIT_START_FAILED
// when the card could not be brought up. The process exits with it.
int ServiceExitCode();

// Logs the control and hands stop, pause, continue, interrogate and
// shutdown to ServiceMain's control loop.
void ServiceCtrlHandler(std::uint32_t control);

// The file name, next to the service program, of the master-ring
// simulator that the models 0xB4 and 0xB5 start.
inline constexpr const char kRingSimulatorProgram[] = "Simbolt";

}  // namespace simcard::service
