/*
 * Turns a Modbus transfer into request bytes and reply bytes back into values; it neither sends
 * nor receives. BuildModbusRequest lays out the frame by function code, taking write values from
 * the caller's buffer or, without one, from VR registers. DecodeModbusReply puts read values into
 * registers, the buffer or both. Frames here start at the unit byte and carry no checksum:
 * ModbusCrc16 and ModbusTcpHeader serve the serial and TCP wrapping. Elements are held in the
 * machine's byte order, and each 16-bit word is turned high byte first for the wire.
 */
#include "basic/comm/modbus_frames.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "basic/comm/vr_region.h"
#include "platform/core/numeric.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// The serial line standard's two tables: the high and the low byte of the
// reflected 0xA001 remainder of every byte value.
struct CrcTables {
  std::array<std::uint8_t, 256> hi{};
  std::array<std::uint8_t, 256> lo{};
};

// Evaluated at compile time. Each byte value is put through eight shift steps, with the polynomial
// applied when a 1 falls out. For i = 1 the remainder ends as 0xC0C1, so hi[1] is 0xC1 and lo[1]
// is 0xC0.
constexpr CrcTables MakeCrcTables() {
  CrcTables t;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    // The standard's tables are indexed so that the running high byte
    // picks the entry: hi holds the low byte of the remainder.
    t.hi[i] = static_cast<std::uint8_t>(crc & 0xFFu);
    t.lo[i] = static_cast<std::uint8_t>(crc >> 8);
  }
  return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

constexpr std::uint32_t kOk = 0;
// Limits per request, in coils or registers. Reads above theirs are clamped, writes above theirs
// are refused. Each keeps the data small enough for the one-byte count: 2000 bits and 125
// registers are both 250 bytes, 800 coils are 100 and 100 registers are 200.
constexpr unsigned kBitReadMax = 2000;
constexpr unsigned kRegisterReadMax = 125;
constexpr unsigned kCoilWriteMax = 800;
constexpr unsigned kRegisterWriteMax = 100;

// Types 0 to 5 are unsigned and signed 16-bit, unsigned and signed 32-bit, float and double. The
// coil functions also accept other type values and treat their elements as single bytes.
bool IsRegisterType(ModbusDataType type) { return type >= 0 && type <= 5; }

// Bytes one element takes in the caller's buffer: 2 for type 0, 4 for type 2, 8 for type 5, and 1
// for a type outside the register types.
unsigned ElementSize(ModbusDataType type) { return IsRegisterType(type) ? 2 * ModbusRegistersPerElement(type) : 1; }

// The low byte of the integer a value truncates to (exact for any finite
// value; 256 is off).
std::uint8_t LowByteOfInteger(double v) {
  // NaN and infinity have no integer part to take, so they count as off.
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(std::trunc(v), 256.0);
  // fmod keeps the sign of its argument, and a negative double must not be cast to an unsigned
  // byte. -1 becomes 255, so it counts as on, while 0.7 truncates to 0 and is off.
  if (m < 0) m += 256.0;
  return static_cast<std::uint8_t>(m);
}

// One VR value as an element of the type, in memory order, into out
// (ElementSize(type) bytes).
void VrToElement(double v, ModbusDataType type, std::uint8_t* out) {
  switch (type) {
    case 0: {
      // Going through a wide integer keeps the low 16 bits instead of converting an out-of-range
      // double directly, which is undefined: 65537 gives 1.
      const auto x = static_cast<std::uint16_t>(platform::TruncToI64(v));
      std::memcpy(out, &x, sizeof x);
      break;
    }
    case 1: {
      const auto x = static_cast<std::uint16_t>(platform::TruncToI32(v));
      std::memcpy(out, &x, sizeof x);
      break;
    }
    case 2: {
      const auto x = static_cast<std::uint32_t>(platform::TruncToI64(v));
      std::memcpy(out, &x, sizeof x);
      break;
    }
    case 3: {
      const std::int32_t x = platform::TruncToI32(v);
      std::memcpy(out, &x, sizeof x);
      break;
    }
    case 4: {
      const auto x = static_cast<float>(v);
      std::memcpy(out, &x, sizeof x);
      break;
    }
    // Takes type 5 and would take an unknown type too, writing 8 bytes. Callers must therefore let
    // only register types in.
    default: std::memcpy(out, &v, sizeof v); break;
  }
}

// Element i of an image of the type, as a VR value.
double ElementToVr(const std::uint8_t* image, ModbusDataType type) {
  // Every type here converts to double without loss. memcpy is used because the image is a byte
  // array with no promised alignment for wider types.
  switch (type) {
    case 0: { std::uint16_t x; std::memcpy(&x, image, sizeof x); return x; }
    case 1: { std::int16_t x; std::memcpy(&x, image, sizeof x); return x; }
    case 2: { std::uint32_t x; std::memcpy(&x, image, sizeof x); return x; }
    case 3: { std::int32_t x; std::memcpy(&x, image, sizeof x); return x; }
    case 4: { float x; std::memcpy(&x, image, sizeof x); return x; }
    default: { double x; std::memcpy(&x, image, sizeof x); return x; }
  }
}

// Whether the coil of a caller's element is on.
bool ElementCoil(const std::uint8_t* element, ModbusDataType type) {
  switch (type) {
    // On a little-endian machine element[0] is the low byte, so an integer 256 is off, the same
    // result LowByteOfInteger gives for a register holding 256.
    case 0:
    case 1:
    case 2:
    case 3: return element[0] != 0;  // the low byte, taken directly
    case 4: { float x; std::memcpy(&x, element, sizeof x); return LowByteOfInteger(x) != 0; }
    case 5: { double x; std::memcpy(&x, element, sizeof x); return LowByteOfInteger(x) != 0; }
    default: return element[0] != 0;
  }
}

// One bit (0 or 1) as a caller's element of the type.
void BitToElement(bool on, ModbusDataType type, std::uint8_t* out) {
  if (IsRegisterType(type)) {
    VrToElement(on ? 1.0 : 0.0, type, out);
  } else {
    out[0] = on ? 1 : 0;
  }
}

// Writes high byte first whatever the machine's order: 0x1234 becomes 0x12, 0x34. Bits above the
// low 16 are dropped, so callers check ranges beforehand.
void PutU16(std::uint8_t* at, unsigned v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v & 0xFFu);
}

// The n coils a write sends, from the caller's buffer or the VRs.
std::uint32_t SourceCoils(const ModbusTransferArgs& a, unsigned n, std::vector<bool>* coils) {
  coils->resize(n);
  // The caller's buffer wins when both sources are given. Its elements lie ElementSize apart, so
  // coils given as type 2 are read from every fourth byte.
  if (a.data != nullptr) {
    const auto* p = static_cast<const std::uint8_t*>(a.data);
    for (unsigned i = 0; i < n; ++i) (*coils)[i] = ElementCoil(p + i * ElementSize(a.type), a.type);
    return kOk;
  }
  std::vector<double> values(n);
  // The cast needs a first_vr of zero or more; MissingSource has ensured that for a null buffer
  // before this is called.
  if (!vr::ReadRange(static_cast<std::uint64_t>(a.first_vr), n, values.data())) return ZEB_ERR_INVALID_PARAM;
  for (unsigned i = 0; i < n; ++i) (*coils)[i] = LowByteOfInteger(values[i]) != 0;
  return kOk;
}

// The memory image of n elements of a register type a write sends.
std::uint32_t SourceImage(const ModbusTransferArgs& a, unsigned n, std::vector<std::uint8_t>* image) {
  const unsigned size = ElementSize(a.type);
  image->assign(static_cast<std::size_t>(n) * size, 0);
  if (a.data != nullptr) {
    // The buffer already holds elements of the type and is copied unchanged; only register values
    // need converting. It must hold n elements.
    std::memcpy(image->data(), a.data, image->size());
    return kOk;
  }
  std::vector<double> values(n);
  if (!vr::ReadRange(static_cast<std::uint64_t>(a.first_vr), n, values.data())) return ZEB_ERR_INVALID_PARAM;
  for (unsigned i = 0; i < n; ++i) VrToElement(values[i], a.type, image->data() + static_cast<std::size_t>(i) * size);
  return kOk;
}

// A negative first_vr means that no registers are named. A write needs at least one of the two
// sources.
bool MissingSource(const ModbusTransferArgs& a) { return a.data == nullptr && a.first_vr < 0; }

// A VR run the transfer would touch must lie inside the register cells.
bool VrRunFits(const ModbusTransferArgs& a, unsigned n) {
  // Without registers there is nothing to fit, so a negative first_vr passes.
  return a.first_vr < 0 || vr::RangeFits(static_cast<std::uint64_t>(a.first_vr), n);
}

}  // namespace

// Zero marks a type that is not a register type. Three doubles take 12 registers.
unsigned ModbusRegistersPerElement(ModbusDataType type) {
  static constexpr unsigned kPer[] = {1, 1, 2, 2, 2, 4};
  return IsRegisterType(type) ? kPer[type] : 0;
}

// The running remainder starts at 0xFFFF, which is also the answer for no data. hi ends up in the
// low byte of the result, the byte a serial frame sends first. For the single byte 0x00 the index
// is 0xFF, both table entries are 0x40, and the result is 0x40BF.
std::uint16_t ModbusCrc16(const std::uint8_t* data, std::size_t size) {
  std::uint8_t hi = 0xFF, lo = 0xFF;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t index = hi ^ data[i];
    hi = lo ^ kCrcTables.hi[index];
    lo = kCrcTables.lo[index];
  }
  return static_cast<std::uint16_t>(hi | (lo << 8));
}

std::uint32_t BuildModbusRequest(const ModbusTransferArgs& a, ModbusRequest* request) {
  std::uint8_t* b = request->bytes.data();
  // The length is set only once a request is complete. A refusal leaves it at 0, though some bytes
  // may already have been written.
  request->length = 0;
  // Only the low 16 bits of the count are used.
  const unsigned n = static_cast<std::uint16_t>(a.count);
  const unsigned start = a.start;
  b[0] = a.unit;
  b[1] = a.function;
  PutU16(b + 2, start);
  switch (a.function) {
    case 1:
    case 2: {
      unsigned q = n;
      // A count of 3000 asks for 2000 coils. The address check uses the clamped number, while the
      // register check uses the full count.
      if (q > kBitReadMax) {
        q = kBitReadMax;
      } else if (q == 0) {
        return ZEB_ERR_MODBUS_ADDR_COUNT;
      }
      if (start + q > 0xFFFF) return ZEB_ERR_MODBUS_ADDRESS;
      if (!VrRunFits(a, n)) return ZEB_ERR_INVALID_PARAM;
      PutU16(b + 4, q);
      request->length = 6;
      return kOk;
    }
    case 3:
    case 4: {
      if (!IsRegisterType(a.type)) return ZEB_ERR_INVALID_PARAM;
      if (n == 0) return ZEB_ERR_MODBUS_ADDR_COUNT;
      // Counted wide: a register count that wrapped would ask for a few.
      unsigned r = n * ModbusRegistersPerElement(a.type);
      // The order decides which requests are refused. Fifty doubles from address 65400 are 200
      // registers: function 3 refuses them because 65600 is beyond 0xFFFF, while function 4 first
      // clamps to 125 and passes with 65525.
      if (a.function == 3) {
        // Holding registers test the range before the clamp.
        if (start + r > 0xFFFF) return ZEB_ERR_MODBUS_ADDRESS;
        if (r > kRegisterReadMax) r = kRegisterReadMax;
      } else {
        if (r > kRegisterReadMax) r = kRegisterReadMax;
        if (start + r > 0xFFFF) return ZEB_ERR_MODBUS_ADDRESS;
      }
      if (!VrRunFits(a, n)) return ZEB_ERR_INVALID_PARAM;
      PutU16(b + 4, r);
      request->length = 6;
      return kOk;
    }
    case 5: {
      if (MissingSource(a)) return ZEB_ERR_INVALID_PARAM;
      if (a.data == nullptr && !VrRunFits(a, 1)) return ZEB_ERR_INVALID_PARAM;
      std::vector<bool> coil;
      if (std::uint32_t code = SourceCoils(a, 1, &coil); code != kOk) return code;
      // A single coil is sent as 0xFF00 for on and 0x0000 for off. The count plays no part; one
      // element is taken.
      b[4] = coil[0] ? 0xFF : 0x00;
      b[5] = 0x00;
      request->length = 6;
      return kOk;
    }
    case 6: {
      if (MissingSource(a)) return ZEB_ERR_INVALID_PARAM;
      // This function carries one register, so only the two 16-bit types fit.
      if (a.type != 0 && a.type != 1) return ZEB_ERR_INVALID_PARAM;
      if (a.data == nullptr && !VrRunFits(a, 1)) return ZEB_ERR_INVALID_PARAM;
      std::vector<std::uint8_t> image;
      if (std::uint32_t code = SourceImage(a, 1, &image); code != kOk) return code;
      // The image is in machine order, so the value is loaded as a number and PutU16 sets the wire
      // order.
      std::uint16_t value;
      std::memcpy(&value, image.data(), sizeof value);
      PutU16(b + 4, value);
      request->length = 6;
      return kOk;
    }
    case 15: {
      if (MissingSource(a)) return ZEB_ERR_INVALID_PARAM;
      // More coils than one request carries is refused: sending the first
      // ones and answering success would lose the rest unseen.
      if (n > kCoilWriteMax || n == 0) return ZEB_ERR_MODBUS_ADDR_COUNT;
      if (start + n > 0xFFFF) return ZEB_ERR_MODBUS_ADDRESS;
      if (a.data == nullptr && !VrRunFits(a, n)) return ZEB_ERR_INVALID_PARAM;
      std::vector<bool> coils;
      if (std::uint32_t code = SourceCoils(a, n, &coils); code != kOk) return code;
      const unsigned bytes = (n + 7) / 8;
      PutU16(b + 4, n);
      b[6] = static_cast<std::uint8_t>(bytes);
      // The bits are only ever set below, so bytes left from earlier use of the request must be
      // cleared first.
      std::memset(b + 7, 0, bytes);
      for (unsigned i = 0; i < n; ++i) {
        // Coils fill each byte from its lowest bit. With 10 coils there are 2 data bytes, and coil
        // 9 is bit 1 of the second.
        if (coils[i]) b[7 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      }
      request->length = 7 + bytes;
      return kOk;
    }
    case 16: {
      if (MissingSource(a)) return ZEB_ERR_INVALID_PARAM;
      if (!IsRegisterType(a.type)) return ZEB_ERR_INVALID_PARAM;
      if (n == 0) return ZEB_ERR_MODBUS_ADDR_COUNT;
      const unsigned r = n * ModbusRegistersPerElement(a.type);
      if (start + r > 0xFFFF) return ZEB_ERR_MODBUS_ADDRESS;
      // The limit counts registers, not elements: 25 doubles are exactly 100 and pass, 26 are 104
      // and are refused.
      if (r > kRegisterWriteMax) return ZEB_ERR_MODBUS_ADDR_COUNT;
      if (a.data == nullptr && !VrRunFits(a, n)) return ZEB_ERR_INVALID_PARAM;
      std::vector<std::uint8_t> image;
      if (std::uint32_t code = SourceImage(a, n, &image); code != kOk) return code;
      PutU16(b + 4, r);
      b[6] = static_cast<std::uint8_t>(2 * r);
      // Bytes are swapped within a word, but the words keep their memory order. On a little-endian
      // machine the 32-bit value 0x12345678 goes out as 56 78 12 34. DecodeModbusReply relies on
      // the same order.
      for (unsigned k = 0; k < r; ++k) {
        std::uint16_t word;
        std::memcpy(&word, image.data() + 2 * k, sizeof word);
        PutU16(b + 7 + 2 * k, word);
      }
      request->length = 7 + 2 * r;
      return kOk;
    }
    default: return ZEB_ERR_MODBUS_FUNCTION;
  }
}

// Writes exactly six bytes. The unit byte that follows on the wire is already the first byte of
// the request.
void ModbusTcpHeader::Encode(std::uint8_t* out) const {
  PutU16(out, transaction);
  PutU16(out + 2, protocol);
  PutU16(out + 4, length);
}

// The reverse of Encode; the input must hold at least six bytes.
ModbusTcpHeader ModbusTcpHeader::Decode(const std::uint8_t* in) {
  auto u16 = [in](std::size_t at) { return static_cast<std::uint16_t>((in[at] << 8) | in[at + 1]); };
  return ModbusTcpHeader{u16(0), u16(2), u16(4)};
}

// Length of the normal reply from the unit byte on, without checksum, worked out from the quantity
// in the request. Reading 10 coils gives 5 bytes, reading 10 registers gives 23, and writes give
// 6. Zero means a request that is too short or an unknown function.
std::size_t ModbusReplyLimit(const std::uint8_t* request, std::size_t length) {
  if (length < 6) return 0;
  const unsigned quantity = (request[4] << 8) | request[5];
  switch (request[1]) {
    case 1:
    case 2: return 3 + (quantity + 7) / 8;
    case 3:
    case 4: return 3 + 2 * static_cast<std::size_t>(quantity);
    case 5:
    case 6:
    case 15:
    case 16: return 6;
    default: return 0;
  }
}

// The mask drops the top bit of the function byte, so an exception reply such as 0x83 still
// matches its request for function 3.
bool ModbusReplyMatches(const std::uint8_t* request, const std::uint8_t* reply, std::size_t reply_length) {
  return reply_length >= 2 && reply[0] == request[0] && (reply[1] & 0x7Fu) == request[1];
}

std::uint32_t DecodeModbusReply(const std::uint8_t* reply, std::size_t length, const ModbusTransferArgs& a) {
  if (length < 2) return ZEB_ERR_MODBUS_READ;
  const unsigned n = static_cast<std::uint16_t>(a.count);
  switch (reply[1]) {
    case 1:
    case 2: {
      if (length < 3) return ZEB_ERR_MODBUS_READ;
      const unsigned bytes = reply[2];
      // The byte count must be what the requested coils need, 2 for 10 coils, and the reply must
      // really hold that many bytes before any bit is read.
      if (bytes != (n + 7) / 8 || length < 3 + bytes) return ZEB_ERR_MODBUS_READ;
      if (MissingSource(a)) return ZEB_ERR_INVALID_PARAM;
      const std::uint8_t* bits = reply + 3;
      auto bit = [bits](unsigned i) { return ((bits[i / 8] >> (i % 8)) & 1u) != 0; };
      // Registers are written before the buffer, so if they are refused the caller's buffer stays
      // untouched.
      if (a.first_vr >= 0) {
        std::vector<double> values(n);
        for (unsigned i = 0; i < n; ++i) values[i] = bit(i) ? 1.0 : 0.0;
        if (!vr::WriteRange(static_cast<std::uint64_t>(a.first_vr), n, values.data())) return ZEB_ERR_INVALID_PARAM;
      }
      if (a.data != nullptr) {
        auto* out = static_cast<std::uint8_t*>(a.data);
        for (unsigned i = 0; i < n; ++i) BitToElement(bit(i), a.type, out + static_cast<std::size_t>(i) * ElementSize(a.type));
      }
      return kOk;
    }
    case 3:
    case 4: {
      if (length < 3 || !IsRegisterType(a.type)) return ZEB_ERR_MODBUS_READ;
      const unsigned bytes = reply[2];
      // Exactly the elements asked for: a byte more would be copied past
      // the caller's buffer.
      if (bytes != n * ElementSize(a.type) || length < 3 + bytes) return ZEB_ERR_MODBUS_READ;
      std::vector<std::uint8_t> image(bytes);
      // Each pair arrives high byte first and is stored as a machine-order word, undoing the split
      // made when a request is built. The words are not reordered.
      for (unsigned k = 0; k < bytes / 2; ++k) {
        const auto word = static_cast<std::uint16_t>((reply[3 + 2 * k] << 8) | reply[4 + 2 * k]);
        std::memcpy(image.data() + 2 * k, &word, sizeof word);
      }
      if (a.first_vr >= 0) {
        std::vector<double> values(n);
        for (unsigned i = 0; i < n; ++i) values[i] = ElementToVr(image.data() + static_cast<std::size_t>(i) * ElementSize(a.type), a.type);
        if (!vr::WriteRange(static_cast<std::uint64_t>(a.first_vr), n, values.data())) return ZEB_ERR_INVALID_PARAM;
      }
      if (a.data != nullptr) std::memcpy(a.data, image.data(), bytes);
      return kOk;
    }
    // Write replies bring no values to store, so the function byte alone decides the answer.
    case 5:
    case 6:
    case 15:
    case 16: return kOk;
    // An exception reply also ends here, since its function byte has 0x80 added and equals none of
    // the cases.
    default: return ZEB_ERR_MODBUS_FUNCTION;
  }
}

}  // namespace zeb
