/*
 * Runs the service of one card from start to stop. ServiceMain publishes a ControlPort, then
 * passes one RunState through Start, ControlLoop and Teardown, which also cleans up after a start
 * that failed halfway. ServiceCtrlHandler only logs and queues a control, so the work of stopping
 * and the status reports stay on ServiceMain's thread. The device number has to be set before
 * ServiceMain runs, and the exit code is stored at its end.
 */
#include "simcard/service/service_run.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "mvx/types.h"
#include "platform/services/process.h"
#include "platform/services/service_dispatcher.h"
#include "simcard/firmware/motion_thread.h"
#include "simcard/machine/stand_ins.h"
#include "simcard/service/command_line.h"
#include "simcard/service/device_context.h"
#include "simcard/service/event_report.h"
#include "simcard/service/service_names.h"

namespace simcard::service {

namespace {

constexpr std::uint32_t kPendingWaitHintMs = 500;

// The control port: the one hand-over from the control handler (on the
// dispatcher's thread) to ServiceMain's loop.
class ControlPort {
 public:
  void Post(std::uint32_t control) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(control);
    cv_.notify_all();
  }
  // Takes controls in the order they were posted. The predicate looks at the queue before
  // sleeping, so a control posted before this call is not lost.
  std::uint32_t Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !queue_.empty(); });
    std::uint32_t c = queue_.front();
    queue_.pop_front();
    return c;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::uint32_t> queue_;
};

std::atomic<std::uint32_t> g_device_number{0};
std::atomic<int> g_exit_code{SVC_EXIT_OK};
// Guards the pointer below and, because the handler holds it through Post, keeps the port on
// ServiceMain's stack alive until that Post has returned.
std::mutex g_port_mutex;
ControlPort* g_control_port = nullptr;

// State of the service routine; touched only by the ServiceMain thread.
struct RunState {
  platform::ServiceStatusHandle* status_handle = nullptr;
  platform::ServiceStatus status;
  std::uint32_t check_point = 1;
  int exit_code = SVC_EXIT_OK;  // a failed start stops with its own code, never as a success
  std::unique_ptr<fw::MotionThread> motion;
  std::unique_ptr<machine::HandWheelChannel> wheel;
  // The request number of the last turns taken. The before-tick callback writes it through a
  // pointer, so this struct must outlive the firmware cycle.
  std::uint32_t wheel_taken = 0;
  platform::ChildProcess simulator;
};

// Pending states carry a wait hint and a check point that grows with each report; other states
// carry zeros. A normal run reports start pending with 1, running with 0, stop pending with 2 and
// stopped with 0. A failed start puts its own code in specific_exit_code.
void Report(RunState& rs, platform::ServiceState state) {
  rs.status.service_type = platform::kServiceOwnProcess;
  rs.status.controls_accepted = platform::kAcceptStop | platform::kAcceptShutdown;
  rs.status.state = state;
  rs.status.exit_code = rs.exit_code == SVC_EXIT_OK ? 0 : platform::kExitServiceSpecific;
  rs.status.specific_exit_code = static_cast<std::uint32_t>(rs.exit_code);
  if (state == platform::ServiceState::kStartPending || state == platform::ServiceState::kStopPending) {
    rs.status.wait_hint_ms = kPendingWaitHintMs;
    rs.status.check_point = rs.check_point++;
  } else {
    rs.status.wait_hint_ms = 0;
    rs.status.check_point = 0;
  }
  platform::SetServiceStatus(rs.status_handle, rs.status);
}

// Works on a copy, so answering an interrogation repeats the current state without advancing the
// check point or changing the stored status.
void ReportInterrogate(RunState& rs) {
  platform::ServiceStatus s = rs.status;
  s.check_point = 0;
  s.wait_hint_ms = 0;
  platform::SetServiceStatus(rs.status_handle, s);
}

bool IsRingModel(std::uint32_t device_number) {
  std::uint32_t type = ModelTypeOf(device_number);
  return type == BOARD_TYPE_B4 || type == BOARD_TYPE_B5;
}

void StartRingSimulator(RunState& rs) {
  // Runs as this service's own user with no more rights; without the
  // program the card runs without its simulator.
  rs.simulator.Start(platform::OwnProgramDir() / kRingSimulatorProgram, {kRingSimulatorProgram});
}

// The card's machine: the index spacing of every axis from the root's file,
// and the hand wheel's turns handed to the firmware before each cycle,
// when the card has its channel. Before each cycle, too, the cycle counter
// is noted for the device open's liveness check.
void ConnectMachine(RunState& rs, DeviceContext* context) {
  fw::Firmware& firmware = *context->firmware;
  std::string problems;
  const auto spacing = machine::ReadIndexSpacings(context->device_number, &problems);
  if (!problems.empty()) std::fputs(problems.c_str(), stderr);
  for (int a = 0; a < machine::kMaxAxes; ++a) firmware.SetIndexSpacing(a, spacing[a]);
  rs.wheel = machine::HandWheelChannel::Open(context->device_number);
  if (rs.wheel) {
    rs.wheel->DiscardTurns();
  } else {
    // A card without its hand wheel channel still starts; the callback below then only notes the
    // cycle.
    ReportServiceEvent(ServiceEventType::kError, "Open hand wheel");
  }
  machine::HandWheelChannel* wheel = rs.wheel.get();
  std::uint32_t* taken = &rs.wheel_taken;
  // The callback keeps raw pointers to the context, the wheel and wheel_taken, so the motion
  // thread must be stopped before any of them goes away.
  rs.motion->SetBeforeTick([context, wheel, taken, &firmware] {
    NoteCycleSighting(context);
    if (wheel == nullptr) return;
    if (auto t = wheel->TakeTurns()) {
      firmware.TurnHandWheel(t->counts, t->rate);
      *taken = t->request;
    }
    // Published on every cycle, with or without new turns, so the other side sees the remaining
    // count fall and which request was taken last.
    wheel->Publish(firmware.HandWheelRemaining(), *taken);
  });
}

// Ends the firmware cycle and the simulator; harmless when neither runs.
void StopMotion(RunState& rs) {
  if (rs.motion) rs.motion->Stop();
  rs.simulator.Terminate();
}

// A failure returns at once and undoes nothing. The context is handed out by reference as soon as
// it exists, so that Teardown can release whatever was reached.
bool Start(RunState& rs, DeviceContext*& context) {
  std::uint32_t device_number = g_device_number.load();
  rs.status_handle = platform::RegisterServiceControlHandler(CurrentServiceName(), ServiceCtrlHandler);
  if (rs.status_handle == nullptr) {
    ReportServiceEvent(ServiceEventType::kError, "RegisterServiceCtrlHandler");
    return false;
  }
  Report(rs, platform::ServiceState::kStartPending);
  context = CreateDeviceContext(device_number);
  if (context == nullptr) {
    ReportServiceEvent(ServiceEventType::kError, "Creat Device Context failed");
    return false;
  }
  if (!InitDeviceContext(device_number, context)) {
    ReportServiceEvent(ServiceEventType::kError, "Init Device Context failed");
    return false;
  }
  if (!StartDeviceThreads(context)) {
    ReportServiceEvent(ServiceEventType::kError, "Start Device thread failed");
    return false;
  }
  // The nothrow form makes a failed allocation a null pointer, which takes the same reported
  // failure path as the other steps.
  rs.motion.reset(new (std::nothrow) fw::MotionThread(*context->firmware));
  if (!rs.motion) {
    ReportServiceEvent(ServiceEventType::kError, "Creat motion thread error");
    return false;
  }
  // Must come before the motion thread starts, so that the index spacings and the callback are in
  // place for the first cycle.
  ConnectMachine(rs, context);
  if (!rs.motion->Start()) {
    ReportServiceEvent(ServiceEventType::kError, "start motion thread error");
    return false;
  }
  if (IsRingModel(device_number)) StartRingSimulator(rs);
  Report(rs, platform::ServiceState::kRunning);
  ReportServiceEvent(ServiceEventType::kInformation, "service runing");
  return true;
}

// Pause and continue pass the handler but match no branch here, so the loop just waits for the
// next control. The first stop or shutdown ends it, and controls still queued are dropped.
void ControlLoop(RunState& rs, ControlPort& port, DeviceContext* context) {
  for (;;) {
    std::uint32_t control = port.Wait();
    if (control == static_cast<std::uint32_t>(platform::ServiceControl::kStop) ||
        control == static_cast<std::uint32_t>(platform::ServiceControl::kShutdown)) {
      ReportServiceEvent(ServiceEventType::kError, "receive stop command");
      if (rs.status.state == platform::ServiceState::kRunning) {
        Report(rs, platform::ServiceState::kStopPending);
        // Connections end first, while the firmware still acknowledges the
        // closes of what their clients left open.
        StopDeviceThreads(context);
        StopMotion(rs);
      }
    } else if (control == static_cast<std::uint32_t>(platform::ServiceControl::kInterrogate)) {
      ReportInterrogate(rs);
    }
    if (rs.status.state == platform::ServiceState::kStopPending) return;
  }
}

// Has to cope with any stage Start reached, hence the null checks. After a normal stop ControlLoop
// has already stopped the threads and the motion, so those calls are made a second time.
void Teardown(RunState& rs, DeviceContext* context) {
  ReportServiceEvent(ServiceEventType::kError, "Service stop");
  if (rs.motion) {
    StopMotion(rs);
    // The motion thread goes before the wheel and the context, because its callback uses both.
    rs.motion.reset();
  }
  rs.wheel.reset();
  if (context != nullptr) {
    StopDeviceThreads(context);
    FreeDeviceContext(context);
  }
  // Reported last, once everything is released. Without a handle, when registration failed, there
  // is nothing to report to.
  if (rs.status_handle != nullptr) Report(rs, platform::ServiceState::kStopped);
}

}  // namespace

void SetServedDeviceNumber(std::uint32_t device_number) { g_device_number = device_number; }
int ServiceExitCode() { return g_exit_code.load(); }

void ServiceCtrlHandler(std::uint32_t control) {
  char text[kEventMessageSize];
  std::snprintf(text, sizeof text, "sent control code:%u", control);
  ReportServiceEvent(ServiceEventType::kInformation, text);
  if (control < 1 || control > 5) return;
  // Before ServiceMain publishes its port and after it clears it, a control is logged and then
  // dropped.
  std::lock_guard<std::mutex> lock(g_port_mutex);
  if (g_control_port != nullptr) g_control_port->Post(control);
}

void ServiceMain() {
  ControlPort port;
  {
    std::lock_guard<std::mutex> lock(g_port_mutex);
    // Published before Start registers the handler, so a stop that arrives during start-up waits
    // in the queue until ControlLoop reads it.
    g_control_port = &port;
  }
  RunState rs;
  DeviceContext* context = nullptr;
  if (Start(rs, context)) {
    ControlLoop(rs, port, context);
  } else {
    // Set before Teardown, whose stopped report carries this code.
    rs.exit_code = SVC_EXIT_START_FAILED;
  }
  Teardown(rs, context);
  g_exit_code = rs.exit_code;
  std::lock_guard<std::mutex> lock(g_port_mutex);
  g_control_port = nullptr;
}

}  // namespace simcard::service
