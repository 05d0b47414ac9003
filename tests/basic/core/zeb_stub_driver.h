#pragma once
// What the runtime tests' driver library saw, reached through its export
// ZebStub_Counts.
#include <cstdint>

struct ZebStubCounts {
  std::uint32_t axis_opens;
  std::uint32_t axis_closes;
  std::uint32_t device_closes;
  std::uint32_t cyl_creates;
  std::uint32_t cyl_index;
  std::uint32_t cyl_count;
  std::uint32_t cyl_codes[2];
  // Input configurations of cylinders: forward, then backward.
  std::uint32_t inp_cfgs;
  struct InpCfg {
    std::uint32_t backward, mode, delay, channel, warn, axis;
    double position;
  } inp_cfg[4];
  // Property writes, in order (the stub refuses property 695).
  std::uint32_t writes;
  struct Write {
    std::uint32_t id;
    std::uint32_t length;
    std::uint8_t value[8];
  } write[256];
};
using ZebStubCountsFn = ZebStubCounts*();

// The stub's motion and cylinder events, states and errors, scripted by a
// test through ZebStub_Events. A check waits for its time-out, a cancel or
// scripted bits (consumed by the check that takes them); with
// ignore_cancel a check waits until release, whatever its time-out.
struct ZebStubEvents {
  std::uint32_t enables;
  std::uint32_t axis_masks[10];
  std::uint32_t enable_axis_count;
  std::uint32_t group_masks[3];
  std::uint32_t enable_group_count;
  std::uint32_t cyl_enables;
  std::uint32_t cancels;
  std::uint32_t cancel_result;
  bool ignore_cancel;
  bool release;
  std::uint32_t checks_in_flight;
  std::uint32_t checks_ignoring;  // of them, those waiting for release
  // Distinct threads seen in motion and cylinder checks.
  std::uint32_t motion_threads;
  std::uint32_t cyl_threads;
  // Scripted bits: per card axis index, the group word, per cylinder index.
  std::uint32_t axis_bits[10];
  std::uint32_t group_bits;
  std::uint32_t cyl_bits[32];
  // Axis state (per PhyID), its read's result; cylinder status and result.
  std::uint16_t state[10];
  std::uint32_t state_result;
  std::uint32_t cyl_status;
  std::uint32_t cyl_status_result;
  // Per PhyID: last error, command position.
  std::uint32_t last_error[10];
  double cmd_position[10];
};
// Runs f on the events under the stub's lock and wakes its checks.
using ZebStubEventsFn = void(void (*f)(ZebStubEvents*, void*), void* arg);

// The call log and the script of results and outputs (see the driver):
// ZebStub_SetResult(key, code) for "Mvx_Name" or "Mvx_Name@axP";
// ZebStub_SetOutputs(name, values, count) for the output arguments in
// order; ZebStub_ClearScript() drops results, outputs and the log;
// ZebStub_TakeLog(f, arg) hands each logged line to f and clears the log.
using ZebStubSetResultFn = void(const char* key, std::uint32_t code);
using ZebStubSetOutputsFn = void(const char* key, const double* values, std::uint32_t count);
using ZebStubClearScriptFn = void();
using ZebStubTakeLogFn = void(void (*f)(const char* line, void* arg), void* arg);
