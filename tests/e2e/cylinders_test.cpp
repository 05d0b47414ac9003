// Cylinders and the device's digital and analog I/O the way an application
// uses them: every call through libKRVMOT.so on a KrvSimtrakSvc that the
// service manager runs in a fresh root, and client processes of their own
// that wait for their channels' events or write outputs at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/card_e2e.h"
#include "tests/e2e/client_process.h"
#include "tests/e2e/service_support.h"

namespace {

constexpr std::uint32_t kDone = 0x1, kAlarmBit = 0x2;

constexpr std::uint32_t AxisPoint(std::uint32_t axis, std::uint32_t channel) { return axis << 8 | channel; }
constexpr std::uint32_t RingPoint(std::uint32_t module, std::uint32_t bit) { return 0x1000000u | module << 8 | bit; }

std::uint32_t Status(MvxHandle cyl) {
  std::uint32_t s = 0xFFFF;
  return Mvx_CYLStatus(cyl, &s) == MVX_SUCCESS ? s : 0xFFFF;
}
bool WaitStatus(MvxHandle cyl, std::uint32_t s) { return svctest::WaitFor([&] { return Status(cyl) == s; }, 30000); }

class CylinderE2E : public svctest::CardE2E {
 protected:
  CylinderE2E(const char* model = "VRN-9641", std::uint32_t number = 0xA7000000,
              const char* service = "KrvTessaSvcVRN9641M(0)")
      : CardE2E(model, number, service) {}

  MvxHandle Create(std::uint32_t channel, std::uint32_t out0, std::uint32_t out1) {
    const std::uint32_t outs[2] = {out0, out1};
    MvxHandle cyl = nullptr;
    EXPECT_EQ(Mvx_CYLCreate(dev_, channel, outs, 2, &cyl), MVX_SUCCESS);
    return cyl;
  }
  // Checks until a word of `channel` comes (or the bound passes); that word.
  std::uint32_t EventOf(std::uint32_t channel, int bound_ms = 30000) {
    std::uint32_t got = 0;
    svctest::WaitFor([&] {
      std::uint32_t w[32] = {};
      if (Mvx_CYLCheckEvent(dev_, w, 32, 1000) != MVX_SUCCESS) return false;
      got |= w[channel];
      return got != 0;
    }, bound_ms);
    return got;
  }
  std::uint8_t AxisOut(MvxHandle ax, std::uint16_t channel) {
    std::uint8_t v = 0xFF;
    return Mvx_AxDoGetBit(ax, channel, &v) == MVX_SUCCESS ? v : 0xFF;
  }
  bool WaitOutputs(MvxHandle ax, std::uint8_t fwd, std::uint8_t bwd) {
    return svctest::WaitFor([&] { return AxisOut(ax, 4) == fwd && AxisOut(ax, 5) == bwd; }, 10000);
  }

  // Opens the card in two client processes.
  bool OpenIn(svctest::ClientProcess& a, svctest::ClientProcess& b) {
    if (!a.ok() || !b.ok()) return false;
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "opendev %x", number_);
    a.Send(cmd);
    b.Send(cmd);
    return a.Line() == "opendev 0" && b.Line() == "opendev 0";
  }

};

TEST_F(CylinderE2E, PortsAndAnalogInputsReadBack) {
  const std::uint8_t bytes[4] = {0x11, 0xA5, 0x22, 0x33};
  for (std::uint16_t port : {0, 2, 3}) ASSERT_EQ(Mvx_DaqDoSetByte(dev_, port, bytes[port]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DaqDoSetByte(dev_, 1, 0xA5), MVX_SUCCESS);
  for (std::uint16_t port = 0; port < 4; ++port) {
    std::uint8_t v = 0;
    EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_DaqDoGetByte(dev_, port, &v) == MVX_SUCCESS && v == bytes[port]; }))
        << port << ": " << int(v);
  }
  std::uint16_t raw = 0;
  ASSERT_EQ(Mvx_DaqAiGetRawData(dev_, 1, &raw), MVX_SUCCESS);
  EXPECT_EQ(raw, 296u);
  float volts = 0.0f;
  EXPECT_EQ(Mvx_DaqAiGetVoltData(dev_, 1, &volts), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqAiGetCurrData(dev_, 1, &volts), MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(CylinderE2E, ForwardOnATimeBackOnAnInputAndAnAlarmWhenNoInputComes) {
  MvxHandle ax = ax_;
  MvxHandle cyl = Create(0, AxisPoint(0, 4), AxisPoint(0, 5));
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 0, 500, 0, 30000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 1, 0, AxisPoint(0, 2), 60000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLEnableEvent(cyl, 3), MVX_SUCCESS);

  ASSERT_EQ(Mvx_CYLMove(cyl, 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitStatus(cyl, MVX_CYL_STATE_MOVING_FWD));
  EXPECT_TRUE(WaitOutputs(ax, 1, 0));
  EXPECT_EQ(EventOf(0), kDone);
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_FWD_END);
  EXPECT_TRUE(WaitOutputs(ax, 0, 0));  // done: both outputs off

  ASSERT_EQ(Mvx_CYLMove(cyl, 0), MVX_SUCCESS);
  // Moving from the move's answer on, not still at the forward end.
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_MOVING_BWD);
  EXPECT_TRUE(WaitOutputs(ax, 0, 1));
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_MOVING_BWD);
  EXPECT_FALSE(svctest::WaitFor([&] { return Status(cyl) != MVX_CYL_STATE_MOVING_BWD; }, 300));  // waits for its input
  ASSERT_EQ(Mvx_AxDiSetBit(ax, 2, 1), MVX_SUCCESS);
  EXPECT_EQ(EventOf(0), kDone);
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_BWD_END);

  // An input that never comes: the alarm after 300 ms.
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 1, 0, AxisPoint(0, 3), 300, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLMove(cyl, 0), MVX_SUCCESS);
  EXPECT_EQ(EventOf(0), kAlarmBit);
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_ALARM);
  // Stopped with "off": both outputs clear, status 0.
  ASSERT_EQ(Mvx_CYLStop(cyl, 0), MVX_SUCCESS);
  EXPECT_TRUE(WaitStatus(cyl, MVX_CYL_STATE_IDLE));
  EXPECT_TRUE(WaitOutputs(ax, 0, 0));
}

TEST_F(CylinderE2E, APositionDoneMoveEndsWhenTheAxisPassesItsPosition) {
  MvxHandle ax1 = OpenAxis(1);
  ASSERT_NE(ax1, nullptr);
  MvxHandle cyl = Create(9, AxisPoint(2, 4), AxisPoint(2, 5));
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 4, 0, 0, 60000, 1, 2.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, 10, 0, 60000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLMove(cyl, 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitStatus(cyl, MVX_CYL_STATE_MOVING_FWD));
  EXPECT_FALSE(svctest::WaitFor([&] { return Status(cyl) != MVX_CYL_STATE_MOVING_FWD; }, 200));
  ASSERT_EQ(Mvx_AxMoveRel(ax1, 5.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStatus(cyl, MVX_CYL_STATE_FWD_END));
  double p = 0.0;
  EXPECT_EQ(Mvx_AxGetActualPosition(ax1, &p), MVX_SUCCESS);
  EXPECT_GE(p, 2.0);
}

TEST_F(CylinderE2E, ClientProcessesWakeForTheirOwnChannelsOnly) {
  MvxHandle one = Create(1, AxisPoint(0, 4), AxisPoint(0, 5));
  MvxHandle two = Create(2, AxisPoint(1, 4), AxisPoint(1, 5));
  for (MvxHandle cyl : {one, two}) {
    ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 0, 20, 0, 60000, 0, 0.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, 20, 0, 60000, 0, 0.0), MVX_SUCCESS);
  }
  svctest::ClientProcess a("e2e_axprops_waiter");
  svctest::ClientProcess b("e2e_axprops_waiter");
  ASSERT_TRUE(OpenIn(a, b));
  a.Send("cyl 1 0004 0005");
  b.Send("cyl 2 0104 0105");
  ASSERT_EQ(a.Line(), "cyl 0");
  ASSERT_EQ(b.Line(), "cyl 0");
  const auto parse = [](const std::string& line, std::vector<std::uint32_t>* words, long long* ms) {
    std::istringstream in(line);
    std::string tag;
    std::uint32_t rc = 0xFFFFFFFF;
    in >> tag >> rc;
    words->assign(32, 0);
    for (std::uint32_t& w : *words) in >> w;
    in >> *ms;
    return tag == "cylevent" ? rc : 0xFFFFFFFFu;
  };
  std::vector<std::uint32_t> w;
  long long ms = -1;

  a.Send("cylcheck 60000");
  b.Send("cylcheck 60000");
  ASSERT_EQ(Mvx_CYLMove(one, 1), MVX_SUCCESS);
  EXPECT_EQ(parse(a.Line(), &w, &ms), MVX_SUCCESS);
  EXPECT_EQ(w[1], kDone);
  EXPECT_EQ(w[2], 0u);
  EXPECT_TRUE(b.Quiet()) << "b woke for a's channel";
  ASSERT_EQ(Mvx_CYLMove(two, 1), MVX_SUCCESS);
  EXPECT_EQ(parse(b.Line(), &w, &ms), MVX_SUCCESS);
  EXPECT_EQ(w[2], kDone);
  EXPECT_EQ(w[1], 0u);
  EXPECT_LT(ms, 60000);

  // A time-out of 0 still fetches what became pending.
  ASSERT_EQ(Mvx_CYLMove(one, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStatus(one, MVX_CYL_STATE_BWD_END));
  std::uint32_t got = 0;
  EXPECT_TRUE(svctest::WaitFor([&] {
    a.Send("cylcheck 0");
    if (parse(a.Line(), &w, &ms) != MVX_SUCCESS) return true;
    got |= w[1];
    return got != 0;
  }));
  EXPECT_EQ(got, kDone);

  // A cancel releases a check that would wait for ever.
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    std::uint32_t mine[32] = {};
    Mvx_CYLCheckEvent(dev_, mine, 32, 0xFFFFFFFFu);
    returned = true;
  });
  EXPECT_FALSE(svctest::WaitFor([&] { return returned.load(); }, 200));
  ASSERT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return returned.load(); }));
  waiter.join();
}

class RingCylinderE2E : public CylinderE2E {
 protected:
  RingCylinderE2E() : CylinderE2E("GEW-798Y", 0xB5000000, "KrvTessaSvcGEW798YM(0)") {}
  std::uint8_t DoBit(std::uint16_t bit) {
    std::uint8_t v = 0xFF;
    return Mvx_DaqDoGetBit(dev_, bit, &v) == MVX_SUCCESS ? v : 0xFF;
  }
};

TEST_F(RingCylinderE2E, RingPointsDriveOutputBitsAndWatchInputBits) {
  // Forward on module 3 bit 7 (output bit 31), backward on module 0 bit 2;
  // done forward when module 2 bit 1 (input bit 17) comes on.
  MvxHandle cyl = Create(4, RingPoint(3, 7), RingPoint(0, 2));
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 1, 0, RingPoint(2, 1), 60000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, 10, 0, 60000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLMove(cyl, 1), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return DoBit(31) == 1 && DoBit(2) == 0; }));
  EXPECT_EQ(Status(cyl), MVX_CYL_STATE_MOVING_FWD);
  ASSERT_EQ(Mvx_DaqDiSetBit(dev_, 17, 1), MVX_SUCCESS);
  std::uint8_t in = 0;
  EXPECT_EQ(Mvx_DaqDiGetBit(dev_, 17, &in), MVX_SUCCESS);
  EXPECT_EQ(in, 1u);
  EXPECT_TRUE(WaitStatus(cyl, MVX_CYL_STATE_FWD_END));
  EXPECT_TRUE(svctest::WaitFor([&] { return DoBit(31) == 0 && DoBit(2) == 0; }));
  // Bits beyond the model's 32 are refused.
  EXPECT_EQ(Mvx_DaqDoSetBit(dev_, 32, 1), MVX_ERR_INVALID_INPUT_PARAM);
  const std::uint32_t bad[1] = {RingPoint(4, 0)};
  MvxHandle none = nullptr;
  EXPECT_EQ(Mvx_CYLCreate(dev_, 5, bad, 1, &none), MVX_ERR_INVALID_INPUT_PARAM);
}

// Two client processes toggle output bits 0 and 9 while a cylinder toggles
// bits 30 and 31 of the same word: every level each writer set reads back.
TEST_F(RingCylinderE2E, TwoConnectionsAndACylinderLoseNoOutputBit) {
  MvxHandle cyl = Create(0, RingPoint(3, 7), RingPoint(3, 6));
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 0, 0, 0, 60000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, 0, 0, 60000, 0, 0.0), MVX_SUCCESS);
  svctest::ClientProcess a("e2e_axprops_waiter");
  svctest::ClientProcess b("e2e_axprops_waiter");
  ASSERT_TRUE(OpenIn(a, b));
  std::atomic<bool> stop{false};
  std::thread mover([&] {
    std::uint32_t t = 0;
    while (!stop) {
      t ^= 1;
      Mvx_CYLMove(cyl, t);
      std::this_thread::yield();
    }
  });
  a.Send("dobit 0 200");
  b.Send("dobit 9 200");
  const std::string la = a.Line(120000);
  const std::string lb = b.Line(120000);
  stop = true;
  mover.join();
  EXPECT_EQ(la, "dobit 0");
  EXPECT_EQ(lb, "dobit 0");
}

}  // namespace
