// The card service's device digital and analog I/O: the byte and bit codes
// on DoWord, DoStateWord and DiWord, the simulated analog reading, and
// changes of different bits from several threads, and from a cylinder
// channel of the firmware, that never lose one another.
#include "simcard/service/daq_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/cylinders.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/service/context_card.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

class Card : public ctxcard::ContextCard {
 public:
  explicit Card(bool ticking = false)
      : ContextCard(0xA7000000, [](DeviceContext& dev) { dev.firmware->ProcessSystemCommand(); }, ticking) {}

  // A 16-byte request: port at +4, value at +8; status at +12.
  std::uint32_t Byte(std::uint32_t code, std::uint32_t port, std::uint32_t value = 0, std::uint32_t* reply = nullptr) {
    Message m(16);
    m.Put<std::uint32_t>(4, port).Put<std::uint32_t>(8, value);
    Send(code, m);
    if (reply != nullptr) *reply = m.Get<std::uint32_t>(8);
    return m.Get<std::uint32_t>(12);
  }
  // A 20-byte request: bit at +8, value at +12; status at +16.
  std::uint32_t Bit(std::uint32_t code, std::uint32_t bit, std::uint32_t value = 0, std::uint32_t* reply = nullptr) {
    Message m(20);
    m.Put<std::uint32_t>(8, bit).Put<std::uint32_t>(12, value);
    Send(code, m);
    if (reply != nullptr) *reply = m.Get<std::uint32_t>(12);
    return m.Get<std::uint32_t>(16);
  }
  std::uint32_t DoWord() { return fw::AtomicLoad(dev().shared_block->do_word); }
  std::uint32_t DiWord() { return fw::AtomicLoad(dev().shared_block->di_word); }
  std::uint32_t Cyl(std::uint16_t id, std::uint32_t channel, std::vector<std::uint32_t> words) {
    return dev().mailbox->SendSystemCommand(id, 0, channel, words.data(),
                                            static_cast<std::uint32_t>(4 * words.size()));
  }
};

TEST(DeviceIo, ByteWritesReplaceOnlyTheirPort) {
  Card card;
  ASSERT_TRUE(card.ok());
  fw::SetSharedField(card.dev().shared_block->do_word, 0x11223344u);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_SET_BYTE, 1, 0xA5), MVX_SUCCESS);
  EXPECT_EQ(card.DoWord(), 0x1122A544u);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_SET_BYTE, 5, 0x5A), MVX_SUCCESS);  // port 5 acts like port 1
  EXPECT_EQ(card.DoWord(), 0x11225A44u);
  // Bits above the byte stay out of the ports above it.
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_SET_BYTE, 2, 0xFFFF01), MVX_SUCCESS);
  EXPECT_EQ(card.DoWord(), 0x11015A44u);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_SET_BYTE, 3, 0x1FF), MVX_SUCCESS);
  EXPECT_EQ(card.DoWord(), 0xFF015A44u);

  // Reads answer the whole word: outputs as the firmware drives them.
  std::uint32_t w = 0;
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_GET_BYTE, 2, 0, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 0u);  // not published before the next cycle
  card.Tick(1);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DO_GET_BYTE, 2, 0, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 0xFF015A44u);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DO_GET_BIT, 0, 0, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 0xFF015A44u);
}

TEST(DeviceIo, BitsSetAndClearModuloTheWord) {
  Card card;
  ASSERT_TRUE(card.ok());
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DO_SET_BIT, 3, 1), MVX_SUCCESS);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DO_SET_BIT, 32 + 5, 7), MVX_SUCCESS);
  EXPECT_EQ(card.DoWord(), 0x28u);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DO_SET_BIT, 3, 0), MVX_SUCCESS);
  EXPECT_EQ(card.DoWord(), 0x20u);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DI_SET_BIT, 31, 1), MVX_SUCCESS);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DI_SET_BIT, 0, 1), MVX_SUCCESS);
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DI_SET_BIT, 0, 0), MVX_SUCCESS);
  std::uint32_t w = 0;
  EXPECT_EQ(card.Bit(IOCTL_DAQ_DI_GET_BIT, 0, 0, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 0x80000000u);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_DI_GET_BYTE, 3, 0, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 0x80000000u);
  // The firmware sees the inputs from its next cycle on.
  card.Tick(1);
  EXPECT_EQ(card.dev().firmware->Shadow().di_word, 0x80000000u);
}

TEST(DeviceIo, AnalogInputsReadAFixedValueAndCurrentIsNotSupported) {
  Card card;
  ASSERT_TRUE(card.ok());
  struct Case {
    std::uint32_t channel, value;
  } cases[] = {{0, 0}, {1, 296}, {3, 888}, {300, 23264}};
  for (const Case& c : cases) {
    std::uint32_t w = 0xFFFF;
    EXPECT_EQ(card.Byte(IOCTL_DAQ_AI_GET_RAW_DATA, c.channel, 0, &w), MVX_SUCCESS);
    EXPECT_EQ(w, c.value) << c.channel;
  }
  EXPECT_EQ(card.Byte(IOCTL_DAQ_AI_GET_CURR_DATA, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(card.Byte(IOCTL_DAQ_AI_GET_DATA_ALT, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

// Two connections toggle bits 0 and 1 of DoWord while a cylinder channel of
// the ticking firmware toggles bit 31: each writer finds its own bit as it
// left it every time.
TEST(DeviceIo, ConcurrentWritersOfOneWordLoseNoBit) {
  Card card(true);
  ASSERT_TRUE(card.ok());
  constexpr std::uint32_t kBit31 = 0x1000000u | 3u << 8 | 7u;  // ring module 3, bit 7
  ASSERT_EQ(card.Cyl(FWP_CYL_CREATE, 0, {0, kBit31}), MVX_SUCCESS);
  ASSERT_EQ(card.Cyl(FWP_CYL_FWD_INP_CFG, 0, {0, 1, 0, 0, 0, 1000}), MVX_SUCCESS);
  ASSERT_EQ(card.Cyl(FWP_CYL_BWD_INP_CFG, 0, {0, 1, 0, 0, 0, 1000}), MVX_SUCCESS);

  std::atomic<bool> stop{false};
  std::atomic<int> lost{0};
  std::atomic<int> flips{0};
  // The writers go on until the cylinder has toggled its bit at least once
  // beside them: on a busy machine the firmware may not tick during the
  // first 3000 writes. The deadline only guards against a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto writer = [&](std::uint32_t bit, bool by_byte) {
    for (int i = 0; i < 3000 || (flips == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
      const std::uint32_t on = i % 2;
      if (by_byte) {
        card.Byte(IOCTL_DAQ_DO_SET_BYTE, 0, on << bit);
      } else {
        card.Bit(IOCTL_DAQ_DO_SET_BIT, bit, on);
      }
      std::this_thread::yield();
      if (((card.DoWord() >> bit) & 1u) != on) ++lost;
    }
  };
  std::thread cylinder([&] {
    std::uint32_t t = 0;
    std::uint32_t last = 0;
    while (!stop) {
      t ^= 1;
      card.Cyl(FWP_CYL_MOVE, 0, {t});
      std::this_thread::yield();
      const std::uint32_t now = card.DoWord() >> 31;
      if (now != last) ++flips;
      last = now;
    }
  });
  // The byte writer owns port 0 (bit 0 only, the others stay 0 there); the
  // bit writer owns bit 9 of port 1.
  std::thread a(writer, 0u, true);
  std::thread b(writer, 9u, false);
  a.join();
  b.join();
  stop = true;
  cylinder.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_GT(flips.load(), 0) << "the cylinder toggled its bit meanwhile";
}

}  // namespace
