#ifndef MVX_DEVICES_H
#define MVX_DEVICES_H

/*
 * The element of the installed-device list and how each board is listed.
 * Usable from C and C++.
 */

#include <stddef.h>
#include <stdint.h>

#include "mvx/types.h"

/*
 * DeviceNumber, the board types and the field accessors are in mvx/types.h.
 * Bit fields of a device number as the list uses them:
 *
 *   bits 24..31  board type
 *   bits 16..23  unused: zero in numbers built by Mvx_GetDevNum; a ring
 *                module's number keeps them from its master
 *   bits 12..15  board id, 0..15: which board of that model
 *   bits  8..11  ring number of a ring module (0 or 1); all set (0xF) on a
 *                ring master whose modules are to be listed
 *   bits  0..7   slave id of a ring module, 0..63
 */

/*
 * How each board type is listed ("%d" is the board id). Types not named
 * here are opened and closed by enumeration but never listed.
 *
 *   0x02 0x22 0x24  ring masters: their ring modules are listed, not they
 *   0x20  "VRN-9607 (M%d)"     OEM name "VRN-9607"
 *   0x25  "VRN-9637 (M%d)"     only when device property 216 reads 0
 *   0x26  "VRN-9609 (M%d)"     0x27  "VRN-9641 (M%d)", OEM name "VRN-9641"
 *   0x28  "VRN-9661 (M%d)"     0x29  "VRN-9641R (M%d)"
 *   0x2A  "VRN-9681 (M%d)"     0x2B  "VRN-9681R (M%d)"
 *   0x2C  "VRN-9641T (M%d)"    0x2D  "VRN-9641D (M%d)"
 *   0x2E  "VRN-9641K (M%d)"    0x2F  "VRN-9681T (M%d)"
 *   0x30  "ZOL-7981 (M%d)"     0x31  "ZOL-7941 (M%d)"
 *   0x32  "VRN-9641QF (M%d)"   OEM name "VRN-9641QF"
 *   0x33  "VRN-9641DZU (M%d)"  0x36  "VRN-9641-GEW (M%d)"
 *   0x37  "VRN-9681-GEW (M%d)" 0x38  "VRN-9641D-GEW (M%d)"
 *   0x39  "VRN-9641DZU-GEW (M%d)"
 *   0x60  its driver library lists its own devices
 *   0x62  "VRN-9638 (M%d)"     0x80  "VRN-9681QJ (M%d)"
 *   0x81  "VRN-9679-57QN (M%d)" 0x82 "VRN-9679-59QN (M%d)"
 *   0xA7..0xAF  simulated cards "Tessa_VRN-9641", "Tessa_VRN-9661",
 *         "Tessa_VRN-9641R", "Tessa_VRN-9681", "Tessa_VRN-9681R",
 *         "Tessa_VRN-9641T", "Tessa_VRN-9641D", "Tessa_VRN-9641K",
 *         "Tessa_VRN-9681T", each followed by " (M%d)"
 *   0xB4  "GEW-794Y Simulator"  0xB5  "GEW-798Y Simulator" (no board id)
 *   0xD1  "HUZ-7941 (M%d)"     0xD2  "HUZ-7941F (M%d)"
 *   0xD3  "HUZ-7941-GEW (M%d)" 0xD4  "HUZ-7981-GEW (M%d)"
 *   0xD5  "HUZ-7961-GEW (M%d)"
 *
 * An OEM name is "%s (M%d)": the OEM string, a blank, the board id.
 */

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
