#pragma once
// Types that every deliverable of the motion API shares: the result code,
// handles and their record head, device numbers and board types, and the
// export conventions.
#include <stdint.h>

// Marks a function or object as part of a library's exported interface.
// Everything else stays hidden (the build hides symbols by default).
#define MVX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define MVX_EXTERN_C extern "C"
#define MVX_BEGIN_C extern "C" {
#define MVX_END_C }
#else
#define MVX_EXTERN_C extern
#define MVX_BEGIN_C
#define MVX_END_C
#endif

MVX_BEGIN_C

// The result of every export, every driver function and every reply status:
// 0 is success, 0x1000xxxx warnings, codes with bit 31 set errors.
typedef uint32_t MvxErrorCode;

// A handle is a pointer to a record that a driver library makes, owns and
// frees. It starts with a HandleHeader.
typedef void* MvxHandle;

// Byte 0 of every handle record: the kind of record.
enum HandleTag {
  HANDLE_TAG_DEVICE = 0xF1,
  HANDLE_TAG_AXIS = 0xF2,
  HANDLE_TAG_GROUP = 0xF3,  // a group or a robot
  HANDLE_TAG_GROUPED_AXIS = 0xF4,
  HANDLE_TAG_MASTER_DEVICE = 0xF5,
  HANDLE_TAG_CYLINDER = 0xF7,
};

// The common head of every handle record. The API front reads the tag and
// the driver library's file name (from byte 4, NUL-terminated) and nothing
// else; a driver writes exactly the name under which the device's registry
// entry names it.
typedef struct HandleHeader {
  uint8_t tag;
  uint8_t reserved[3];
  char library_name[16];
} HandleHeader;

// The most bytes the front compares of a library name, its terminating zero
// included (the registry value must fit in this many).
#define MVX_DRIVER_NAME_MAX 20

// DeviceNumber: bits 24..31 board type, 12..15 board id, 8..11 ring number
// (all four set on a ring master), 0..7 slave id.
typedef uint32_t DeviceNumber;

static inline DeviceNumber MvxMakeDeviceNumber(uint32_t board_type, uint32_t board_id) {
  return (board_type << 24) + (board_id << 12);
}
static inline uint32_t MvxBoardTypeOf(DeviceNumber n) { return n >> 24; }
static inline uint32_t MvxBoardIdOf(DeviceNumber n) { return (n >> 12) & 0xFu; }
static inline uint32_t MvxRingNumberOf(DeviceNumber n) { return (n >> 8) & 0xFu; }
static inline uint32_t MvxSlaveIdOf(DeviceNumber n) { return n & 0xFFu; }

// Board models, by the top byte of the device number.
enum BoardType {
  BOARD_TYPE_02 = 0x02,
  BOARD_TYPE_20 = 0x20,
  BOARD_TYPE_22 = 0x22,
  BOARD_TYPE_24 = 0x24,
  BOARD_TYPE_25 = 0x25,
  BOARD_TYPE_26 = 0x26,
  BOARD_TYPE_27 = 0x27,
  BOARD_TYPE_28 = 0x28,
  BOARD_TYPE_29 = 0x29,
  BOARD_TYPE_2A = 0x2A,
  BOARD_TYPE_2B = 0x2B,
  BOARD_TYPE_2C = 0x2C,
  BOARD_TYPE_2D = 0x2D,
  BOARD_TYPE_2E = 0x2E,
  BOARD_TYPE_2F = 0x2F,
  BOARD_TYPE_30 = 0x30,
  BOARD_TYPE_31 = 0x31,
  BOARD_TYPE_32 = 0x32,
  BOARD_TYPE_33 = 0x33,
  BOARD_TYPE_36 = 0x36,
  BOARD_TYPE_37 = 0x37,
  BOARD_TYPE_38 = 0x38,
  BOARD_TYPE_39 = 0x39,
  BOARD_TYPE_60 = 0x60,  // the driver lists its own devices; one registry key per type
  BOARD_TYPE_62 = 0x62,
  BOARD_TYPE_80 = 0x80,
  BOARD_TYPE_81 = 0x81,
  BOARD_TYPE_82 = 0x82,
  // Simulated cards.
  BOARD_TYPE_A7 = 0xA7,
  BOARD_TYPE_A8 = 0xA8,
  BOARD_TYPE_A9 = 0xA9,
  BOARD_TYPE_AA = 0xAA,
  BOARD_TYPE_AB = 0xAB,
  BOARD_TYPE_AC = 0xAC,
  BOARD_TYPE_AD = 0xAD,
  BOARD_TYPE_AE = 0xAE,  // the SCARA robot model
  BOARD_TYPE_AF = 0xAF,
  BOARD_TYPE_B4 = 0xB4,  // simulated master-ring devices
  BOARD_TYPE_B5 = 0xB5,
  BOARD_TYPE_D1 = 0xD1,
  BOARD_TYPE_D2 = 0xD2,
  BOARD_TYPE_D3 = 0xD3,
  BOARD_TYPE_D4 = 0xD4,
  BOARD_TYPE_D5 = 0xD5,
};

MVX_END_C

// Registry key of the installed devices, below HKEY_LOCAL_MACHINE; one
// subkey "Dev#%08x" per device number.
#define MVX_MOTION_DEVICE_KEY "SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\"
