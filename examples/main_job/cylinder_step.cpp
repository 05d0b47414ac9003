// The main job's cylinder step: cylinder channel 0 drives axis 3's output
// channels 4 (forward) and 5 (backward); each way is done after a time, and
// the application waits for the done events while it prints the status and
// the outputs.
#include "cylinder_step.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

namespace {

const char* StatusName(std::uint32_t s) {
  switch (s) {
    case MVX_CYL_STATE_IDLE: return "stopped";
    case MVX_CYL_STATE_FWD_END: return "at the forward end";
    case MVX_CYL_STATE_BWD_END: return "at the backward end";
    case MVX_CYL_STATE_MOVING_FWD: return "moving forward";
    case MVX_CYL_STATE_MOVING_BWD: return "moving backward";
    case MVX_CYL_STATE_ALARM: return "alarm";
    default: return "?";
  }
}

// One way of the cylinder: the move, the status and outputs while it runs,
// and the event that ends it.
void OneWay(MvxHandle dev, MvxHandle cyl, MvxHandle ax, std::uint32_t target) {
  const auto start = std::chrono::steady_clock::now();
  MvxErrorCode rc = Mvx_CYLMove(cyl, target);
  std::printf("cylinder %s: move 0x%08x\n", target == 1 ? "forward" : "backward", rc);
  if (rc != MVX_SUCCESS) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // applied in the next cycle
  std::uint32_t status = 0;
  std::uint8_t fwd = 0, bwd = 0;
  Mvx_CYLStatus(cyl, &status);
  Mvx_AxDoGetBit(ax, 4, &fwd);
  Mvx_AxDoGetBit(ax, 5, &bwd);
  std::printf("  status %u (%s), outputs 4=%u 5=%u\n", status, StatusName(status), fwd, bwd);
  std::uint32_t events[1] = {};
  for (int i = 0; i < 50 && events[0] == 0; ++i) rc = Mvx_CYLCheckEvent(dev, events, 1, 100);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Mvx_CYLStatus(cyl, &status);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Mvx_AxDoGetBit(ax, 4, &fwd);
  Mvx_AxDoGetBit(ax, 5, &bwd);
  std::printf("  after %.0f ms: event word 0x%x (%s), status %u (%s), outputs 4=%u 5=%u\n", ms, events[0],
              events[0] & 2 ? "alarm" : events[0] & 1 ? "done" : "none", status, StatusName(status), fwd, bwd);
}

}  // namespace

void MoveCylinder(MvxHandle dev) {
  constexpr std::uint32_t kAxis = 3;
  const std::uint32_t outputs[2] = {kAxis << 8 | 4, kAxis << 8 | 5};
  MvxHandle ax = nullptr;
  MvxHandle cyl = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, kAxis, &ax);
  if (rc == MVX_SUCCESS) rc = Mvx_CYLCreate(dev, 0, outputs, 2, &cyl);
  // Forward is done after 300 ms, backward after 200 ms; either alarms
  // after 2 s.
  if (rc == MVX_SUCCESS) rc = Mvx_CYLFwdInpCfg(cyl, 0, 300, 0, 2000, 0, 0.0);
  if (rc == MVX_SUCCESS) rc = Mvx_CYLBwdInpCfg(cyl, 0, 200, 0, 2000, 0, 0.0);
  if (rc == MVX_SUCCESS) rc = Mvx_CYLEnableEvent(cyl, 3);
  std::printf("cylinder 0 on axis %u outputs 4 and 5, 300 ms forward, 200 ms back: 0x%08x\n", kAxis, rc);
  if (rc == MVX_SUCCESS) {
    OneWay(dev, cyl, ax, 1);
    OneWay(dev, cyl, ax, 0);
  }
  if (ax != nullptr) Mvx_AxClose(&ax);
}
