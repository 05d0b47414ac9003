// The reply time of a move command in the card service's posting path: the
// mailbox posts an axis move into the card memory and waits for the
// firmware (on its 1 ms timer, in this process) to acknowledge it. The
// subject answers the card's verdict, which the acknowledging cycle left
// beside the acknowledgement; the baseline is the same post answered by the
// acknowledgement alone, as the path answered before. Both are timed in the
// same iterations, each started at a random phase of the tick, in turns
// (which goes first alternates), on one card.
//   BM_MoveReplyBesideAcknowledgement: verdict_p50_us, ack_p50_us, their
//     p99s and verdict_to_ack_p50 (goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "bench/bench_support.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/motion_thread.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/service/mailbox.h"

namespace {

using benchsupport::Clock;
using benchsupport::Latencies;
using simcard::service::CommandReply;

// A VRN-9641's firmware on its timer and the service's mailbox to it.
struct TimedCard {
  TimedCard()
      : shared(std::make_unique<simcard::fw::SharedBlock>()),
        fw(std::make_unique<simcard::fw::Firmware>(*shared, 0xA7000000u)),
        mailbox(*shared, [this] { fw->ProcessSystemCommand(); }),
        timer(*fw) {
    // The first tick resets the firmware: the axis opens once it runs.
    ok = timer.Start() && WaitUntil([this] {
           return simcard::fw::SharedField(shared->fw_state) == simcard::fw::kFwStateRunning;
         }) &&
         mailbox.SendAxisCommand(0, simcard::service::AxisCommandParams{}, simcard::fw::AXCMD_OPEN) == 0 &&
         WaitUntil([this] { return AtRest(); });
  }
  template <typename Done>
  static bool WaitUntil(Done done) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  ~TimedCard() { timer.Stop(); }

  bool AtRest() const {
    return simcard::fw::SharedField(shared->axis_status[0].state) == simcard::fw::AX_STATE_READY;
  }

  std::unique_ptr<simcard::fw::SharedBlock> shared;
  std::unique_ptr<simcard::fw::Firmware> fw;
  simcard::service::FirmwareMailbox mailbox;
  simcard::fw::MotionThread timer;
  bool ok = false;
};

void BM_MoveReplyBesideAcknowledgement(benchmark::State& state) {
  TimedCard card;
  if (!card.ok) {
    state.SkipWithError("the card did not start");
    return;
  }
  // A short move as the driver plans it (about 20 cycles), then back at
  // rest.
  simcard::service::AxisCommandParams move;
  move.distance = 100;
  move.start_vel = 1000;
  move.drive_vel = 8000;
  move.trap_acc = move.trap_dec = 1000000;
  move.decel_distance = 32;  // (8000^2 - 1000^2) / (2 * 1,000,000), rounded up
  std::mt19937 rng(75);
  std::uniform_int_distribution<int> phase_us(0, 999);
  Latencies verdict, ack;
  bool verdict_first = true;
  const auto one = [&](CommandReply reply, Latencies& lat) {
    std::this_thread::sleep_for(std::chrono::microseconds(phase_us(rng)));
    const auto t0 = Clock::now();
    const auto rc = card.mailbox.SendAxisCommand(0, move, simcard::fw::AXCMD_MOVE, reply);
    lat.Add(Clock::now() - t0);
    if (rc != 0) state.SkipWithError("the move was refused");
    // The next one starts from rest.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!card.AtRest() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (!card.AtRest()) state.SkipWithError("the move did not end");
  };
  for (auto _ : state) {
    if (verdict_first) {
      one(CommandReply::kVerdict, verdict);
      one(CommandReply::kAcknowledgement, ack);
    } else {
      one(CommandReply::kAcknowledgement, ack);
      one(CommandReply::kVerdict, verdict);
    }
    verdict_first = !verdict_first;
  }
  verdict.Report(state, "verdict_");
  ack.Report(state, "ack_");
  const double base = ack.Quantile(0.5);
  state.counters["verdict_to_ack_p50"] = base > 0.0 ? verdict.Quantile(0.5) / base : 0.0;
}
BENCHMARK(BM_MoveReplyBesideAcknowledgement)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
