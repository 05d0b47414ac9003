#ifndef MVX_DEVICES_H
#define MVX_DEVICES_H

/*
 * Device numbers, board types and the element of the installed-device list.
 * Usable from C and C++.
 */

#include <stddef.h>
#include <stdint.h>

/*
 * DeviceNumber: the one number by which every board and ring module is
 * named (API, registry, pipe requests, configuration).
 *
 *   bits 24..31  board type (MvxBoardType)
 *   bits 16..23  unused: zero in numbers built by Mvx_GetDevNum; a ring
 *                module's number keeps them from its master
 *   bits 12..15  board id, 0..15: which board of that model
 *   bits  8..11  ring number of a ring module (0 or 1); all set (0xF) on a
 *                ring master itself
 *   bits  0..7   slave id of a ring module, 0..63
 */
typedef uint32_t DeviceNumber;

#define MVX_DEVNUM_BOARD_TYPE_SHIFT 24u
#define MVX_DEVNUM_BOARD_ID_SHIFT 12u
#define MVX_DEVNUM_BOARD_ID_MASK 0x0000F000u
#define MVX_DEVNUM_RING_SHIFT 8u
#define MVX_DEVNUM_RING_MASK 0x00000F00u
#define MVX_DEVNUM_SLAVE_ID_MASK 0x000000FFu
/* Ring bits of a ring master whose modules are to be listed. */
#define MVX_DEVNUM_RING_MASTER 0x00000F00u

static inline uint32_t MvxDevNumBoardType(DeviceNumber n) { return n >> MVX_DEVNUM_BOARD_TYPE_SHIFT; }
static inline uint32_t MvxDevNumBoardId(DeviceNumber n) {
  return (n & MVX_DEVNUM_BOARD_ID_MASK) >> MVX_DEVNUM_BOARD_ID_SHIFT;
}
static inline uint32_t MvxDevNumRing(DeviceNumber n) { return (n & MVX_DEVNUM_RING_MASK) >> MVX_DEVNUM_RING_SHIFT; }
static inline uint32_t MvxDevNumSlaveId(DeviceNumber n) { return n & MVX_DEVNUM_SLAVE_ID_MASK; }

/*
 * Board types (bits 24..31 of a device number) with the model each one is
 * listed as. "%d" stands for the board id. Types not named here are opened
 * and closed by enumeration but never listed.
 */
enum MvxBoardType {
  BOARD_TYPE_02 = 0x02, /* ring master: its modules are listed, not itself */
  BOARD_TYPE_20 = 0x20, /* "VRN-9607 (M%d)", OEM name "VRN-9607" */
  BOARD_TYPE_22 = 0x22, /* ring master */
  BOARD_TYPE_24 = 0x24, /* ring master */
  BOARD_TYPE_25 = 0x25, /* "VRN-9637 (M%d)", listed only when device property 216 reads 0 */
  BOARD_TYPE_26 = 0x26, /* "VRN-9609 (M%d)" */
  BOARD_TYPE_27 = 0x27, /* "VRN-9641 (M%d)", OEM name "VRN-9641" */
  BOARD_TYPE_28 = 0x28, /* "VRN-9661 (M%d)" */
  BOARD_TYPE_29 = 0x29, /* "VRN-9641R (M%d)" */
  BOARD_TYPE_2A = 0x2A, /* "VRN-9681 (M%d)" */
  BOARD_TYPE_2B = 0x2B, /* "VRN-9681R (M%d)" */
  BOARD_TYPE_2C = 0x2C, /* "VRN-9641T (M%d)" */
  BOARD_TYPE_2D = 0x2D, /* "VRN-9641D (M%d)" */
  BOARD_TYPE_2E = 0x2E, /* "VRN-9641K (M%d)" */
  BOARD_TYPE_2F = 0x2F, /* "VRN-9681T (M%d)" */
  BOARD_TYPE_30 = 0x30, /* "ZOL-7981 (M%d)" */
  BOARD_TYPE_31 = 0x31, /* "ZOL-7941 (M%d)" */
  BOARD_TYPE_32 = 0x32, /* "VRN-9641QF (M%d)", OEM name "VRN-9641QF" */
  BOARD_TYPE_33 = 0x33, /* "VRN-9641DZU (M%d)" */
  BOARD_TYPE_36 = 0x36, /* "VRN-9641-GEW (M%d)" */
  BOARD_TYPE_37 = 0x37, /* "VRN-9681-GEW (M%d)" */
  BOARD_TYPE_38 = 0x38, /* "VRN-9641D-GEW (M%d)" */
  BOARD_TYPE_39 = 0x39, /* "VRN-9641DZU-GEW (M%d)" */
  BOARD_TYPE_60 = 0x60, /* its driver library lists its own devices */
  BOARD_TYPE_62 = 0x62, /* "VRN-9638 (M%d)" */
  BOARD_TYPE_80 = 0x80, /* "VRN-9681QJ (M%d)" */
  BOARD_TYPE_81 = 0x81, /* "VRN-9679-57QN (M%d)" */
  BOARD_TYPE_82 = 0x82, /* "VRN-9679-59QN (M%d)" */
  BOARD_TYPE_A7 = 0xA7, /* "Tessa_VRN-9641 (M%d)", simulated card */
  BOARD_TYPE_A8 = 0xA8, /* "Tessa_VRN-9661 (M%d)", simulated card */
  BOARD_TYPE_A9 = 0xA9, /* "Tessa_VRN-9641R (M%d)", simulated card */
  BOARD_TYPE_AA = 0xAA, /* "Tessa_VRN-9681 (M%d)", simulated card */
  BOARD_TYPE_AB = 0xAB, /* "Tessa_VRN-9681R (M%d)", simulated card */
  BOARD_TYPE_AC = 0xAC, /* "Tessa_VRN-9641T (M%d)", simulated card */
  BOARD_TYPE_AD = 0xAD, /* "Tessa_VRN-9641D (M%d)", simulated card */
  BOARD_TYPE_AE = 0xAE, /* "Tessa_VRN-9641K (M%d)", simulated card (SCARA robot) */
  BOARD_TYPE_AF = 0xAF, /* "Tessa_VRN-9681T (M%d)", simulated card */
  BOARD_TYPE_B4 = 0xB4, /* "GEW-794Y Simulator", simulated master-ring device */
  BOARD_TYPE_B5 = 0xB5, /* "GEW-798Y Simulator", simulated master-ring device */
  BOARD_TYPE_D1 = 0xD1, /* "HUZ-7941 (M%d)" */
  BOARD_TYPE_D2 = 0xD2, /* "HUZ-7941F (M%d)" */
  BOARD_TYPE_D3 = 0xD3, /* "HUZ-7941-GEW (M%d)" */
  BOARD_TYPE_D4 = 0xD4, /* "HUZ-7981-GEW (M%d)" */
  BOARD_TYPE_D5 = 0xD5  /* "HUZ-7961-GEW (M%d)" */
};

/* Size of the display-name field of a list entry, its zero byte included. */
#define MVX_DEVICE_NAME_SIZE 50

/*
 * One entry of the installed-device list that Mvx_GetAvailableDevs fills.
 * An interface format: driver libraries fill the same layout. After the last
 * entry of a list comes one entry whose 56 bytes are all zero.
 */
typedef struct DeviceListEntry {
  DeviceNumber device_number;        /* offset 0 */
  char name[MVX_DEVICE_NAME_SIZE];   /* offset 4: ASCII, zero-terminated */
  uint16_t driver_value;             /* offset 54: only a board-type-0x60 driver's
                                        list provides it; passed on unread */
} DeviceListEntry;

#ifdef __cplusplus
#define MVX_DEVICES_STATIC_ASSERT static_assert
#else
#define MVX_DEVICES_STATIC_ASSERT _Static_assert
#endif
MVX_DEVICES_STATIC_ASSERT(sizeof(DeviceListEntry) == 56, "DeviceListEntry is 56 bytes");
MVX_DEVICES_STATIC_ASSERT(offsetof(DeviceListEntry, name) == 4, "name at offset 4");
MVX_DEVICES_STATIC_ASSERT(offsetof(DeviceListEntry, driver_value) == 54, "16-bit value at offset 54");
#undef MVX_DEVICES_STATIC_ASSERT

#endif /* MVX_DEVICES_H */
