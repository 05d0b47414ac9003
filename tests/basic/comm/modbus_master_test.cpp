// The Modbus master's statements on a real segment: against libmodbus
// slaves (TCP on loopback, RTU on a pty pair) for every function code and
// data type, and against a scripted peer whose crafted replies must each be
// refused with its code, the caller's buffer and the VRs unchanged.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/comm/modbus_frames.h"
#include "basic/comm/modbus_master.h"
#include "basic/comm/vr_region.h"
#include "basic/core/global_mem.h"
#include "tests/basic/comm/hang_guard.h"
#include "tests/basic/comm/loopback_peer.h"
#include "tests/basic/comm/modbus_slave.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/platform/serial/pty_pair.h"
#include "tests/support/wait.h"
#include "zeb/krvzebbasic.h"

namespace {

using namespace commtest;
constexpr int kCom = 7;

std::uint32_t ErrorWord() { return static_cast<std::uint32_t>(zeb::SystemErrorWord()); }

class ModbusMasterTest : public zebcoretest::SegmentTest {
 protected:
  void TearDown() override {
    zeb::ModbusLinkMap().clear();
    SegmentTest::TearDown();
  }
  static void OpenTcp(std::uint32_t id, std::uint16_t port, std::int32_t unit = 1) {
    ASSERT_EQ(ZBAS_ModBusOpen(id, 1, "127.0.0.1", unit, port, 0, 0, 8), 0u);
  }
  static void OpenRtu(std::uint32_t id, std::int32_t unit = 1) {
    ASSERT_EQ(ZBAS_ModBusOpen(id, 0, std::to_string(kCom).c_str(), unit, 115200, 0, 0, 8), 0u);
  }
};

// Values of two elements of each register type, in the caller's layout.
std::vector<std::uint8_t> TwoValues(int type) {
  std::vector<std::uint8_t> b;
  auto put = [&b](const auto& x) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&x);
    b.insert(b.end(), p, p + sizeof x);
  };
  switch (type) {
    case 0: put(std::uint16_t{1}), put(std::uint16_t{65535}); break;
    case 1: put(std::int16_t{-2}), put(std::int16_t{300}); break;
    case 2: put(std::uint32_t{0x12345678}), put(std::uint32_t{4000000000u}); break;
    case 3: put(std::int32_t{-2}), put(std::int32_t{100000}); break;
    case 4: put(1.5f), put(-0.25f); break;
    default: put(1.5), put(-1e10); break;
  }
  return b;
}

// The VR value of element i of an image of the type.
double ElementValue(const std::vector<std::uint8_t>& image, int type, int i) {
  const std::uint8_t* p = image.data() + i * image.size() / 2;
  switch (type) {
    case 0: { std::uint16_t x; std::memcpy(&x, p, 2); return x; }
    case 1: { std::int16_t x; std::memcpy(&x, p, 2); return x; }
    case 2: { std::uint32_t x; std::memcpy(&x, p, 4); return x; }
    case 3: { std::int32_t x; std::memcpy(&x, p, 4); return x; }
    case 4: { float x; std::memcpy(&x, p, 4); return x; }
    default: { double x; std::memcpy(&x, p, 8); return x; }
  }
}

// Every function code with every data type, through the caller's buffer
// and through VRs, against the slave's tables.
void ExerciseEveryCode(std::uint32_t id, ModbusSlave& slave) {
  for (int type = 0; type <= 5; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    const std::vector<std::uint8_t> values = TwoValues(type);
    // Code 16 from the buffer lays the values' memory image in registers 10 ..
    std::vector<std::uint8_t> source = values;
    ASSERT_EQ(ZBAS_ModbusTransfer(id, 16, 10, source.data(), 2, type, -1), 0u);
    slave.With([&](modbus_mapping_t& m) { EXPECT_EQ(0, std::memcmp(m.tab_registers + 10, values.data(), values.size())); });
    // Code 3 reads them back into a buffer and into VR(110), VR(111).
    std::vector<std::uint8_t> back(values.size(), 0);
    ASSERT_EQ(ZBAS_ModbusTransfer(id, 3, 10, back.data(), 2, type, 110), 0u);
    EXPECT_EQ(back, values);
    EXPECT_EQ(ZBAS_ReadVR(110), ElementValue(values, type, 0));
    EXPECT_EQ(ZBAS_ReadVR(111), ElementValue(values, type, 1));
    // Code 16 from VRs, then the registers hold the converted values.
    ZBAS_WriteVR(100, ElementValue(values, type, 0));
    ZBAS_WriteVR(101, ElementValue(values, type, 1));
    ASSERT_EQ(ZBAS_ModbusTransfer(id, 16, 50, nullptr, 2, type, 100), 0u);
    slave.With([&](modbus_mapping_t& m) { EXPECT_EQ(0, std::memcmp(m.tab_registers + 50, values.data(), values.size())); });
    // Code 4 from the input registers, into a buffer and VRs.
    slave.With([&](modbus_mapping_t& m) { std::memcpy(m.tab_input_registers + 20, values.data(), values.size()); });
    std::vector<std::uint8_t> input(values.size(), 0);
    ZBAS_WriteVR(120, 0);
    ASSERT_EQ(ZBAS_ModbusTransfer(id, 4, 20, input.data(), 2, type, 120), 0u);
    EXPECT_EQ(input, values);
    EXPECT_EQ(ZBAS_ReadVR(121), ElementValue(values, type, 1));
  }
  // Code 6 takes the first 16-bit element, or a VR as type 0 or 1.
  std::int16_t minus_three = -3;
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 6, 200, &minus_three, 1, 1, -1), 0u);
  ZBAS_WriteVR(130, 65534.9);
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 6, 201, nullptr, 1, 0, 130), 0u);
  ZBAS_WriteVR(131, -1.9);
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 6, 202, nullptr, 1, 1, 131), 0u);
  slave.With([](modbus_mapping_t& m) {
    EXPECT_EQ(m.tab_registers[200], 0xFFFD);
    EXPECT_EQ(m.tab_registers[201], 65534);
    EXPECT_EQ(m.tab_registers[202], 0xFFFF);
  });
  // Coils: ten from bytes packed as CD 01, from VRs, one by one.
  std::uint8_t ten[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 15, 0x13, ten, 10, 99, -1), 0u);
  for (int i = 0; i < 10; ++i) ZBAS_WriteVR(140 + i, ten[9 - i] * 2.5);
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 15, 0x40, nullptr, 10, 0, 140), 0u);
  std::uint16_t on = 1;
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 5, 0xAC, &on, 1, 0, -1), 0u);
  ZBAS_WriteVR(150, 256);  // its low byte is 0: off
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 5, 0x13, nullptr, 1, 0, 150), 0u);
  slave.With([&](modbus_mapping_t& m) {
    for (int i = 1; i < 10; ++i) EXPECT_EQ(m.tab_bits[0x13 + i], ten[i]) << i;
    EXPECT_EQ(m.tab_bits[0x13], 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.tab_bits[0x40 + i], ten[9 - i]) << i;
    EXPECT_EQ(m.tab_bits[0xAC], 1);
  });
  // Code 1 reads coils back as bytes, as 16-bit elements and into VRs.
  std::uint8_t bits[10] = {};
  std::uint16_t bit_words[10] = {};
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 1, 0x40, bits, 10, 99, 160), 0u);
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 1, 0x40, bit_words, 10, 0, -1), 0u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(bits[i], ten[9 - i]);
    EXPECT_EQ(bit_words[i], ten[9 - i]);
    EXPECT_EQ(ZBAS_ReadVR(160 + i), ten[9 - i]);
  }
  // Code 2 reads discrete inputs; 2000 of them fill a 250-byte reply.
  slave.With([](modbus_mapping_t& m) {
    for (int i = 0; i < 2000; ++i) m.tab_input_bits[i] = (i % 3) == 0;
  });
  std::vector<std::uint8_t> inputs(2000, 9);
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 2, 0, inputs.data(), 2000, 99, 1000), 0u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(inputs[i], (i % 3) == 0) << i;
  EXPECT_EQ(ZBAS_ReadVR(1000 + 1998), 1.0);
  EXPECT_EQ(ZBAS_ReadVR(1000 + 1999), 0.0);
  // 125 holding registers, the largest read.
  std::vector<std::uint16_t> regs(125, 0);
  slave.With([](modbus_mapping_t& m) {
    for (int i = 0; i < 125; ++i) m.tab_registers[i] = static_cast<std::uint16_t>(i * 7);
  });
  ASSERT_EQ(ZBAS_ModbusTransfer(id, 3, 0, regs.data(), 125, 0, -1), 0u);
  EXPECT_EQ(regs[124], 124 * 7);
  // A read past the slave's tables: its exception reply, buffer unchanged.
  std::uint16_t kept = 0x5555;
  EXPECT_EQ(ZBAS_ModbusTransfer(id, 3, 400, &kept, 1, 0, -1), ZEB_ERR_MODBUS_FUNCTION);
  EXPECT_EQ(kept, 0x5555);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_MODBUS_FUNCTION);
}

TEST_F(ModbusMasterTest, TcpAgainstALibmodbusServer) {
  auto slave = ModbusSlave::Tcp();
  OpenTcp(3, slave->port());
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
  ExerciseEveryCode(3, *slave);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
}

TEST_F(ModbusMasterTest, RtuAgainstALibmodbusSlaveOnAPty) {
  mvxtest::PtyPair pty(kCom);
  auto slave = ModbusSlave::Rtu(pty.master(), 1);
  OpenRtu(3);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
  ExerciseEveryCode(3, *slave);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
}

TEST_F(ModbusMasterTest, OpenCloseIdsAndStatus) {
  auto slave = ModbusSlave::Tcp();
  OpenTcp(65536, slave->port());
  EXPECT_EQ(ZBAS_ModBusOpen(65537, 1, "127.0.0.1", 1, slave->port(), 0, 0, 8), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModBusOpen(1, 2, "127.0.0.1", 1, slave->port(), 0, 0, 8), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModBusOpen(1, 1, nullptr, 1, slave->port(), 0, 0, 8), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModBusOpen(65536, 1, "127.0.0.1", 1, slave->port(), 0, 0, 8), ZEB_ERR_MODBUS_INDEX_EXISTS);
  EXPECT_EQ(ZBAS_ModbusGetStatus(65536), 1);  // the existing link is untouched
  std::uint16_t v = 0;
  EXPECT_EQ(ZBAS_ModbusTransfer(65536, 3, 0, &v, 1, 0, -1), 0u);
  EXPECT_EQ(ZBAS_ModbusTransfer(65536, 7, 0, &v, 1, 0, -1), ZEB_ERR_MODBUS_FUNCTION);
  EXPECT_EQ(ZBAS_ModbusTransfer(65537, 3, 0, &v, 1, 0, -1), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModbusTransfer(9, 3, 0, &v, 1, 0, -1), ZEB_ERR_MODBUS_INDEX);
  // A VR run past the register cells is refused before anything is sent.
  const int sent = slave->requests();
  EXPECT_EQ(ZBAS_ModbusTransfer(65536, 3, 0, nullptr, 10, 0, 509995), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModbusTransfer(65536, 16, 0, nullptr, 10, 0, 509995), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(slave->requests(), sent);
  EXPECT_EQ(ZBAS_ModbusClose(65536), 0u);
  EXPECT_EQ(ZBAS_ModbusGetStatus(65536), 0);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_MODBUS_INDEX);
  EXPECT_EQ(ZBAS_ModbusClose(65536), ZEB_ERR_MODBUS_INDEX);
  EXPECT_EQ(ZBAS_ModbusClose(65537), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZBAS_ModbusGetStatus(65537), 0);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_INVALID_PARAM);
  // Nothing listens: refused within the open's wait.
  const std::uint16_t nobody = FreePort();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZBAS_ModBusOpen(4, 1, "127.0.0.1", 1, nobody, 0, 0, 8), ZEB_ERR_ETH_OPEN_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_EQ(ZBAS_ModBusOpen(4, 1, "localhost", 1, slave->port(), 0, 0, 8), ZEB_ERR_ETH_OPEN_FAILED);
  EXPECT_EQ(zeb::ModbusLinkMap().count(4), 0u);
}

TEST_F(ModbusMasterTest, RtuOpenRefusals) {
  mvxtest::PtyPair pty(kCom);
  const std::string com = std::to_string(kCom);
  struct Case {
    const char* what;
    const char* text;
    std::uint8_t parity, stop;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {"data bits 9", com.c_str(), 0, 0, 9},          {"parity 2", com.c_str(), 2, 0, 8},
      {"one and a half stop bits", com.c_str(), 0, 1, 8}, {"stop code 3", com.c_str(), 0, 3, 8},
      {"not a number", "COM7", 0, 0, 8},              {"past 16 bits", "40000", 0, 0, 8},
      {"no such port", "12", 0, 0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZBAS_ModBusOpen(5, 0, c.text, 1, 9600, c.parity, c.stop, c.bits), ZEB_ERR_COM_OPEN) << c.what;
    EXPECT_EQ(ErrorWord(), ZEB_ERR_COM_OPEN) << c.what;
    EXPECT_EQ(zeb::ModbusLinkMap().count(5), 0u) << c.what;
  }
  // Two stop bits, even parity and a leading "+" are fine; the line holds them.
  ASSERT_EQ(ZBAS_ModBusOpen(5, 0, ("+" + com).c_str(), 1, 9600, 1, 2, 8), 0u);
  const termios t = pty.LineSettings();
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_iflag & INPCK, 0u);  // a pty shows parity as input checking
  EXPECT_EQ(ZBAS_ModbusClose(5), 0u);
}

// One crafted exchange: what the peer answers to the request it received
// (empty: silence), and the code the transfer answers.
struct Crafted {
  const char* what;
  std::function<std::vector<Bytes>(const Bytes& request)> reply;  // segments
  std::uint32_t code;
};

Bytes Crc(Bytes b) {
  const std::uint16_t crc = zeb::ModbusCrc16(b.data(), b.size());
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

// The header a TCP reply of block b to request r carries.
Bytes Mbap(const Bytes& r, const Bytes& b, int id_delta = 0, std::size_t length = 0) {
  const unsigned id = ((r[0] << 8) | r[1]) + id_delta;
  const std::size_t l = length != 0 ? length : b.size();
  Bytes h{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0, static_cast<std::uint8_t>(l >> 8),
          static_cast<std::uint8_t>(l)};
  for (std::uint8_t x : b) h.push_back(x);
  return h;
}

// Runs read transfers of one register (code 3, type 0) into a buffer and
// into VR(300) against the peer; each refused one leaves both unchanged.
void RunCrafted(const std::vector<Crafted>& cases, std::size_t request_size,
                const std::function<Bytes(std::size_t)>& receive, const std::function<void(const Bytes&)>& send) {
  for (const Crafted& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t value = 0x5555;
    ZBAS_WriteVR(300, -7.0);
    std::thread peer([&] {
      const Bytes request = receive(request_size);
      if (request.size() != request_size) return;
      for (const Bytes& segment : c.reply(request)) {
        send(segment);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // separate segments on the wire
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t code = ZBAS_ModbusTransfer(3, 3, 0, &value, 1, 0, 300);
    const auto took = std::chrono::steady_clock::now() - t0;
    peer.join();
    EXPECT_EQ(code, c.code);
    if (code == 0) {
      EXPECT_EQ(value, 0x1234);
      EXPECT_EQ(ZBAS_ReadVR(300), 0x1234);
    } else {
      EXPECT_EQ(value, 0x5555);
      EXPECT_EQ(ZBAS_ReadVR(300), -7.0);
      EXPECT_EQ(ErrorWord(), c.code);
    }
    if (code != ZEB_ERR_MODBUS_TIMEOUT) {
      EXPECT_LT(took, std::chrono::milliseconds(500));
    }
  }
}

TEST_F(ModbusMasterTest, TcpRefusesCraftedReplies) {
  Listener listener;
  OpenTcp(3, listener.port());
  Fd peer = listener.Accept();
  ASSERT_TRUE(peer);
  const Bytes good{0x01, 0x03, 0x02, 0x12, 0x34};
  const std::vector<Crafted> cases = {
      {"a good reply in four segments",
       [&](const Bytes& r) {
         const Bytes f = Mbap(r, good);
         return std::vector<Bytes>{Bytes(f.begin(), f.begin() + 3), Bytes(f.begin() + 3, f.begin() + 7),
                                   Bytes(f.begin() + 7, f.begin() + 9), Bytes(f.begin() + 9, f.end())};
       },
       0},
      {"another transaction id", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, good, 1)}; },
       ZEB_ERR_MODBUS_FAILED},
      {"another protocol id",
       [&](const Bytes& r) {
         Bytes f = Mbap(r, good);
         f[3] = 1;
         return std::vector<Bytes>{f};
       },
       ZEB_ERR_MODBUS_FAILED},
      {"another unit id", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x02, 0x03, 0x02, 0x12, 0x34})}; },
       ZEB_ERR_MODBUS_FAILED},
      {"another function code",
       [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x01, 0x04, 0x02, 0x12, 0x34})}; },
       ZEB_ERR_MODBUS_FAILED},
      {"a byte count one too large",
       [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x01, 0x03, 0x03, 0x12, 0x34, 0x56})}; },
       ZEB_ERR_MODBUS_READ},
      {"a length above the buffer",
       [&](const Bytes& r) {
         Bytes block{0x01, 0x03, 0xFF};
         block.resize(0x110, 0x77);
         return std::vector<Bytes>{Mbap(r, block)};
       },
       ZEB_ERR_MODBUS_READ},
      {"a header alone", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{})}; }, ZEB_ERR_MODBUS_FAILED},
      {"an exception", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x01, 0x83, 0x02})}; },
       ZEB_ERR_MODBUS_FUNCTION},
      {"a good reply after all that", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, good)}; }, 0},
      {"the late reply of the last request, then this one's, at once",
       [&](const Bytes& r) {
         Bytes both = Mbap(r, Bytes{0x01, 0x03, 0x02, 0x66, 0x66}, -1);
         const Bytes own = Mbap(r, good);
         both.insert(both.end(), own.begin(), own.end());
         return std::vector<Bytes>{both};
       },
       0},
      {"a late reply, then this one's apart",
       [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x01, 0x03, 0x02, 0x66, 0x66}, -3), Mbap(r, good)}; },
       0},
      {"silence", [](const Bytes&) { return std::vector<Bytes>{}; }, ZEB_ERR_MODBUS_TIMEOUT},
  };
  auto receive = [&](std::size_t n) { return Receive(peer.get(), n, std::chrono::seconds(5)); };
  auto send = [&](const Bytes& b) { SendAll(peer.get(), b); };
  RunCrafted(cases, 12, receive, send);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 0);
  // The late reply to the request that timed out is dropped, not taken
  // as the next one's; the link still works while it reports down.
  const Bytes late_request{0x00, 0x0A, 0, 0, 0, 6, 0x01, 0x03, 0, 0, 0, 1};
  SendAll(peer.get(), Mbap(late_request, Bytes{0x01, 0x03, 0x02, 0x66, 0x66}));
  RunCrafted({{"after a late reply", [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, good)}; }, 0}}, 12, receive,
             send);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 0);
}

// What an exchange that ended leaves on the link (the rest of a reply cut
// short in its header or its body, stray bytes behind a good reply) is
// dropped before the next request goes: the next good reply is read right.
TEST_F(ModbusMasterTest, TcpDropsWhatAnEndedExchangeLeftOnTheLink) {
  Listener listener;
  OpenTcp(3, listener.port());
  Fd peer = listener.Accept();
  ASSERT_TRUE(peer);
  const Bytes good{0x01, 0x03, 0x02, 0x12, 0x34};
  auto cut = [&](std::size_t keep) {
    return [&, keep](const Bytes& r) {
      const Bytes f = Mbap(r, good);
      return std::vector<Bytes>{Bytes(f.begin(), f.begin() + static_cast<long>(keep))};
    };
  };
  auto own = [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, good)}; };
  const std::vector<Crafted> cases = {
      {"a reply cut short in its header", cut(4), ZEB_ERR_MODBUS_TIMEOUT},
      {"the next reply after a cut header", own, 0},
      {"a reply cut short in its body", cut(9), ZEB_ERR_MODBUS_TIMEOUT},
      {"the next reply after a cut body", own, 0},
      {"a good reply, then five stray bytes",
       [&](const Bytes& r) {
         Bytes f = Mbap(r, good);
         for (std::uint8_t b : {0x00, 0x07, 0x00, 0x00, 0x00}) f.push_back(b);
         return std::vector<Bytes>{f};
       },
       0},
      {"the next reply after stray bytes", own, 0},
      {"a good reply, then a stray frame",
       [&](const Bytes& r) {
         Bytes f = Mbap(r, good);
         const Bytes stray = Mbap(r, Bytes{0x01, 0x03, 0x02, 0x66, 0x66}, 1);
         f.insert(f.end(), stray.begin(), stray.end());
         return std::vector<Bytes>{f};
       },
       0},
      {"the next reply after a stray frame", own, 0},
      // A late reply that comes after the request went out is still told by
      // its transaction id and dropped.
      {"a late reply behind the request, then this one's",
       [&](const Bytes& r) { return std::vector<Bytes>{Mbap(r, Bytes{0x01, 0x03, 0x02, 0x66, 0x66}, -1), Mbap(r, good)}; },
       0},
  };
  auto receive = [&](std::size_t n) { return Receive(peer.get(), n, std::chrono::seconds(5)); };
  auto send = [&](const Bytes& b) { SendAll(peer.get(), b); };
  RunCrafted(cases, 12, receive, send);
}

TEST_F(ModbusMasterTest, RtuRefusesCraftedReplies) {
  mvxtest::PtyPair pty(kCom);
  OpenRtu(3);
  const Bytes good = Crc({0x01, 0x03, 0x02, 0x12, 0x34});
  auto one = [](Bytes b) { return [b](const Bytes&) { return std::vector<Bytes>{b}; }; };
  Bytes bad_crc = good;
  bad_crc.back() ^= 0x01;
  Bytes long_count{0x01, 0x03, 0xFF};
  long_count.resize(3 + 255, 0x77);
  const std::vector<Crafted> cases = {
      {"a good reply in three segments",
       [&](const Bytes&) {
         return std::vector<Bytes>{Bytes(good.begin(), good.begin() + 2), Bytes(good.begin() + 2, good.begin() + 4),
                                   Bytes(good.begin() + 4, good.end())};
       },
       0},
      {"a wrong CRC", one(bad_crc), ZEB_ERR_MODBUS_FAILED},
      {"another unit id", one(Crc({0x02, 0x03, 0x02, 0x12, 0x34})), ZEB_ERR_MODBUS_FAILED},
      {"another function code", one(Crc({0x01, 0x04, 0x02, 0x12, 0x34})), ZEB_ERR_MODBUS_FAILED},
      {"a byte count one too large", one(Crc({0x01, 0x03, 0x03, 0x12, 0x34, 0x56})), ZEB_ERR_MODBUS_READ},
      {"a byte count above the buffer", one(Crc(long_count)), ZEB_ERR_MODBUS_READ},
      {"an exception", one(Crc({0x01, 0x83, 0x02})), ZEB_ERR_MODBUS_FUNCTION},
      {"a late reply, then this one's, without a gap between",
       [&](const Bytes&) {
         Bytes both = Crc({0x01, 0x03, 0x02, 0x66, 0x66});
         both.insert(both.end(), good.begin(), good.end());
         return std::vector<Bytes>{both};
       },
       0},
      {"silence", [](const Bytes&) { return std::vector<Bytes>{}; }, ZEB_ERR_MODBUS_TIMEOUT},
  };
  auto receive = [&](std::size_t n) { return pty.Receive(n, std::chrono::seconds(5)); };
  auto send = [&](const Bytes& b) { pty.Send(b); };
  RunCrafted(cases, 8, receive, send);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 0);
  // The late reply waiting on the line is dropped before the next request.
  pty.Send(Crc({0x01, 0x03, 0x02, 0x66, 0x66}));
  ASSERT_TRUE(mvxtest::WaitUntil([&] {
    pollfd p{pty.slave(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }, std::chrono::seconds(5)));
  RunCrafted({{"after a late reply", one(good), 0}}, 8, receive, send);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 0);
}

// Half the transfers' 1000 ms limit: a transfer that ends before it did
// not wait for it.
constexpr auto kAtOnce = std::chrono::milliseconds(500);

std::uint16_t ReadOne(std::uint32_t link, std::uint16_t address, std::uint32_t* code) {
  std::uint16_t value = 0;
  *code = ZBAS_ModbusTransfer(link, 3, address, &value, 1, 0, -1);
  return value;
}

// Every transfer on a link whose slave is gone answers ZEB_ERR_MODBUS_FAILED
// at once, and keeps doing so.
void ExpectEveryTransferFailsAtOnce(std::uint32_t link) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uint16_t value = 0x5555;
    const auto [code, took] = Guarded("a transfer", [&] { return ZBAS_ModbusTransfer(link, 3, 0, &value, 1, 0, -1); });
    EXPECT_EQ(code, ZEB_ERR_MODBUS_FAILED);
    EXPECT_LT(took, kAtOnce);
    EXPECT_EQ(value, 0x5555);
  }
  std::uint16_t coil = 1;
  EXPECT_EQ(Guarded("a write", [&] { return ZBAS_ModbusTransfer(link, 5, 3, &coil, 1, 0, -1); }).first,
            ZEB_ERR_MODBUS_FAILED);
}

TEST_F(ModbusMasterTest, ATcpServerThatClosesOrResetsFailsEveryTransferAtOnceAndALaterOpenWorks) {
  for (const auto act : {ModbusSlave::Step::kClose, ModbusSlave::Step::kReset}) {
    SCOPED_TRACE(act == ModbusSlave::Step::kClose ? "close" : "reset");
    auto slave = ModbusSlave::Tcp();
    slave->With([](modbus_mapping_t& m) { m.tab_registers[0] = 111; });
    slave->SetScript([act](int n) { return ModbusSlave::Step{n == 1 ? act : ModbusSlave::Step::kAnswer}; });
    OpenTcp(3, slave->port());
    std::uint32_t code = 1;
    EXPECT_EQ(ReadOne(3, 0, &code), 111);
    EXPECT_EQ(code, 0u);
    ExpectEveryTransferFailsAtOnce(3);
    EXPECT_EQ(ZBAS_ModbusGetStatus(3), 0) << "a slave that is gone leaves the link down";
    ASSERT_EQ(ZBAS_ModbusClose(3), 0u);
    OpenTcp(3, slave->port());
    EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
    EXPECT_EQ(ReadOne(3, 0, &code), 111);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(ZBAS_ModbusClose(3), 0u);
  }
}

TEST_F(ModbusMasterTest, AnRtuLineWhoseFarEndClosedFailsEveryTransferAtOnceAndALaterOpenWorks) {
  auto pty = std::make_unique<mvxtest::PtyPair>(kCom);
  OpenRtu(3);
  pty->HangUp();
  ExpectEveryTransferFailsAtOnce(3);
  ASSERT_EQ(ZBAS_ModbusClose(3), 0u);
  pty.reset();  // its link goes with it
  pty = std::make_unique<mvxtest::PtyPair>(kCom);
  auto slave = ModbusSlave::Rtu(pty->master(), 1);
  slave->With([](modbus_mapping_t& m) { m.tab_registers[0] = 111; });
  OpenRtu(3);
  std::uint32_t code = 1;
  EXPECT_EQ(ReadOne(3, 0, &code), 111);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ZBAS_ModbusGetStatus(3), 1);
  slave.reset();  // before its line goes
}

// A slave that answers request 1 late or not at all: that transfer times
// out, and every later one gets its own reply, never the late one.
void ExpectLateAndLostRepliesAnswerNothingLater(std::uint32_t link, ModbusSlave& slave, bool wait_for_late_reply) {
  slave.With([](modbus_mapping_t& m) {
    m.tab_registers[0] = 111;
    m.tab_registers[1] = 222;
    m.tab_registers[2] = 333;
  });
  struct Case {
    const char* what;
    ModbusSlave::Step step;
  };
  const Case cases[] = {{"an answer after the time-out", {ModbusSlave::Step::kAnswer, std::chrono::milliseconds(1200)}},
                        {"no answer", {ModbusSlave::Step::kDrop, {}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int first = slave.requests();
    slave.SetScript([step = c.step, first](int n) { return n == first + 1 ? step : ModbusSlave::Step{}; });
    std::uint32_t code = 1;
    EXPECT_EQ(ReadOne(link, 0, &code), 111);
    EXPECT_EQ(code, 0u);
    std::uint16_t value = 0x5555;
    EXPECT_EQ(Guarded("the transfer left waiting", [&] { return ZBAS_ModbusTransfer(link, 3, 0, &value, 1, 0, -1); })
                  .first,
              ZEB_ERR_MODBUS_TIMEOUT);
    EXPECT_EQ(value, 0x5555);
    if (wait_for_late_reply && c.step.act == ModbusSlave::Step::kAnswer) {
      // The late reply is on the line before the next request goes.
      const int answered = slave.answered();
      ASSERT_TRUE(mvxtest::WaitUntil([&] { return slave.answered() > answered; }, std::chrono::seconds(20)));
    }
    EXPECT_EQ(Guarded("the next transfer", [&] { return ReadOne(link, 1, &code); }).first, 222);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadOne(link, 2, &code), 333);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ZBAS_ModbusGetStatus(link), 0) << "a time-out leaves the link down";
  }
}

TEST_F(ModbusMasterTest, ATcpServerThatAnswersLateOrNotAtAllNeverAnswersALaterRequest) {
  auto slave = ModbusSlave::Tcp();
  OpenTcp(3, slave->port());
  // The late reply comes while the next request waits for its own.
  ExpectLateAndLostRepliesAnswerNothingLater(3, *slave, false);
}

TEST_F(ModbusMasterTest, AnRtuSlaveThatAnswersLateOrNotAtAllNeverAnswersALaterRequest) {
  mvxtest::PtyPair pty(kCom);
  auto slave = ModbusSlave::Rtu(pty.master(), 1);
  OpenRtu(3);
  ExpectLateAndLostRepliesAnswerNothingLater(3, *slave, true);
  slave.reset();
}

TEST_F(ModbusMasterTest, AnRtuRequestWaitsForTheLineToBeQuietForAFrameGap) {
  mvxtest::PtyPair pty(kCom);
  // At 300 baud the gap is 128 ms: the tail of a late reply, a byte every
  // 5 ms, keeps the line busy while the transfer starts.
  ASSERT_EQ(ZBAS_ModBusOpen(3, 0, std::to_string(kCom).c_str(), 1, 300, 0, 0, 8), 0u);
  bool request_inside_tail = false;
  Bytes request;
  std::thread peer([&] {
    // The request is inside the tail when it comes less than a gap after
    // the byte before it; a peer held up for longer (a loaded machine) left
    // the line quiet, and its tail ends there.
    auto sent = std::chrono::steady_clock::now();
    const auto request_seen = [&] {
      pollfd p{pty.master(), POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return false;
      request_inside_tail = std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(128);
      return true;
    };
    for (int i = 0; i < 40; ++i) {
      pty.Send({0x66});
      sent = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (request_seen()) break;
    }
    request = pty.Receive(8, std::chrono::seconds(10));
    pty.Send(Crc({0x01, 0x03, 0x02, 0x12, 0x34}));
  });
  // The transfer starts once the tail has begun.
  ASSERT_TRUE(mvxtest::WaitUntil([&] {
    pollfd p{pty.slave(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }, std::chrono::seconds(10)));
  std::uint16_t value = 0;
  const std::uint32_t code =
      Guarded("a transfer on a busy line", [&] { return ZBAS_ModbusTransfer(3, 3, 0, &value, 1, 0, -1); }).first;
  peer.join();
  EXPECT_EQ(request, Crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})) << "the request went out whole, alone";
  EXPECT_FALSE(request_inside_tail) << "the request waited for the tail to end";
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(value, 0x1234);
}

}  // namespace
