#pragma once
// Every exported function of the motion API (libKRVMOT.so), for C and C++
// alike. Each export has its function type, named once (MvxFn_<name>), and
// its declaration right below it. The front's forwarders and every driver
// library define their functions against these types with C linkage, so a
// definition of another type is a compile error: a double where an integer
// is expected travels in another register, so both sides must agree
// exactly. A program that loads a library itself can use the same types for
// the pointers it looks up.
//
// Handles. Mvx_DevOpen gives a device handle, Mvx_AxOpen an axis handle,
// Mvx_GpAddAxis a group handle, Mvx_RbOpen a robot handle (a group handle
// too), Mvx_CYLCreate a cylinder handle. Open and create functions take a
// pointer to the handle that they fill; the close functions,
// Mvx_GpResetPath and Mvx_RbResetPath take a pointer to the handle;
// Mvx_GpAddAxis takes a pointer to the group handle and the axis handle;
// all others take the handle by value.
//
// Pointers. A pointer to a single value is an output (the export writes it
// on success) unless it is const or the comment says in/out. Arrays say
// their element count.
//
// Units. Positions and distances are in user units, velocities in user
// units per second, accelerations and decelerations in user units per
// second squared. An axis's user unit is MVX_PROP_AX_PLS_PER_UNIT /
// MVX_PROP_AX_PPU_DENOMINATOR pulses (1.0 until set); a group's
// velocities and accelerations use its first member's unit. A robot's
// world coordinates are X, Y, Z in user units and RZ in degrees; its
// joints are in their axes' user units. Values are converted to whole
// pulses on the way to the card: positions rounded half away from zero,
// velocities and accelerations truncated toward zero.
//
// Group arrays. The group, robot and path moves take one value per member,
// in member order (ascending axis number), with a pointer to the element
// count: in, the number of values given; a count that does not fit the
// group is replaced by the count it needs and the call answers
// MVX_ERR_INVALID_INPUT_PARAM, so a second call with it goes through.
// Arc directions: 0 clockwise, 1 counter-clockwise in the reference
// plane (MVX_PROP_GP_REF_PLANE: 0 members 0 and 1, 1 members 1 and 2,
// 2 members 0 and 2).
//
// Results. Every export returns an MvxErrorCode (mvx/error_codes.h;
// Mvx_GetErrorMessage gives its text) unless it says otherwise. Besides
// the codes named with each export, any of them can answer:
//   MVX_ERR_INVALID_HANDLE          a null handle, a handle of a kind the
//                                   export does not take, a handle of a
//                                   device already closed, or a failed
//                                   exchange with the card's service;
//   MVX_ERR_INVALID_INPUT_PARAM     a null pointer that the export needs, or
//                                   a value out of its range;
//   MVX_ERR_FUNCTION_NOT_SUPPORTED  the device's driver library lacks the
//                                   export, or the card model lacks the
//                                   feature it needs;
//   MVX_ERR_INVALID_GROUP_HANDLE    (group exports) not a group, or a group
//                                   that has no member on the card.
//
// Motion commands. An export that posts a command to an axis, group or
// robot (moves, homing, jog, stops, velocity and target changes, pause and
// resume, couplings, phase shifts, superimposed moves, path starts, robot
// moves and external drive) answers the card's verdict on that command,
// reached in the card cycle that took it: 0 only when the card accepted
// it, else the card's refusal (0x800050xx to 0x800055xx), and the command
// then changed nothing but what its refusal names. The same code is what
// Mvx_GetLastError of the axis, group or robot reads, as it always did. The
// reply costs no further exchange with the card. Each export's "Card:"
// line names its own refusals; besides those, any of them can answer:
//   MVX_ERR_AX_INVALID_STATE            the axis (a member of the group) is
//                                       not in a state that takes the
//                                       command, is blocked, or follows a
//                                       master;
//   MVX_ERR_GP_INVALID_STATE            (groups, robot) the group is not in
//                                       a state that takes the command;
//   MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED  the card model lacks the command;
//   MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED, _NEGATIVE_HARD_LIMIT_EXCEEDED,
//   MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED, _NEGATIVE_SOFT_LIMIT_EXCEEDED,
//   MVX_ERR_AX_ALARM_HAPPENED, MVX_ERR_AX_EMERGENCY_HAPPENED
//                                       a motion that would start into a
//                                       limit, or with the alarm or the
//                                       emergency input on (the axis then
//                                       stands in error stop).
// Later verdicts. What the card finds after the cycle that took the command
// is not in its reply: the end of the motion, and an error stop on its way
// (a limit or alarm reached, a follower that cannot keep up, a robot joint
// turning too fast, a path segment that cannot start). Mvx_GetLastError
// reads such a code from the cycle it is reached in; the state exports
// (mvx/states.h) show its effect. A group's or robot's velocity change,
// pause or resume that comes in the cycle a new segment of its motion
// starts is carried out in the next cycle: it answers 0, and a refusal
// found then is the group's last error.
//
// "Other boards only": the simulated card's driver does not have the
// export, so on a simulated card it answers MVX_ERR_FUNCTION_NOT_SUPPORTED
// after the handle checks; the arguments go unchanged to another board's
// driver, which defines what they mean.
#include <stdint.h>

#include "mvx/states.h"
#include "mvx/types.h"

MVX_BEGIN_C

typedef struct DeviceListEntry DeviceListEntry;  // mvx/devices.h

// ---- Local exports

// The low 32 bits of `value`. Takes no handle and calls no driver.
typedef uint32_t MvxFn_GetAddress(uint64_t value);
MVX_EXPORT MvxFn_GetAddress Mvx_GetAddress;

// Lists the installed devices that open: fills list[0 .. capacity - 1]
// with one entry per usable device and, when room is left, an all-zero end
// entry; *count receives the number of devices listed (end entry not
// counted). MVX_SUCCESS, also when no device is installed;
// MVX_ERR_INVALID_INPUT_PARAM for a null count, or a null list with a
// capacity above 0 (list may be null when capacity is 0).
typedef MvxErrorCode MvxFn_GetAvailableDevs(DeviceListEntry* list, uint32_t capacity, uint32_t* count);
MVX_EXPORT MvxFn_GetAvailableDevs Mvx_GetAvailableDevs;

// The device number of board `board_id` (0 to 15) of type `board_type`
// (a BoardType, 0 to 255) into *device_number. MVX_ERR_INVALID_INPUT_PARAM
// for a null pointer or a value out of range.
typedef MvxErrorCode MvxFn_GetDevNum(uint32_t board_type, uint32_t board_id, uint32_t* device_number);
MVX_EXPORT MvxFn_GetDevNum Mvx_GetDevNum;

// Records the settings of serial port COM<port> for Mvx_ServoGetAbsPosition:
// baud rate and every serial time-out in milliseconds. Nothing is opened
// here. MVX_ERR_OUT_OF_MEMORY when no record can be made.
typedef MvxErrorCode MvxFn_ServoSetCom(int32_t port, uint32_t baud_rate, uint32_t timeout_ms);
MVX_EXPORT MvxFn_ServoSetCom Mvx_ServoSetCom;

// Reads a servo drive's absolute position over port COM<port> (set first
// with Mvx_ServoSetCom) with protocol `servo_type` (0 handshake, 1 ASCII,
// 2 bit stream, 3 Modbus register 0x1006, 4 Modbus 0x0066, 5 Modbus
// 0x0436) from drive `station`. Types 0 and 2 report turns and counts:
// *position = gear (user units per turn) x (turns + counts / resolution
// (counts per turn)); the others the drive's value. direction 1 inverts
// the sign. *position is written after every exchange (0 when it failed).
// Codes: MVX_ERR_NOT_SET_COM_PORT, MVX_ERR_OPEN_COM_PORT_FAILED,
// MVX_ERR_SET_COM_PORT_STATE_FAILED, MVX_ERR_NOT_SUPPORT_SERVO_TYPE,
// MVX_ERR_READ_COM_PORT_TIME_OUT (wrong answers), MVX_ERR_READ_COM_PORT_BUFFER_FAILED.
typedef MvxErrorCode MvxFn_ServoGetAbsPosition(int32_t port, uint32_t servo_type, uint32_t station,
                                               uint32_t resolution, uint32_t gear, int32_t direction,
                                               double* position);
MVX_EXPORT MvxFn_ServoGetAbsPosition Mvx_ServoGetAbsPosition;

// Copies the text of `code` with its terminating zero into buffer
// (`length` bytes). Returns 1 when the code has a text, 0 when it has none,
// buffer is null or length is 0 (the buffer is then left as it was). Not an
// MvxErrorCode; callable at any time from any thread.
typedef uint32_t MvxFn_GetErrorMessage(uint32_t code, char* buffer, uint32_t length);
MVX_EXPORT MvxFn_GetErrorMessage Mvx_GetErrorMessage;

// ---- Devices, firmware and EEPROM

// Opens device `device_number` (mvx/types.h; Mvx_GetDevNum) through the
// driver library its registry entry names and stores its handle in
// *device. A device opened again is counted. Codes:
// MVX_ERR_INVALID_DEVICE_NUMBER (not installed),
// MVX_ERR_DEVICE_REGISTER_DATA_LOST, MVX_ERR_FAILED_LOAD_DLL,
// MVX_ERR_FAILED_GET_PROCESS_ADDRESS, and MVX_ERR_FAILED_CREATE_FILE when the
// card's service does not run.
typedef MvxErrorCode MvxFn_DevOpen(uint32_t device_number, MvxHandle* device);
MVX_EXPORT MvxFn_DevOpen Mvx_DevOpen;

// Closes the device once per Mvx_DevOpen; the last close also closes its
// open axes. *device keeps its value but is not usable afterwards.
typedef MvxErrorCode MvxFn_DevClose(MvxHandle* device);
MVX_EXPORT MvxFn_DevClose Mvx_DevClose;

// Loads a card configuration file into the device: a 5,024-byte image
// (file name ending ".bin") or INI text with a "Device Config" section, one
// section per axis and a "SCARA Config" section; every axis must be open.
// Codes: MVX_ERR_FAILED_OPEN_FILE, MVX_ERR_FAILED_READ_FILE (a ".bin"
// file), MVX_ERR_NOT_OPEN_ALL_AXES, and the code of a setting that the card
// refused.
typedef MvxErrorCode MvxFn_DevLoadConfig(MvxHandle device, const char* path);
MVX_EXPORT MvxFn_DevLoadConfig Mvx_DevLoadConfig;

// Firmware download. Other boards only.
typedef MvxErrorCode MvxFn_DevFwDownload(MvxHandle device, uint32_t arg1, uint32_t arg2);
MVX_EXPORT MvxFn_DevFwDownload Mvx_DevFwDownload;

// Writes one 16-bit EEPROM word at `address`. Other boards only.
typedef MvxErrorCode MvxFn_DevWriteEEPROM(MvxHandle device, uint16_t address, uint16_t value);
MVX_EXPORT MvxFn_DevWriteEEPROM Mvx_DevWriteEEPROM;

// Reads the EEPROM word at `address` into *value. Other boards only.
typedef MvxErrorCode MvxFn_DevReadEEPROM(MvxHandle device, uint16_t address, void* value);
MVX_EXPORT MvxFn_DevReadEEPROM Mvx_DevReadEEPROM;

// Opens the device's connection again. Other boards only.
typedef MvxErrorCode MvxFn_DevReOpen(MvxHandle handle);
MVX_EXPORT MvxFn_DevReOpen Mvx_DevReOpen;

// Checks a version of the board. Other boards only.
typedef MvxErrorCode MvxFn_CheckVersion(MvxHandle device, uint32_t kind, void* version);
MVX_EXPORT MvxFn_CheckVersion Mvx_CheckVersion;

// The card's last error of the device, axis, group or robot: the result of
// the last command the firmware carried out for it (0 when none). An axis
// that is a member of a group and has no error of its own answers its
// group's last error. Returned as the result; its own failures
// (MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE,
// MVX_ERR_INVALID_ROBOT_HANDLE) cannot be told from a last error of the
// same value.
typedef MvxErrorCode MvxFn_GetLastError(MvxHandle handle);
MVX_EXPORT MvxFn_GetLastError Mvx_GetLastError;

// DSP firmware download, step 1 (begin). Other boards only.
typedef MvxErrorCode MvxFn_DevDownLoadDSPFrmWare_STP1(MvxHandle device);
MVX_EXPORT MvxFn_DevDownLoadDSPFrmWare_STP1 Mvx_DevDownLoadDSPFrmWare_STP1;

// DSP firmware download, step 2 (the firmware data). Other boards only.
typedef MvxErrorCode MvxFn_DevDownLoadDSPFrmWare_STP2(MvxHandle device, void* data);
MVX_EXPORT MvxFn_DevDownLoadDSPFrmWare_STP2 Mvx_DevDownLoadDSPFrmWare_STP2;

// DSP firmware download, step 3 (end). Other boards only.
typedef MvxErrorCode MvxFn_DevDownLoadDSPFrmWare_STP3(MvxHandle device);
MVX_EXPORT MvxFn_DevDownLoadDSPFrmWare_STP3 Mvx_DevDownLoadDSPFrmWare_STP3;

// Progress of the DSP firmware download into *rate. Other boards only.
typedef MvxErrorCode MvxFn_GetDSPFrmWareDwnLoadRate(MvxHandle device, void* rate);
MVX_EXPORT MvxFn_GetDSPFrmWareDwnLoadRate Mvx_GetDSPFrmWareDwnLoadRate;

// CPLD download, step 1. Other boards only.
typedef MvxErrorCode MvxFn_DownLoadCPLD_ST1(MvxHandle device, uint16_t chip);
MVX_EXPORT MvxFn_DownLoadCPLD_ST1 Mvx_DownLoadCPLD_ST1;

// CPLD download, step 2 (the data). Other boards only.
typedef MvxErrorCode MvxFn_DownLoadCPLD_ST2(MvxHandle device, uint16_t chip, void* data);
MVX_EXPORT MvxFn_DownLoadCPLD_ST2 Mvx_DownLoadCPLD_ST2;

// Progress of the CPLD download into *rate. Other boards only.
typedef MvxErrorCode MvxFn_GetCPLDDownLoadRate(MvxHandle device, void* rate);
MVX_EXPORT MvxFn_GetCPLDDownLoadRate Mvx_GetCPLDDownLoadRate;

// MCU download, step 1. Other boards only.
typedef MvxErrorCode MvxFn_DownLoadMCU_ST1(MvxHandle device, uint16_t chip);
MVX_EXPORT MvxFn_DownLoadMCU_ST1 Mvx_DownLoadMCU_ST1;

// MCU download, step 2 (the data). Other boards only.
typedef MvxErrorCode MvxFn_DownLoadMCU_ST2(MvxHandle device, uint16_t chip, void* data);
MVX_EXPORT MvxFn_DownLoadMCU_ST2 Mvx_DownLoadMCU_ST2;

// Progress of the MCU download into *rate. Other boards only.
typedef MvxErrorCode MvxFn_GetMCUDownLoadRate(MvxHandle device, void* rate);
MVX_EXPORT MvxFn_GetMCUDownLoadRate Mvx_GetMCUDownLoadRate;

// Writes protected EEPROM record `record` (0 to 7): keys[key_count] (1 or
// 2 key words) and data[data_count] (2 to 32 words; the card keeps the
// first two), then waits until the card has written it. Codes:
// MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT, and the card's refusal.
typedef MvxErrorCode MvxFn_DevWriteEEPROM_Ex(MvxHandle device, uint16_t record, const uint32_t* keys,
                                             uint32_t key_count, const uint32_t* data, uint32_t data_count);
MVX_EXPORT MvxFn_DevWriteEEPROM_Ex Mvx_DevWriteEEPROM_Ex;

// Reads protected EEPROM record `record` into data[data_count] (2 to 32
// words) when keys[key_count] (1 or 2) match the record's keys. Codes:
// MVX_ERR_DEV_INVALID_PARAM (wrong keys), MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT
// (more than three wrong tries).
typedef MvxErrorCode MvxFn_DevReadEEPROM_Ex(MvxHandle device, uint16_t record, const uint32_t* keys,
                                            uint32_t key_count, uint32_t* data, uint32_t data_count);
MVX_EXPORT MvxFn_DevReadEEPROM_Ex Mvx_DevReadEEPROM_Ex;

// ---- Properties
//
// Every setting and read-only fact of a device, axis, group or robot has a
// property id (mvx/properties.h gives each id's type, access and unit).
// Codes of all property exports: MVX_ERR_PROPERTY_ID_NOT_SUPPORTED (an id
// the handle's kind or the card does not have), MVX_ERR_PROPERTY_ID_READ_ONLY,
// MVX_ERR_DATA_SIZE_WRONG (a length other than the id's width), the code of
// the id's range rule, and MVX_ERR_INVALID_GROUP_HANDLE or
// MVX_ERR_INVALID_ROBOT_HANDLE for a group or robot not open on the card.

// Reads property `id` into buffer; *length: in, the buffer's size in
// bytes; out, the property's width (or the size a text needs).
typedef MvxErrorCode MvxFn_GetProperty(MvxHandle handle, uint32_t id, void* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GetProperty Mvx_GetProperty;

// Writes property `id` from buffer[length bytes] (4 for u32 and i32, 8 for
// f64).
typedef MvxErrorCode MvxFn_SetProperty(MvxHandle handle, uint32_t id, const void* buffer, uint32_t length);
MVX_EXPORT MvxFn_SetProperty Mvx_SetProperty;

// Writes a 4-byte property.
typedef MvxErrorCode MvxFn_SetU32Property(MvxHandle handle, uint32_t id, uint32_t value);
MVX_EXPORT MvxFn_SetU32Property Mvx_SetU32Property;

// Writes a 4-byte property (the same function as Mvx_SetU32Property).
typedef MvxErrorCode MvxFn_SetI32Property(MvxHandle handle, uint32_t id, int32_t value);
MVX_EXPORT MvxFn_SetI32Property Mvx_SetI32Property;

// Writes an f64 property.
typedef MvxErrorCode MvxFn_SetF64Property(MvxHandle handle, uint32_t id, double value);
MVX_EXPORT MvxFn_SetF64Property Mvx_SetF64Property;

// Writes a text property (passed with length 256). The simulated card has
// no settable text property.
typedef MvxErrorCode MvxFn_SetStringProperty(MvxHandle handle, uint32_t id, const char* text);
MVX_EXPORT MvxFn_SetStringProperty Mvx_SetStringProperty;

// Reads a 4-byte property into *value.
typedef MvxErrorCode MvxFn_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value);
MVX_EXPORT MvxFn_GetU32Property Mvx_GetU32Property;

// Reads a 4-byte property into *value (the same function as
// Mvx_GetU32Property).
typedef MvxErrorCode MvxFn_GetI32Property(MvxHandle handle, uint32_t id, int32_t* value);
MVX_EXPORT MvxFn_GetI32Property Mvx_GetI32Property;

// Reads an f64 property into *value.
typedef MvxErrorCode MvxFn_GetF64Property(MvxHandle handle, uint32_t id, double* value);
MVX_EXPORT MvxFn_GetF64Property Mvx_GetF64Property;

// Reads a text property into text, which must hold 256 bytes; the text is
// zero-terminated.
typedef MvxErrorCode MvxFn_GetStringProperty(MvxHandle handle, uint32_t id, char* text);
MVX_EXPORT MvxFn_GetStringProperty Mvx_GetStringProperty;

// Reads property `id` of one channel into *value. Other boards only.
typedef MvxErrorCode MvxFn_GetChannelProperty(MvxHandle handle, uint32_t id, uint32_t channel, void* value);
MVX_EXPORT MvxFn_GetChannelProperty Mvx_GetChannelProperty;

// Reads property `id` of channels first .. first + count - 1 into values.
// Other boards only.
typedef MvxErrorCode MvxFn_GetMultiChannelProperty(MvxHandle handle, uint32_t id, uint32_t first, uint32_t count,
                                                   void* values);
MVX_EXPORT MvxFn_GetMultiChannelProperty Mvx_GetMultiChannelProperty;

// Writes property `id` of one channel. Other boards only.
typedef MvxErrorCode MvxFn_SetChannelProperty(MvxHandle handle, uint32_t id, uint32_t channel, double value);
MVX_EXPORT MvxFn_SetChannelProperty Mvx_SetChannelProperty;

// Writes property `id` of channels first .. first + count - 1 from values.
// Other boards only.
typedef MvxErrorCode MvxFn_SetMultiChannelProperty(MvxHandle handle, uint32_t id, uint32_t first, uint32_t count,
                                                   void* values);
MVX_EXPORT MvxFn_SetMultiChannelProperty Mvx_SetMultiChannelProperty;

// ---- Device latch and compare (other boards only; the simulated card
// latches and compares per axis, below)

// Enables (1) or disables (0) latch channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableLTC(MvxHandle device, uint16_t channel, uint16_t enable);
MVX_EXPORT MvxFn_DevEnableLTC Mvx_DevEnableLTC;

// Sets the safety distance (user units) of latch channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevLTCSaftyDist(MvxHandle device, uint16_t channel, double distance);
MVX_EXPORT MvxFn_DevLTCSaftyDist Mvx_DevLTCSaftyDist;

// Enables (1) or disables (0) compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableCmp(MvxHandle device, uint16_t channel, uint16_t enable);
MVX_EXPORT MvxFn_DevEnableCmp Mvx_DevEnableCmp;

// Links latch channels to compare channels. Other boards only.
typedef MvxErrorCode MvxFn_DevLtcLinkCmp(MvxHandle device, void* latches, uint16_t arg1, uint16_t arg2,
                                         uint16_t arg3, void* compares);
MVX_EXPORT MvxFn_DevLtcLinkCmp Mvx_DevLtcLinkCmp;

// Status of a latch-to-compare link into *status. Other boards only.
typedef MvxErrorCode MvxFn_DevGetLtcLinkCmpStatus(MvxHandle device, uint16_t channel, void* status);
MVX_EXPORT MvxFn_DevGetLtcLinkCmpStatus Mvx_DevGetLtcLinkCmpStatus;

// Configures compare channel `channel` (five setting words). Other boards only.
typedef MvxErrorCode MvxFn_DevSetCmp(MvxHandle device, uint16_t channel, uint32_t arg1, uint32_t arg2,
                                     uint32_t arg3, uint32_t arg4, uint32_t arg5);
MVX_EXPORT MvxFn_DevSetCmp Mvx_DevSetCmp;

// Sets the output of compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevSetCmpDO(MvxHandle device, uint16_t channel, uint16_t value);
MVX_EXPORT MvxFn_DevSetCmpDO Mvx_DevSetCmpDO;

// Sets the compare position (user units) of channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevSetCmpData(MvxHandle device, uint16_t channel, double position);
MVX_EXPORT MvxFn_DevSetCmpData Mvx_DevSetCmpData;

// Reads the compare position of channel `channel` into *position. Other boards only.
typedef MvxErrorCode MvxFn_DevGetCmpData(MvxHandle device, uint16_t channel, void* position);
MVX_EXPORT MvxFn_DevGetCmpData Mvx_DevGetCmpData;

// Enables (1) or disables (0) the compare FIFO of channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableCmpFIFO(MvxHandle device, uint16_t channel, uint16_t enable);
MVX_EXPORT MvxFn_DevEnableCmpFIFO Mvx_DevEnableCmpFIFO;

// Number of entries in the compare FIFO of channel `channel` into *count. Other boards only.
typedef MvxErrorCode MvxFn_DevGetCmpFIFOCount(MvxHandle device, uint16_t channel, void* count);
MVX_EXPORT MvxFn_DevGetCmpFIFOCount Mvx_DevGetCmpFIFOCount;

// Empties the compare FIFO of channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevResetCmpFIFO(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DevResetCmpFIFO Mvx_DevResetCmpFIFO;

// Sets the input polarity of latch channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevSetLTCInPol(MvxHandle device, uint16_t channel, uint16_t polarity);
MVX_EXPORT MvxFn_DevSetLTCInPol Mvx_DevSetLTCInPol;

// Sets the input edge of latch channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevSetLTCInEdge(MvxHandle device, uint16_t channel, uint16_t edge);
MVX_EXPORT MvxFn_DevSetLTCInEdge Mvx_DevSetLTCInEdge;

// Reads the latched data of channel `channel` into *first and *second. Other boards only.
typedef MvxErrorCode MvxFn_DevGetLTCData(MvxHandle device, uint16_t channel, void* first, void* second);
MVX_EXPORT MvxFn_DevGetLTCData Mvx_DevGetLTCData;

// Reads the latch flag of channel `channel` into *flag. Other boards only.
typedef MvxErrorCode MvxFn_DevGetLTCFlag(MvxHandle device, uint16_t channel, void* flag);
MVX_EXPORT MvxFn_DevGetLTCFlag Mvx_DevGetLTCFlag;

// Clears latch channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevResetLTC(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DevResetLTC Mvx_DevResetLTC;

// Clears the compare flag of channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevResetCmpFlag(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DevResetCmpFlag Mvx_DevResetCmpFlag;

// Clears the compare data of channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DevResetCmpData(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DevResetCmpData Mvx_DevResetCmpData;

// Reads the compare flag of channel `channel` into *flag. Other boards only.
typedef MvxErrorCode MvxFn_DevGetCmpFlag(MvxHandle device, uint16_t channel, void* flag);
MVX_EXPORT MvxFn_DevGetCmpFlag Mvx_DevGetCmpFlag;

// Sets the PWM on-time table of the multiple trigger (count entries). Other boards only.
typedef MvxErrorCode MvxFn_DevMultiTrigSetPWMTableOnTime(MvxHandle device, void* table, uint32_t count);
MVX_EXPORT MvxFn_DevMultiTrigSetPWMTableOnTime Mvx_DevMultiTrigSetPWMTableOnTime;

// Sets the compare outputs of the multiple trigger. Other boards only.
typedef MvxErrorCode MvxFn_DevMutiTrigSetCmpDO(MvxHandle device, uint32_t value);
MVX_EXPORT MvxFn_DevMutiTrigSetCmpDO Mvx_DevMutiTrigSetCmpDO;

// Forces the compare outputs of the multiple trigger. Other boards only.
typedef MvxErrorCode MvxFn_DevMutiTrigForceCmpOut(MvxHandle device, uint32_t value);
MVX_EXPORT MvxFn_DevMutiTrigForceCmpOut Mvx_DevMutiTrigForceCmpOut;

// Downloads scan data (count entries). Other boards only.
typedef MvxErrorCode MvxFn_DevDownloadScanData(MvxHandle device, void* data, uint32_t count);
MVX_EXPORT MvxFn_DevDownloadScanData Mvx_DevDownloadScanData;

// ---- Events and mailbox

// Enables device events by mask. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableEvent(MvxHandle handle, uint32_t mask);
MVX_EXPORT MvxFn_DevEnableEvent Mvx_DevEnableEvent;

// Waits up to timeout_ms for a device event into *events. Other boards only.
typedef MvxErrorCode MvxFn_DevCheckEvent(MvxHandle handle, void* events, uint32_t timeout_ms);
MVX_EXPORT MvxFn_DevCheckEvent Mvx_DevCheckEvent;

// Waits up to timeout_ms milliseconds (0xFFFFFFFF: without end) for an
// event enabled with Mvx_EnableMotionEvent, then fetches and clears this
// process's pending events: axis_events[axis_count] (one word per axis,
// bits MVX_AX_EVENT_... of mvx/states.h; at most the device's axis count
// are written) and group_events[group_count], where group_count counts
// event words, not groups (1: the done word only, up to 3): word 0 has bit
// g (1u << g, g the group's MVX_PROP_GP_INDEX) set when group g's motion
// ended, words 1 and 2 its two further events. Either array may be NULL
// (its count is then not read). Both arrays are zeroed first; a time-out
// or Mvx_CancelCheckEvent answers 0 with whatever was fetched. An event is
// one that happened after its enable: a motion that ended before it is
// not reported for a later one; one that came after the enable stays
// pending until a check fetches it.
typedef MvxErrorCode MvxFn_CheckMotionEvent(MvxHandle device, uint32_t* axis_events, uint32_t* group_events,
                                            uint32_t axis_count, uint32_t group_count, uint32_t timeout_ms);
MVX_EXPORT MvxFn_CheckMotionEvent Mvx_CheckMotionEvent;

// Enables the events that Mvx_CheckMotionEvent waits for, for this
// process, in place of the masks it enabled before (all zero for an array
// given as NULL). axis_enable[axis_count] (or NULL): one mask per axis,
// axis a at index a, bits MVX_AX_EVENT_MOTION_DONE (0x01), _COMPARE (0x02),
// _LATCH (0x04), _LATCH_BUFFER (0x40), 0x08 to 0x20 further axis events.
// group_enable[group_count] (or NULL), where group_count counts event
// words, not groups (1 to 3): word 0 bit g (1u << g, g read from
// MVX_PROP_GP_INDEX of the group handle) enables group g's motion done,
// words 1 and 2 its two further events. At least one array must be given,
// and a given array with a count above 0; a NULL array's count is not
// read. MVX_ERR_INVALID_INPUT_PARAM otherwise.
typedef MvxErrorCode MvxFn_EnableMotionEvent(MvxHandle device, const uint32_t* axis_enable,
                                             const uint32_t* group_enable, uint32_t axis_count,
                                             uint32_t group_count);
MVX_EXPORT MvxFn_EnableMotionEvent Mvx_EnableMotionEvent;

// Releases this process's threads waiting in Mvx_CheckMotionEvent and
// Mvx_CYLCheckEvent on the device (or, when none waits, the next check).
typedef MvxErrorCode MvxFn_CancelCheckEvent(MvxHandle device);
MVX_EXPORT MvxFn_CancelCheckEvent Mvx_CancelCheckEvent;

// Enables motion events of axes and groups by array. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableMotionEvent(MvxHandle device, void* axis_enable, void* group_enable,
                                                uint32_t axis_count, uint32_t group_count);
MVX_EXPORT MvxFn_DevEnableMotionEvent Mvx_DevEnableMotionEvent;

// Enables device, axis and group events at once. Other boards only.
typedef MvxErrorCode MvxFn_DevEnableEvent_All(MvxHandle device, void* device_enable, void* axis_enable,
                                              void* group_enable, uint32_t axis_count, uint32_t group_count);
MVX_EXPORT MvxFn_DevEnableEvent_All Mvx_DevEnableEvent_All;

// Waits up to timeout_ms for device, axis and group events. Other boards
// only.
typedef MvxErrorCode MvxFn_DevCheckEvent_All(MvxHandle device, void* device_events, void* axis_events,
                                             void* group_events, uint32_t axis_count, uint32_t group_count,
                                             uint32_t timeout_ms);
MVX_EXPORT MvxFn_DevCheckEvent_All Mvx_DevCheckEvent_All;

// Turns event callbacks on. Other boards only.
typedef MvxErrorCode MvxFn_EnableEventCallBack(MvxHandle device);
MVX_EXPORT MvxFn_EnableEventCallBack Mvx_EnableEventCallBack;

// Registers an event callback and its context. Other boards only.
typedef MvxErrorCode MvxFn_RegCallBackFunc(MvxHandle handle, void* callback, void* context);
MVX_EXPORT MvxFn_RegCallBackFunc Mvx_RegCallBackFunc;

// Writes a firmware parameter or system command of the card: `id`, with
// the handle's index (0 for a device, the axis or group number), sub-index
// `sub_index` and data[word_count] (up to 128 words). Answers the card's
// status.
typedef MvxErrorCode MvxFn_DevWriteMailBox(MvxHandle handle, uint16_t id, uint32_t sub_index, uint32_t word_count,
                                           const uint32_t* data);
MVX_EXPORT MvxFn_DevWriteMailBox Mvx_DevWriteMailBox;

// Reads firmware parameter `id` (index as for Mvx_DevWriteMailBox) into
// data[word_count]. Answers the card's status.
typedef MvxErrorCode MvxFn_DevReadMailBox(MvxHandle handle, uint16_t id, uint32_t sub_index, uint32_t word_count,
                                          uint32_t* data);
MVX_EXPORT MvxFn_DevReadMailBox Mvx_DevReadMailBox;

// ---- Master ring, slaves and maps (other boards only)

// Loads a network description file. Other boards only.
typedef MvxErrorCode MvxFn_LoadENI(MvxHandle handle, void* path);
MVX_EXPORT MvxFn_LoadENI Mvx_LoadENI;

// Reads the master's information. Other boards only.
typedef MvxErrorCode MvxFn_DevGetMasInfo(MvxHandle handle, void* info1, void* info2, void* info3);
MVX_EXPORT MvxFn_DevGetMasInfo Mvx_DevGetMasInfo;

// Reads the data count of a slave. Other boards only.
typedef MvxErrorCode MvxFn_DevGetSlaveDataCnt(MvxHandle handle, uint16_t ring, uint16_t slave, uint8_t kind,
                                              void* count);
MVX_EXPORT MvxFn_DevGetSlaveDataCnt Mvx_DevGetSlaveDataCnt;

// Saves the I/O map to a file. Other boards only.
typedef MvxErrorCode MvxFn_DevSaveMapFile(MvxHandle handle, void* path);
MVX_EXPORT MvxFn_DevSaveMapFile Mvx_DevSaveMapFile;

// Loads the I/O map from a file. Other boards only.
typedef MvxErrorCode MvxFn_DevLoadMapFile(MvxHandle handle, void* path);
MVX_EXPORT MvxFn_DevLoadMapFile Mvx_DevLoadMapFile;

// Uploads the map information of a ring. Other boards only.
typedef MvxErrorCode MvxFn_DevUpLoadMapInfo(MvxHandle handle, uint16_t ring, void* info, void* count);
MVX_EXPORT MvxFn_DevUpLoadMapInfo Mvx_DevUpLoadMapInfo;

// Downloads the map information of a ring (count entries). Other boards only.
typedef MvxErrorCode MvxFn_DevDownLoadMapInfo(MvxHandle handle, uint16_t ring, void* info, uint32_t count);
MVX_EXPORT MvxFn_DevDownLoadMapInfo Mvx_DevDownLoadMapInfo;

// Reads a slave's information. Other boards only.
typedef MvxErrorCode MvxFn_DevGetSlaveInfo(MvxHandle handle, uint16_t ring, uint16_t slave, void* info);
MVX_EXPORT MvxFn_DevGetSlaveInfo Mvx_DevGetSlaveInfo;

// Reads a module's information. Other boards only.
typedef MvxErrorCode MvxFn_DevGetModuleInfo(MvxHandle handle, uint16_t ring, uint16_t slave, void* info1,
                                            void* info2);
MVX_EXPORT MvxFn_DevGetModuleInfo Mvx_DevGetModuleInfo;

// Reads the slaves' states. Other boards only.
typedef MvxErrorCode MvxFn_DevGetSlaveStates(MvxHandle handle, uint16_t ring, uint16_t slave, void* states);
MVX_EXPORT MvxFn_DevGetSlaveStates Mvx_DevGetSlaveStates;

// Reads a ring's communication status. Other boards only.
typedef MvxErrorCode MvxFn_DevGetComStatus(MvxHandle handle, uint16_t ring, void* status);
MVX_EXPORT MvxFn_DevGetComStatus Mvx_DevGetComStatus;

// Reads a ring's error table and its entry count. Other boards only.
typedef MvxErrorCode MvxFn_DevGetErrorTable(MvxHandle handle, uint16_t ring, void* table, void* count);
MVX_EXPORT MvxFn_DevGetErrorTable Mvx_DevGetErrorTable;

// Starts ring `ring` of a master-ring device. Other boards only.
typedef MvxErrorCode MvxFn_MasStartRing(MvxHandle master, uint16_t ring);
MVX_EXPORT MvxFn_MasStartRing Mvx_MasStartRing;

// Stops ring `ring`. Other boards only.
typedef MvxErrorCode MvxFn_MasStopRing(MvxHandle master, uint16_t ring);
MVX_EXPORT MvxFn_MasStopRing Mvx_MasStopRing;

// Resets ring `ring`. Other boards only.
typedef MvxErrorCode MvxFn_MasResetRing(MvxHandle master, uint16_t ring);
MVX_EXPORT MvxFn_MasResetRing Mvx_MasResetRing;

// Triggers the outputs of ring `ring`. Other boards only.
typedef MvxErrorCode MvxFn_MasTrigOut(MvxHandle master, uint16_t ring);
MVX_EXPORT MvxFn_MasTrigOut Mvx_MasTrigOut;

// Reads ring `ring`'s communication status into *status. Other boards only.
typedef MvxErrorCode MvxFn_MasGetComStatus(MvxHandle master, uint16_t ring, void* status);
MVX_EXPORT MvxFn_MasGetComStatus Mvx_MasGetComStatus;

// Reads ring `ring`'s status into *status. Other boards only.
typedef MvxErrorCode MvxFn_MasGetRingStatus(MvxHandle master, uint16_t ring, void* status);
MVX_EXPORT MvxFn_MasGetRingStatus Mvx_MasGetRingStatus;

// Reads ring `ring`'s error table and its entry count. Other boards only.
typedef MvxErrorCode MvxFn_MasGetErrorTable(MvxHandle master, uint16_t ring, void* table, void* count);
MVX_EXPORT MvxFn_MasGetErrorTable Mvx_MasGetErrorTable;

// Reads ring `ring`'s communication cycle time into *time. Other boards only.
typedef MvxErrorCode MvxFn_MasGetComCyclicTime(MvxHandle master, uint16_t ring, void* time);
MVX_EXPORT MvxFn_MasGetComCyclicTime Mvx_MasGetComCyclicTime;

// Reads ring `ring`'s active-slave table and its entry count. Other boards only.
typedef MvxErrorCode MvxFn_MasGetActiveTable(MvxHandle master, uint16_t ring, void* table, void* count);
MVX_EXPORT MvxFn_MasGetActiveTable Mvx_MasGetActiveTable;

// Reads the information of slave `slave` on ring `ring` into *info. Other boards only.
typedef MvxErrorCode MvxFn_MasGetSlaveInfo(MvxHandle master, uint16_t ring, uint16_t slave, void* info);
MVX_EXPORT MvxFn_MasGetSlaveInfo Mvx_MasGetSlaveInfo;

// Reads ring `ring`'s data cycle time into *time. Other boards only.
typedef MvxErrorCode MvxFn_MasGetDataCyclicTime(MvxHandle master, uint16_t ring, void* time);
MVX_EXPORT MvxFn_MasGetDataCyclicTime Mvx_MasGetDataCyclicTime;

// Logs ring `ring`'s communication status. Other boards only.
typedef MvxErrorCode MvxFn_MasLogComStatus(MvxHandle master, uint16_t ring);
MVX_EXPORT MvxFn_MasLogComStatus Mvx_MasLogComStatus;

// ---- CAM tables and data sampling

// Loads a binary CAM table file (u32 point count 2 to 128, u32 header word,
// then per point four f64: master, slave, width, slope) into table
// `table` (0 to 2), as Mvx_DevDownloadCAMTable does; *header and *count
// receive the header word and the point count. Codes:
// MVX_ERR_FAILED_OPEN_FILE, MVX_ERR_INVALID_PATH_COUNT, and those of
// Mvx_DevDownloadCAMTable.
typedef MvxErrorCode MvxFn_DevLoadCAMTableFile(MvxHandle device, const char* path, uint32_t table,
                                               uint32_t* header, uint32_t* count);
MVX_EXPORT MvxFn_DevLoadCAMTableFile Mvx_DevLoadCAMTableFile;

// Downloads CAM table `table` (0 to 2) of `count` points (1 to 128): per
// point its master and slave position, width and slope (unscaled: the
// card's pulses), each an array of count values; the card follows the
// cubic spline through them. Codes: MVX_ERR_INVALID_CAM_TABLE_ID,
// MVX_ERR_INVALID_CAM_POINT_RANGE (a width above half the gap to the
// previous point), MVX_ERR_INVALID_INPUT_PARAM (a slope beyond
// +-57.28996163, a bad count).
typedef MvxErrorCode MvxFn_DevDownloadCAMTable(MvxHandle device, uint32_t table, const double* master,
                                               const double* slave, const double* width, const double* slope,
                                               uint32_t count);
MVX_EXPORT MvxFn_DevDownloadCAMTable Mvx_DevDownloadCAMTable;

// Downloads a CAM table, newer form. Other boards only.
typedef MvxErrorCode MvxFn_DevDownloadCAMTable_New(MvxHandle device, uint32_t table, void* master, void* slave,
                                                   void* extra, uint32_t count);
MVX_EXPORT MvxFn_DevDownloadCAMTable_New Mvx_DevDownloadCAMTable_New;

// Sets the three option flags (each 0 or 1) of CAM table `table` (0 to 2),
// downloaded before on this device (else MVX_ERR_CAM_TABLE_EMPTY): option1
// periodic (the table repeats, its master coordinate wrapping at the
// table's last master position), option2 on the master's own positions,
// option3 on the slave's own positions. A table made periodic must end on
// the slave value it starts with: one whose ends differ is refused with
// MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE and keeps its flags.
// MVX_ERR_DEV_CAM_TABLE_IN_USE while an axis follows the table.
typedef MvxErrorCode MvxFn_DevConfigCAMTable(MvxHandle device, uint32_t table, uint32_t option1, uint32_t option2,
                                             uint32_t option3);
MVX_EXPORT MvxFn_DevConfigCAMTable Mvx_DevConfigCAMTable;

// Configures a CAM table, newer form. Other boards only.
typedef MvxErrorCode MvxFn_DevConfigCAMTable_New(MvxHandle device, uint32_t table, uint32_t option1,
                                                 uint32_t option2, uint32_t option3);
MVX_EXPORT MvxFn_DevConfigCAMTable_New Mvx_DevConfigCAMTable_New;

// Configures sampler channel `channel` (0 to 3): every `period` (1 to 255)
// milliseconds take one sample of axis `axis` until `sample_count` (1 to
// 2,000) are taken. source: 0 command pulses, 1 actual position (counts),
// 2 their difference, 3 command velocity (pulses/s). start_mode: 0 cancel,
// 1 start at Mvx_DevMDaqStart, 2 none, 3 to 10 arm at the start and begin
// when axis start_mode - 3 moves. MVX_ERR_INVALID_PHYSICAL_AXIS for an
// axis the device lacks.
typedef MvxErrorCode MvxFn_DevMDaqConfig(MvxHandle device, uint16_t channel, uint32_t period, uint32_t axis,
                                         uint32_t start_mode, uint32_t source, uint32_t sample_count);
MVX_EXPORT MvxFn_DevMDaqConfig Mvx_DevMDaqConfig;

// Reads the configuration of sampler channel `channel` (0 to 3) into the
// five outputs (as in Mvx_DevMDaqConfig).
typedef MvxErrorCode MvxFn_DevMDaqGetConfig(MvxHandle device, uint16_t channel, uint32_t* period, uint32_t* axis,
                                            uint32_t* start_mode, uint32_t* source, uint32_t* sample_count);
MVX_EXPORT MvxFn_DevMDaqGetConfig Mvx_DevMDaqGetConfig;

// Starts every configured sampler channel, each by its start mode.
typedef MvxErrorCode MvxFn_DevMDaqStart(MvxHandle device);
MVX_EXPORT MvxFn_DevMDaqStart Mvx_DevMDaqStart;

// Stops every sampler channel.
typedef MvxErrorCode MvxFn_DevMDaqStop(MvxHandle device);
MVX_EXPORT MvxFn_DevMDaqStop Mvx_DevMDaqStop;

// Clears the samples of sampler channel `channel` (0 to 3).
typedef MvxErrorCode MvxFn_DevMDaqReset(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DevMDaqReset Mvx_DevMDaqReset;

// Sampler channel `channel` (0 to 3): the number of samples taken into
// *sample_count and its state into *state (0 idle, 1 armed, 2 sampling).
typedef MvxErrorCode MvxFn_DevMDaqGetStatus(MvxHandle device, uint16_t channel, uint16_t* sample_count,
                                            uint8_t* state);
MVX_EXPORT MvxFn_DevMDaqGetStatus Mvx_DevMDaqGetStatus;

// Copies samples first .. first + count - 1 (first + count at most 2,000)
// of sampler channel `channel` into samples[count] (each an i32 stored in
// a u32). MVX_ERR_DEV_DATA_NOT_READY while the channel is armed or sampling.
typedef MvxErrorCode MvxFn_DevMDaqGetData(MvxHandle device, uint16_t channel, uint16_t first, uint16_t count,
                                          uint32_t* samples);
MVX_EXPORT MvxFn_DevMDaqGetData Mvx_DevMDaqGetData;

// ---- Axes

// Opens axis `axis` (0 to the device's axis count - 1) of the device and
// stores its handle in *handle; an axis opened again in this process is
// counted.
typedef MvxErrorCode MvxFn_AxOpen(MvxHandle device, uint16_t axis, MvxHandle* handle);
MVX_EXPORT MvxFn_AxOpen Mvx_AxOpen;

// Closes the axis once per Mvx_AxOpen. An axis in a group or robot answers
// MVX_ERR_AXIS_ALREADY_IN_ROBOT: remove it first.
typedef MvxErrorCode MvxFn_AxClose(MvxHandle* axis);
MVX_EXPORT MvxFn_AxClose Mvx_AxClose;

// Switches the servo on (on != 0) or off: output channel 6 of the axis.
typedef MvxErrorCode MvxFn_AxSetSvOn(MvxHandle axis, uint32_t on);
MVX_EXPORT MvxFn_AxSetSvOn Mvx_AxSetSvOn;

// Sets the servo's alarm-reset output. Other boards only.
typedef MvxErrorCode MvxFn_AxResetAlm(MvxHandle axis, uint32_t on);
MVX_EXPORT MvxFn_AxResetAlm Mvx_AxResetAlm;

// Sets the error-counter-clear output. Other boards only.
typedef MvxErrorCode MvxFn_AxSetErcOn(MvxHandle axis, uint32_t on);
MVX_EXPORT MvxFn_AxSetErcOn Mvx_AxSetErcOn;

// Moves the axis by `distance` user units (signed) with its profile
// (MVX_PROP_AX_VEL_LOW to MVX_PROP_AX_JERK, MVX_PROP_AX_JERK_PERCENT).
// Codes: MVX_ERR_INVALID_AXIS_DISTANCE (beyond the 32-bit pulse range),
// MVX_ERR_INVALID_AXIS_DRIVING_VEL (profile above 50,000,000 pulses/s).
// Card: the common refusals only; the same for Mvx_AxMoveAbs.
typedef MvxErrorCode MvxFn_AxMoveRel(MvxHandle axis, double distance);
MVX_EXPORT MvxFn_AxMoveRel Mvx_AxMoveRel;

// Moves the axis to `position` user units with its profile (as
// Mvx_AxMoveRel); equal positions send a move of 0.
typedef MvxErrorCode MvxFn_AxMoveAbs(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxMoveAbs Mvx_AxMoveAbs;

// Relative move of an EtherCAT axis. Other boards only.
typedef MvxErrorCode MvxFn_AxMoveRel_EC(MvxHandle axis, double distance);
MVX_EXPORT MvxFn_AxMoveRel_EC Mvx_AxMoveRel_EC;

// Absolute move of an EtherCAT axis. Other boards only.
typedef MvxErrorCode MvxFn_AxMoveAbs_EC(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxMoveAbs_EC Mvx_AxMoveAbs_EC;

// Shifts a following axis's phase by `shift` user units (signed) with the
// given acceleration, deceleration (units/s^2) and velocity (units/s),
// each at most the axis's MVX_PROP_AX_MAX_ACC / _MAX_DEC / _MAX_VEL: the
// shift runs on top of the following, ramps to rest within its rates on
// its last pulse and adds exactly its distance. It runs while the master
// moves: when the master stops, the shift ramps down within its
// deceleration and the rest waits, ramping up again within its
// acceleration once the master moves. A shift of 0 does nothing.
// MVX_ERR_INVALID_AXIS_DISTANCE beyond 2,147,483,647 pulses.
// Card: MVX_ERR_AX_INVALID_STATE (the axis follows nothing, is not yet in
// synchronisation or is stopping, or its previous shift still runs),
// MVX_ERR_AX_INVALID_EGEAR_MODE (the slave of an absolute gear: its
// position relation is held), MVX_ERR_AX_SAME_AS_MASTER_AXIS,
// MVX_ERR_AX_INVALID_HIGH_VEL_PARAM (a velocity of 0).
typedef MvxErrorCode MvxFn_AxPhaseAx(MvxHandle axis, double acceleration, double deceleration, double velocity,
                                     double shift);
MVX_EXPORT MvxFn_AxPhaseAx Mvx_AxPhaseAx;

// Changes a running motion's velocity to `velocity` (units/s, 0 to
// MVX_PROP_AX_MAX_VEL) with `acceleration` and `deceleration`
// (units/s^2, up to MVX_PROP_AX_MAX_ACC / _MAX_DEC); the velocity becomes
// the axis's MVX_PROP_AX_VEL_HIGH. A change the card refuses answers the
// card's code (MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL at or below
// MVX_PROP_AX_VEL_LOW; MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL for a
// point-to-point move already decelerating onto its target, or without
// the distance left for the change) and leaves the motion and
// MVX_PROP_AX_VEL_HIGH as they were.
// Card: MVX_ERR_AX_INVALID_STATE (no point-to-point or velocity motion),
// MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL,
// MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG,
// MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL; the same for Mvx_AxChangeVel and
// the two by rate.
typedef MvxErrorCode MvxFn_AxChangeVelEx(MvxHandle axis, double velocity, double acceleration,
                                         double deceleration);
MVX_EXPORT MvxFn_AxChangeVelEx Mvx_AxChangeVelEx;

// Changes a running motion's velocity to `rate` percent (above 0) of
// MVX_PROP_AX_VEL_HIGH, at most MVX_PROP_AX_MAX_VEL, with `acceleration`
// and `deceleration` (units/s^2).
typedef MvxErrorCode MvxFn_AxChangeVelExByRate(MvxHandle axis, uint32_t rate, double acceleration,
                                               double deceleration);
MVX_EXPORT MvxFn_AxChangeVelExByRate Mvx_AxChangeVelExByRate;

// Decelerating stop with `deceleration` units/s^2 (above 0, at most
// MVX_PROP_AX_MAX_DEC), as Mvx_AxStopDec: the rate becomes the motion's
// deceleration in force and the stop starts from the velocity the axis
// has; a softer one than a deceleration onto the target under way leaves
// that deceleration alone. A grouped axis stops its group too.
typedef MvxErrorCode MvxFn_AxStopDecEx(MvxHandle axis, double deceleration);
MVX_EXPORT MvxFn_AxStopDecEx Mvx_AxStopDecEx;

// Runs the axis at MVX_PROP_AX_VEL_HIGH until stopped; direction 0
// positive, 1 negative.
// Card: the common refusals only.
typedef MvxErrorCode MvxFn_AxMoveVel(MvxHandle axis, uint16_t direction);
MVX_EXPORT MvxFn_AxMoveVel Mvx_AxMoveVel;

// Changes a running motion's driving velocity to `velocity` units/s (0 to
// MVX_PROP_AX_MAX_VEL) at the motion's own acceleration and deceleration;
// it becomes the axis's MVX_PROP_AX_VEL_HIGH. Refused as by
// Mvx_AxChangeVelEx.
typedef MvxErrorCode MvxFn_AxChangeVel(MvxHandle axis, double velocity);
MVX_EXPORT MvxFn_AxChangeVel Mvx_AxChangeVel;

// Changes a running motion's velocity to `rate` percent (above 0) of its
// driving velocity.
typedef MvxErrorCode MvxFn_AxChangeVelByRate(MvxHandle axis, uint32_t rate);
MVX_EXPORT MvxFn_AxChangeVelByRate Mvx_AxChangeVelByRate;

// Changes a running point-to-point move's target: `position` is the new
// distance from the move's start, in user units (signed). The move ends
// exactly on the new target: a nearer one it decelerates onto from the
// velocity it has, a farther one it runs on to. A target the axis cannot
// stop on at the rates in force without passing it (behind it, nearer
// than its stop distance, or once the move's profile has ended) is
// refused with MVX_ERR_AX_INVALID_DISTANCE and the move goes on to its old
// target. MVX_ERR_INVALID_AXIS_DISTANCE beyond 2,147,483,647 pulses.
// Card: MVX_ERR_AX_INVALID_STATE (no point-to-point move),
// MVX_ERR_AX_INVALID_DISTANCE.
typedef MvxErrorCode MvxFn_AxChangePos(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxChangePos Mvx_AxChangePos;

// Decelerating stop with MVX_PROP_AX_DEC (an S-curve shaped with
// MVX_PROP_AX_JERK_PERCENT), from the velocity the axis has in any phase
// of its motion; a point-to-point move the stop would carry past its
// target ends on the target, and one already decelerating onto its target
// goes on doing so. A grouped axis stops its group too.
// Card: MVX_ERR_AX_INVALID_STATE (a blocked axis); a stop of an axis at rest
// answers 0. A gear, gantry or CAM slave in error stop stays coupled for
// Mvx_AxResetError, which couples it again: a stop is refused there with
// the error that holds it, which stays its Mvx_GetLastError
// (MVX_ERR_AX_INVALID_STATE for one its master's error stop took along).
// The same for Mvx_AxStopDecEx and Mvx_AxStopEmg.
typedef MvxErrorCode MvxFn_AxStopDec(MvxHandle axis);
MVX_EXPORT MvxFn_AxStopDec Mvx_AxStopDec;

// Immediate stop; a grouped axis stops its group too.
typedef MvxErrorCode MvxFn_AxStopEmg(MvxHandle axis);
MVX_EXPORT MvxFn_AxStopEmg Mvx_AxStopEmg;

// Leaves MVX_AX_STATE_ERROR_STOP (and resets the error of the axis's
// group or robot).
typedef MvxErrorCode MvxFn_AxResetError(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetError Mvx_AxResetError;

// Extended homing in mode 0 to 3 with the axis's move profile.
typedef MvxErrorCode MvxFn_AxHomeEx(MvxHandle axis, uint32_t mode);
MVX_EXPORT MvxFn_AxHomeEx Mvx_AxHomeEx;

// Homes the axis in `mode` (0 to 15) starting in `direction` (0 positive,
// 1 negative), with the move profile (MVX_PROP_AX_VEL_LOW ...) and
// MVX_PROP_AX_HOME_CROSS_DIS. MVX_ERR_INVALID_AXIS_DISTANCE for a cross
// distance beyond 2,147,483,647 pulses.
// Card: MVX_ERR_AX_INVALID_HOME_MODE, MVX_ERR_AX_INVALID_HOME_DIR_MODE; the
// same for Mvx_AxHomeEx and Mvx_AxMoveHome. A homing that fails on its way is
// a later verdict.
typedef MvxErrorCode MvxFn_AxHome(MvxHandle axis, uint32_t mode, uint32_t direction);
MVX_EXPORT MvxFn_AxHome Mvx_AxHome;

// As Mvx_AxHome, with the homing profile (MVX_PROP_AX_HOME_VEL_LOW to
// MVX_PROP_AX_HOME_JERK, MVX_PROP_AX_HOME_JERK_PERCENT).
typedef MvxErrorCode MvxFn_AxMoveHome(MvxHandle axis, uint32_t mode, uint32_t direction);
MVX_EXPORT MvxFn_AxMoveHome Mvx_AxMoveHome;

// The axis's state (MVX_AX_STATE_..., mvx/states.h) into *state.
typedef MvxErrorCode MvxFn_AxGetState(MvxHandle axis, uint16_t* state);
MVX_EXPORT MvxFn_AxGetState Mvx_AxGetState;

// The axis's motion I/O bits into *bits: 0x2 alarm, 0x4 positive limit,
// 0x8 negative limit, 0x10 home, 0x20 moving backward, 0x40 emergency,
// 0x100 error-counter clear, 0x800 latch, 0x2000 in position, 0x40000
// compare output, 0x80000 CAM-DO output.
typedef MvxErrorCode MvxFn_AxGetMotionIO(MvxHandle axis, uint32_t* bits);
MVX_EXPORT MvxFn_AxGetMotionIO Mvx_AxGetMotionIO;

// The card's motion status word of the axis into *bits.
typedef MvxErrorCode MvxFn_AxGetMotionStatus(MvxHandle axis, uint32_t* bits);
MVX_EXPORT MvxFn_AxGetMotionStatus Mvx_AxGetMotionStatus;

// The command position, in user units, into *position.
typedef MvxErrorCode MvxFn_AxGetCmdPosition(MvxHandle axis, double* position);
MVX_EXPORT MvxFn_AxGetCmdPosition Mvx_AxGetCmdPosition;

// Sets the command position to `position` user units (no motion).
// Card: MVX_ERR_AX_INVALID_STATE (a following axis),
// MVX_ERR_AX_MASTER_POS_CANNOT_RESET (the master of a coupled slave other
// than a gantry's); the same for Mvx_AxSetActualPosition.
typedef MvxErrorCode MvxFn_AxSetCmdPosition(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxSetCmdPosition Mvx_AxSetCmdPosition;

// The actual (feedback) position, in user units (feedback counts x
// MVX_PROP_AX_FEEDBACK_RATIO / pulses per unit), into *position.
typedef MvxErrorCode MvxFn_AxGetActualPosition(MvxHandle axis, double* position);
MVX_EXPORT MvxFn_AxGetActualPosition Mvx_AxGetActualPosition;

// Sets the actual (feedback) position to `position` user units.
typedef MvxErrorCode MvxFn_AxSetActualPosition(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxSetActualPosition Mvx_AxSetActualPosition;

// The machine position, in user units, into *position: the command
// position, corrected for backlash when MVX_PROP_AX_BACKLASH_ENABLE is set.
typedef MvxErrorCode MvxFn_AxGetMachPosition(MvxHandle axis, double* position);
MVX_EXPORT MvxFn_AxGetMachPosition Mvx_AxGetMachPosition;

// The lag (following error) counter into *lag. Other boards only.
typedef MvxErrorCode MvxFn_AxGetLagCounter(MvxHandle axis, void* lag);
MVX_EXPORT MvxFn_AxGetLagCounter Mvx_AxGetLagCounter;

// The command velocity, in user units per second, into *velocity.
typedef MvxErrorCode MvxFn_AxGetCmdVelocity(MvxHandle axis, double* velocity);
MVX_EXPORT MvxFn_AxGetCmdVelocity Mvx_AxGetCmdVelocity;

// The actual velocity into *velocity. Other boards only.
typedef MvxErrorCode MvxFn_AxGetActVelocity(MvxHandle axis, void* velocity);
MVX_EXPORT MvxFn_AxGetActVelocity Mvx_AxGetActVelocity;

// Sets the axis's compare position to `position` user units.
typedef MvxErrorCode MvxFn_AxSetCmpData(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxSetCmpData Mvx_AxSetCmpData;

// The axis's current compare position, in user units, into *position.
typedef MvxErrorCode MvxFn_AxGetCmpData(MvxHandle axis, double* position);
MVX_EXPORT MvxFn_AxGetCmpData Mvx_AxGetCmpData;

// Sets the PWM on-time table (count entries). Other boards only.
typedef MvxErrorCode MvxFn_AxSetPWMTableOnTime(MvxHandle axis, void* table, uint32_t count);
MVX_EXPORT MvxFn_AxSetPWMTableOnTime Mvx_AxSetPWMTableOnTime;

// Reads the PWM output state into *state. Other boards only.
typedef MvxErrorCode MvxFn_AxGetPWMOutState(MvxHandle axis, void* state);
MVX_EXPORT MvxFn_AxGetPWMOutState Mvx_AxGetPWMOutState;

// Drives the PWM output. Other boards only.
typedef MvxErrorCode MvxFn_AxPWMOut(MvxHandle axis, uint32_t arg1, uint32_t arg2);
MVX_EXPORT MvxFn_AxPWMOut Mvx_AxPWMOut;

// Loads a compare table of table[count] positions in user units (1 to
// 100,000; each within the 32-bit pulse range). Codes:
// MVX_ERR_INVALID_COMPARE_COUNT, MVX_ERR_OUT_OF_MEMORY.
typedef MvxErrorCode MvxFn_AxSetCmpTable(MvxHandle axis, const double* table, int32_t count);
MVX_EXPORT MvxFn_AxSetCmpTable Mvx_AxSetCmpTable;

// Automatic compare from `start` to `end` every `interval` user units (at
// most 100,000 points). MVX_ERR_INVALID_COMPARE_COUNT for more points.
typedef MvxErrorCode MvxFn_AxSetCmpAuto(MvxHandle axis, double start, double end, double interval);
MVX_EXPORT MvxFn_AxSetCmpAuto Mvx_AxSetCmpAuto;

// Reads the compare table's status. Other boards only.
typedef MvxErrorCode MvxFn_AxGetCmpTableStatus(MvxHandle axis, void* status1, void* status2);
MVX_EXPORT MvxFn_AxGetCmpTableStatus Mvx_AxGetCmpTableStatus;

// External drive: mode 0 off, 1 jog (MVX_AX_STATE_EXT_JOG), 2 hand wheel:
// the axis follows the card's external pulse input at
// MVX_PROP_AX_EXT_PULSE_NUM (MVX_AX_STATE_EXT_MPG).
typedef MvxErrorCode MvxFn_AxSetExtDrive(MvxHandle axis, uint16_t mode);
MVX_EXPORT MvxFn_AxSetExtDrive Mvx_AxSetExtDrive;

// Prepares a velocity motion (direction 0 positive, 1 negative) that
// starts at Mvx_AxSimStart.
typedef MvxErrorCode MvxFn_AxSimStartSuspendVel(MvxHandle axis, uint16_t direction);
MVX_EXPORT MvxFn_AxSimStartSuspendVel Mvx_AxSimStartSuspendVel;

// Prepares a move to `position` user units that starts at Mvx_AxSimStart;
// the current position prepares nothing.
typedef MvxErrorCode MvxFn_AxSimStartSuspendAbs(MvxHandle axis, double position);
MVX_EXPORT MvxFn_AxSimStartSuspendAbs Mvx_AxSimStartSuspendAbs;

// Prepares a move of `distance` user units (signed) that starts at
// Mvx_AxSimStart; a distance of 0 prepares nothing.
typedef MvxErrorCode MvxFn_AxSimStartSuspendRel(MvxHandle axis, double distance);
MVX_EXPORT MvxFn_AxSimStartSuspendRel Mvx_AxSimStartSuspendRel;

// Starts every prepared axis of the card at once (by
// MVX_PROP_AX_SIM_START_SOURCE).
typedef MvxErrorCode MvxFn_AxSimStart(MvxHandle axis);
MVX_EXPORT MvxFn_AxSimStart Mvx_AxSimStart;

// Stops the simultaneously started axes.
typedef MvxErrorCode MvxFn_AxSimStop(MvxHandle axis);
MVX_EXPORT MvxFn_AxSimStop Mvx_AxSimStop;

// Adds a move of `distance` user units (signed) at `velocity` units/s
// (whole units) on top of the axis's running motion, at the axis's
// MVX_PROP_AX_ACC and _DEC: it ramps to rest within them on its last pulse
// and adds exactly its distance. An added move that outlasts the motion
// under it (a point-to-point move reaching its target first) runs on alone
// to its end, and the axis is in motion until it has. A stop of the axis
// (Mvx_AxStopDec) ends the added move: the stop starts from the velocity
// the axis has and runs it down at the stop's deceleration; once the motion
// under it has ended, the added move alone ramps down at the axis's _DEC
// instead. A distance or velocity of 0 does
// nothing. MVX_ERR_INVALID_AXIS_DRIVING_VEL above 50,000,000 pulses/s or
// MVX_PROP_AX_MAX_VEL.
// Card: MVX_ERR_AX_INVALID_STATE (no motion to add to, or a superimposed move
// under way), MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION (the motion is
// not at constant velocity), MVX_ERR_AX_INVALID_HIGH_VEL_PARAM,
// MVX_ERR_AX_INVALID_DISTANCE (against the motion: faster than it, or longer
// than what it has left).
typedef MvxErrorCode MvxFn_AxMoveImpose(MvxHandle axis, double distance, double velocity);
MVX_EXPORT MvxFn_AxMoveImpose Mvx_AxMoveImpose;

// The position latched by latch `latch` (0 or 1), in user units, into
// *position.
typedef MvxErrorCode MvxFn_AxGetLatchData(MvxHandle axis, uint32_t latch, double* position);
MVX_EXPORT MvxFn_AxGetLatchData Mvx_AxGetLatchData;

// The latch flag (1 once the latch has caught a position) into *flag.
typedef MvxErrorCode MvxFn_AxGetLatchFlag(MvxHandle axis, uint8_t* flag);
MVX_EXPORT MvxFn_AxGetLatchFlag Mvx_AxGetLatchFlag;

// Latches the current position now, as an input edge would.
typedef MvxErrorCode MvxFn_AxTriggerLatch(MvxHandle axis);
MVX_EXPORT MvxFn_AxTriggerLatch Mvx_AxTriggerLatch;

// Clears the latch flag and data.
typedef MvxErrorCode MvxFn_AxResetLatch(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetLatch Mvx_AxResetLatch;

// Sets the command position to `pulses` pulses (no motion, no unit
// conversion).
typedef MvxErrorCode MvxFn_AxSetCmdPosi_Pulse(MvxHandle axis, int32_t pulses);
MVX_EXPORT MvxFn_AxSetCmdPosi_Pulse Mvx_AxSetCmdPosi_Pulse;

// Sets (value != 0) or clears simulated special input `input` (0 to 3) of
// the axis.
typedef MvxErrorCode MvxFn_AxSpecialDiSetBit(MvxHandle axis, uint16_t input, uint8_t value);
MVX_EXPORT MvxFn_AxSpecialDiSetBit Mvx_AxSpecialDiSetBit;

// Couples `slave` to `master` through CAM table `table` (0 to 2): offsets
// in pulses, scalings above 0; source 0 the master's command, 1 its
// feedback. Engaged away from its CAM position or on a moving master, the
// slave first takes the CAM's velocity, in the CAM's direction, at its
// MVX_PROP_AX_ACC, then runs out the offset within its rates. A single
// (not periodic) table holds its end value once the master passes its end;
// when the slave reaches that end faster than its MVX_PROP_AX_DEC stops
// it in one cycle, it runs out past the end at that deceleration and stops
// in error stop with last error MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE.
// Codes: MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS for one axis twice;
// MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE for a periodic table whose ends
// differ (see Mvx_DevConfigCAMTable); MVX_ERR_INVALID_INPUT_PARAM for a
// table not downloaded.
// Card: MVX_ERR_AX_SAME_AS_MASTER_AXIS,
// MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE (the periodic table above), the
// common refusals.
typedef MvxErrorCode MvxFn_AxCamInAx(MvxHandle slave, MvxHandle master, double master_offset, double slave_offset,
                                     double master_scaling, double slave_scaling, uint32_t table, uint32_t source);
MVX_EXPORT MvxFn_AxCamInAx Mvx_AxCamInAx;

// CAM coupling, newer form. Other boards only.
typedef MvxErrorCode MvxFn_AxCamInAx_New(MvxHandle slave, MvxHandle master, uint32_t table, double master_offset,
                                         double slave_offset, uint32_t arg1, uint32_t arg2, uint32_t arg3,
                                         uint32_t arg4, uint32_t arg5);
MVX_EXPORT MvxFn_AxCamInAx_New Mvx_AxCamInAx_New;

// Electronic gear: `slave` follows `master` at numerator / denominator
// (denominator not 0), in user units of each; source 0 the master's
// command, 1 its feedback; absolute 0 or 1. Engaged on a moving master the
// slave ramps to the gear's velocity at its MVX_PROP_AX_ACC, then follows.
// With absolute 1 the slave also takes up the position the gear gives it
// from the master's: that offset runs out within the slave's _ACC and _DEC
// while the master moves, ending exactly on it, and waits while the master
// stands. A stop of the slave (Mvx_AxStopDec) ramps it down at its _DEC
// and leaves it uncoupled.
// MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS for one axis twice.
// Card: MVX_ERR_AX_SAME_AS_MASTER_AXIS, the common refusals.
typedef MvxErrorCode MvxFn_AxGearInAx(MvxHandle slave, MvxHandle master, int32_t numerator, int32_t denominator,
                                      uint32_t source, uint32_t absolute);
MVX_EXPORT MvxFn_AxGearInAx Mvx_AxGearInAx;

// The axis follows the tangent of `group`'s path (a group of the same
// device): vector[3] its start direction (not all 0, else
// MVX_ERR_INVALID_PLANE_VECTOR), plane 0 XY, 1 YZ, 2 XZ, direction 0 or 1.
// Card: MVX_ERR_AX_MUST_BE_MODULO, MVX_ERR_GP_AXIS_ALREADY_IN_GROUP (the axis
// is a member of the group).
typedef MvxErrorCode MvxFn_AxTangentInGp(MvxHandle axis, MvxHandle group, const int16_t* vector, uint8_t plane,
                                         uint16_t direction);
MVX_EXPORT MvxFn_AxTangentInGp Mvx_AxTangentInGp;

// Gantry: `slave` follows `master` one to one; source must be 0,
// direction 0 the same way, 1 the opposite. The master must stand: on a
// moving master the card refuses with MVX_ERR_AX_INVALID_STATE (the slave
// would take its velocity in one cycle) and nothing is coupled.
// MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS for one axis twice.
// Card: MVX_ERR_AX_SAME_AS_MASTER_AXIS, MVX_ERR_AX_INVALID_STATE (a moving
// master, as above), the common refusals.
typedef MvxErrorCode MvxFn_AxGantryInAx(MvxHandle slave, MvxHandle master, uint16_t source, uint16_t direction);
MVX_EXPORT MvxFn_AxGantryInAx Mvx_AxGantryInAx;

// Takes up to *count (in/out) positions from the latch buffer (oldest
// first) into positions[*count], in user units; *count receives the
// number taken.
typedef MvxErrorCode MvxFn_AxReadLatchBuffer(MvxHandle axis, double* positions, uint32_t* count);
MVX_EXPORT MvxFn_AxReadLatchBuffer Mvx_AxReadLatchBuffer;

// Empties the latch buffer.
typedef MvxErrorCode MvxFn_AxResetLatchBuffer(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetLatchBuffer Mvx_AxResetLatchBuffer;

// Reads which stop inputs stopped the axis. Other boards only.
typedef MvxErrorCode MvxFn_AxGetINxStopStatus(MvxHandle axis, void* status);
MVX_EXPORT MvxFn_AxGetINxStopStatus Mvx_AxGetINxStopStatus;

// Clears the stop-input status. Other boards only.
typedef MvxErrorCode MvxFn_AxResetINxStopStatus(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetINxStopStatus Mvx_AxResetINxStopStatus;

// The latch buffer's number of positions (at most 128) into *count and its
// room left into *room.
typedef MvxErrorCode MvxFn_AxGetLatchBufferStatus(MvxHandle axis, uint32_t* count, int32_t* room);
MVX_EXPORT MvxFn_AxGetLatchBufferStatus Mvx_AxGetLatchBufferStatus;

// Jogs the axis with its jog profile (MVX_PROP_AX_JOG_VEL_LOW to
// MVX_PROP_AX_JOG_JERK) until stopped; direction 0 positive, 1 negative.
// Card: the common refusals only.
typedef MvxErrorCode MvxFn_AxJog(MvxHandle axis, uint16_t direction);
MVX_EXPORT MvxFn_AxJog Mvx_AxJog;

// Makes entry `index` (0 to 100,000) of the loaded compare table the next
// one to compare.
typedef MvxErrorCode MvxFn_AxChangeCmpIndex(MvxHandle axis, uint32_t index);
MVX_EXPORT MvxFn_AxChangeCmpIndex Mvx_AxChangeCmpIndex;

// Configures compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxSetChannelCmpSetting(MvxHandle axis, uint16_t channel, uint32_t arg1, uint32_t arg2,
                                                  uint32_t arg3, uint32_t arg4);
MVX_EXPORT MvxFn_AxSetChannelCmpSetting Mvx_AxSetChannelCmpSetting;

// Reads the settings of compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxGetChannelCmpSetting(MvxHandle axis, uint16_t channel, void* arg1, void* arg2,
                                                  void* arg3, void* arg4);
MVX_EXPORT MvxFn_AxGetChannelCmpSetting Mvx_AxGetChannelCmpSetting;

// Adds count compare values to channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxAddChannelCmpDatas(MvxHandle axis, uint16_t channel, void* values, uint32_t count);
MVX_EXPORT MvxFn_AxAddChannelCmpDatas Mvx_AxAddChannelCmpDatas;

// Clears compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxResetChannelCmp(MvxHandle axis, uint16_t channel);
MVX_EXPORT MvxFn_AxResetChannelCmp Mvx_AxResetChannelCmp;

// Reads the current value of compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxGetChannelCmpData(MvxHandle axis, uint16_t channel, void* value);
MVX_EXPORT MvxFn_AxGetChannelCmpData Mvx_AxGetChannelCmpData;

// Loads the next value of compare channel `channel`. Other boards only.
typedef MvxErrorCode MvxFn_AxLoadChannelNextData(MvxHandle axis, uint16_t channel);
MVX_EXPORT MvxFn_AxLoadChannelNextData Mvx_AxLoadChannelNextData;

// Values left in compare channel `channel`'s buffer. Other boards only.
typedef MvxErrorCode MvxFn_AxGetCmpbufferRemainCount(MvxHandle axis, uint16_t channel, void* count);
MVX_EXPORT MvxFn_AxGetCmpbufferRemainCount Mvx_AxGetCmpbufferRemainCount;

// Sets the compare output. Other boards only.
typedef MvxErrorCode MvxFn_AxSetCmpDO(MvxHandle axis, uint32_t value);
MVX_EXPORT MvxFn_AxSetCmpDO Mvx_AxSetCmpDO;

// Clears the hand wheel's offset. Other boards only.
typedef MvxErrorCode MvxFn_AxResetMPGOffset(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetMPGOffset Mvx_AxResetMPGOffset;

// Buffered relative point-to-point moves. Other boards only.
typedef MvxErrorCode MvxFn_AxMovePTPBufferRel(MvxHandle axis, uint16_t mode, void* distances, void* velocities,
                                              void* accelerations, void* decelerations, uint32_t count);
MVX_EXPORT MvxFn_AxMovePTPBufferRel Mvx_AxMovePTPBufferRel;

// Buffered absolute point-to-point moves. Other boards only.
typedef MvxErrorCode MvxFn_AxMovePTPBufferAbs(MvxHandle axis, uint16_t mode, void* positions, void* velocities,
                                              void* accelerations, void* decelerations, uint32_t count);
MVX_EXPORT MvxFn_AxMovePTPBufferAbs Mvx_AxMovePTPBufferAbs;

// Enables position compensation. Other boards only.
typedef MvxErrorCode MvxFn_AxEnableCompensation(MvxHandle axis, double value);
MVX_EXPORT MvxFn_AxEnableCompensation Mvx_AxEnableCompensation;

// Reads the compensation at a position. Other boards only.
typedef MvxErrorCode MvxFn_AxGetCompensationValue(MvxHandle axis, double position, double arg, void* value);
MVX_EXPORT MvxFn_AxGetCompensationValue Mvx_AxGetCompensationValue;

// Sets the compensation table. Other boards only.
typedef MvxErrorCode MvxFn_AxSetCompenPara(MvxHandle axis, void* table, uint32_t count, uint32_t arg1,
                                           uint32_t arg2);
MVX_EXPORT MvxFn_AxSetCompenPara Mvx_AxSetCompenPara;

// Absolute move started by digital input `input`. Other boards only.
typedef MvxErrorCode MvxFn_AxDIStartMoveAbs(MvxHandle axis, uint16_t input, double position);
MVX_EXPORT MvxFn_AxDIStartMoveAbs Mvx_AxDIStartMoveAbs;

// Relative move started by digital input `input`. Other boards only.
typedef MvxErrorCode MvxFn_AxDIStartMoveRel(MvxHandle axis, uint16_t input, double distance);
MVX_EXPORT MvxFn_AxDIStartMoveRel Mvx_AxDIStartMoveRel;

// Velocity motion started by digital input `input`. Other boards only.
typedef MvxErrorCode MvxFn_AxDIStartMoveVel(MvxHandle axis, uint16_t input, uint16_t direction);
MVX_EXPORT MvxFn_AxDIStartMoveVel Mvx_AxDIStartMoveVel;

// Cancels a move waiting for its input. Other boards only.
typedef MvxErrorCode MvxFn_AxDisableDIStart(MvxHandle axis);
MVX_EXPORT MvxFn_AxDisableDIStart Mvx_AxDisableDIStart;

// Absolute move in a given time. Other boards only.
typedef MvxErrorCode MvxFn_AxMoveAbs_T(MvxHandle axis, double position, double arg1, double arg2);
MVX_EXPORT MvxFn_AxMoveAbs_T Mvx_AxMoveAbs_T;

// Relative move in a given time. Other boards only.
typedef MvxErrorCode MvxFn_AxMoveRel_T(MvxHandle axis, double distance, double arg1, double arg2);
MVX_EXPORT MvxFn_AxMoveRel_T Mvx_AxMoveRel_T;

// Empties the PVT table. Other boards only.
typedef MvxErrorCode MvxFn_AxResetPVTTable(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetPVTTable Mvx_AxResetPVTTable;

// Loads a PVT table of count points. Other boards only.
typedef MvxErrorCode MvxFn_AxLoadPVTTable(MvxHandle axis, void* positions, void* velocities, void* times,
                                          uint32_t count);
MVX_EXPORT MvxFn_AxLoadPVTTable Mvx_AxLoadPVTTable;

// Starts the PVT motion. Other boards only.
typedef MvxErrorCode MvxFn_AxStartPVT(MvxHandle axis, uint8_t mode);
MVX_EXPORT MvxFn_AxStartPVT Mvx_AxStartPVT;

// Empties the PT buffer. Other boards only.
typedef MvxErrorCode MvxFn_AxResetPTData(MvxHandle axis);
MVX_EXPORT MvxFn_AxResetPTData Mvx_AxResetPTData;

// Reads the PT buffer's state. Other boards only.
typedef MvxErrorCode MvxFn_AxCheckPTBuffer(MvxHandle axis, void* status);
MVX_EXPORT MvxFn_AxCheckPTBuffer Mvx_AxCheckPTBuffer;

// Adds one position-time point. Other boards only.
typedef MvxErrorCode MvxFn_AxAddPTData(MvxHandle axis, double position, double time);
MVX_EXPORT MvxFn_AxAddPTData Mvx_AxAddPTData;

// Starts the PT motion. Other boards only.
typedef MvxErrorCode MvxFn_AxStartPT(MvxHandle axis, uint8_t mode);
MVX_EXPORT MvxFn_AxStartPT Mvx_AxStartPT;

// Starts the PT motion of several axes. Other boards only.
typedef MvxErrorCode MvxFn_AxStartAllPT(MvxHandle axis, uint8_t mode, uint32_t axes);
MVX_EXPORT MvxFn_AxStartAllPT Mvx_AxStartAllPT;

// Adds position-velocity-acceleration points. Other boards only.
typedef MvxErrorCode MvxFn_AxAddPVAData(MvxHandle axis, double time, void* positions, void* velocities,
                                        void* accelerations, uint32_t count);
MVX_EXPORT MvxFn_AxAddPVAData Mvx_AxAddPVAData;

// Starts linked path motion. Other boards only.
typedef MvxErrorCode MvxFn_PathLinkStart(MvxHandle axis, void* data, uint32_t count);
MVX_EXPORT MvxFn_PathLinkStart Mvx_PathLinkStart;

// Stops linked path motion. Other boards only.
typedef MvxErrorCode MvxFn_PathLinkStop(MvxHandle axis);
MVX_EXPORT MvxFn_PathLinkStop Mvx_PathLinkStop;

// Sets (value != 0) or clears output channel `channel` (4 to 7) of the
// axis (6 is the servo-on output).
typedef MvxErrorCode MvxFn_AxDoSetBit(MvxHandle axis, uint16_t channel, uint8_t value);
MVX_EXPORT MvxFn_AxDoSetBit Mvx_AxDoSetBit;

// Sets (value != 0) or clears simulated input channel `channel` (0 to 3)
// of the axis.
typedef MvxErrorCode MvxFn_AxDiSetBit(MvxHandle axis, uint16_t channel, uint8_t value);
MVX_EXPORT MvxFn_AxDiSetBit Mvx_AxDiSetBit;

// Sets the axis's output byte. Other boards only.
typedef MvxErrorCode MvxFn_AxDoSetByte(MvxHandle axis, uint16_t port, uint8_t value);
MVX_EXPORT MvxFn_AxDoSetByte Mvx_AxDoSetByte;

// Output channel `channel` (4 to 7) of the axis, 0 or 1, into *value.
typedef MvxErrorCode MvxFn_AxDoGetBit(MvxHandle axis, uint16_t channel, uint8_t* value);
MVX_EXPORT MvxFn_AxDoGetBit Mvx_AxDoGetBit;

// Reads the axis's output byte into *value. Other boards only.
typedef MvxErrorCode MvxFn_AxDoGetByte(MvxHandle axis, uint16_t port, void* value);
MVX_EXPORT MvxFn_AxDoGetByte Mvx_AxDoGetByte;

// Input channel `channel` (0 to 3) of the axis, 0 or 1, into *value.
typedef MvxErrorCode MvxFn_AxDiGetBit(MvxHandle axis, uint16_t channel, uint8_t* value);
MVX_EXPORT MvxFn_AxDiGetBit Mvx_AxDiGetBit;

// Reads the axis's input byte into *value. Other boards only.
typedef MvxErrorCode MvxFn_AxDiGetByte(MvxHandle axis, uint16_t port, void* value);
MVX_EXPORT MvxFn_AxDiGetByte Mvx_AxDiGetByte;

// ---- Groups
//
// A group moves two or more axes of one device together; it exists on the
// card from its first member and is ready from its second. Its profile is
// MVX_PROP_GP_VEL_LOW to MVX_PROP_GP_JERK_PERCENT (first member's units).
// On the SCARA model (BOARD_TYPE_AE) use the robot exports instead.

// Adds `axis` to the group *group; with *group NULL a new group of the
// axis's device is made and stored there. Codes:
// MVX_WARN_AXIS_ALREADY_IN_GROUP (a warning: already a member),
// MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP (the group is full),
// MVX_ERR_INVALID_GROUP_HANDLE (an axis of another device).
// Card: MVX_ERR_GP_AXIS_ALREADY_IN_GROUP, MVX_ERR_GP_AXIS_IN_OTHER_GROUP,
// MVX_ERR_GP_AXIS_CANNOT_BE_ADDED; the axis is then not added.
typedef MvxErrorCode MvxFn_GpAddAxis(MvxHandle* group, MvxHandle axis);
MVX_EXPORT MvxFn_GpAddAxis Mvx_GpAddAxis;

// Removes `axis` from the group. MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP when it
// is not a member.
typedef MvxErrorCode MvxFn_GpRemAxis(MvxHandle group, MvxHandle axis);
MVX_EXPORT MvxFn_GpRemAxis Mvx_GpRemAxis;

// Removes every member and closes the group on the card; the group must
// stand (MVX_GP_STATE_DISABLED, _READY or _ERROR_STOP, else
// MVX_ERR_INVALID_GROUP_STATES). *group keeps its value.
typedef MvxErrorCode MvxFn_GpClose(MvxHandle* group);
MVX_EXPORT MvxFn_GpClose Mvx_GpClose;

// The group's state (MVX_GP_STATE_..., mvx/states.h) into *state.
typedef MvxErrorCode MvxFn_GpGetState(MvxHandle group, uint16_t* state);
MVX_EXPORT MvxFn_GpGetState Mvx_GpGetState;

// Leaves MVX_GP_STATE_ERROR_STOP (with every member's error).
typedef MvxErrorCode MvxFn_GpResetError(MvxHandle group);
MVX_EXPORT MvxFn_GpResetError Mvx_GpResetError;

// Straight interpolated move of a 2- or 3-member group by
// distances[*count] user units (in/out count, see above; the array is read
// only). Codes: MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP, MVX_ERR_INVALID_AXIS_DRIVING_VEL
// (above the first member's MVX_PROP_AX_MAX_VEL).
// Card: MVX_ERR_GP_INVALID_AXIS_COUNT (more values than members), the common
// refusals; the same for every group move (lines, direct moves, arcs, helices
// and 3-D arcs).
typedef MvxErrorCode MvxFn_GpMoveLinearRel(MvxHandle group, double* distances, uint32_t* count);
MVX_EXPORT MvxFn_GpMoveLinearRel Mvx_GpMoveLinearRel;

// Straight interpolated move of a 2- or 3-member group to
// positions[*count] user units (in/out count).
typedef MvxErrorCode MvxFn_GpMoveLinearAbs(MvxHandle group, const double* positions, uint32_t* count);
MVX_EXPORT MvxFn_GpMoveLinearAbs Mvx_GpMoveLinearAbs;

// Point-to-point move of 2 to 8 members by distances[*count] user units:
// each member at its own rate, all arriving together (in/out count; the
// array is read only).
typedef MvxErrorCode MvxFn_GpMoveDirectRel(MvxHandle group, double* distances, uint32_t* count);
MVX_EXPORT MvxFn_GpMoveDirectRel Mvx_GpMoveDirectRel;

// Point-to-point move of 2 to 8 members to positions[*count] user units.
typedef MvxErrorCode MvxFn_GpMoveDirectAbs(MvxHandle group, const double* positions, uint32_t* count);
MVX_EXPORT MvxFn_GpMoveDirectAbs Mvx_GpMoveDirectAbs;

// Arc of a 2- or 3-member group in its reference plane, by centre[*count]
// and end[*count] relative to the current position (user units; *count
// the member count, in/out), direction 0 or 1. Codes:
// MVX_ERR_INVALID_RADIUS_IN_GROUP, MVX_ERR_INVALID_GROUP_REFERENCE_PLANE,
// MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM.
// Card: MVX_ERR_GP_INVALID_AXIS_COUNT (a reference plane whose two members
// the group does not have), the common refusals.
typedef MvxErrorCode MvxFn_GpMoveCircularRel(MvxHandle group, const double* centre, const double* end,
                                             uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularRel Mvx_GpMoveCircularRel;

// As Mvx_GpMoveCircularRel with absolute centre and end.
typedef MvxErrorCode MvxFn_GpMoveCircularAbs(MvxHandle group, const double* centre, const double* end,
                                             uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularAbs Mvx_GpMoveCircularAbs;

// Spatial arc of a 3-member group about centre[3] to end[3], absolute
// (user units); *count must be 3 (in/out), direction 0 or 1. Codes:
// MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP, MVX_ERR_INVALID_3D_ARC_FLAT,
// MVX_ERR_INVALID_NORMAL_VECTOR_SETTING, MVX_ERR_INVALID_RADIUS_IN_GROUP.
typedef MvxErrorCode MvxFn_GpMove3DArcAbs(MvxHandle group, const double* centre, const double* end,
                                          uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMove3DArcAbs Mvx_GpMove3DArcAbs;

// As Mvx_GpMove3DArcAbs with centre and end relative to the current
// position.
typedef MvxErrorCode MvxFn_GpMove3DArcRel(MvxHandle group, const double* centre, const double* end,
                                          uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMove3DArcRel Mvx_GpMove3DArcRel;

// Spatial arc of a 3-member group about centre[3] (absolute) in the plane
// normal to normal[3] (any length above 0), sweeping `angle` degrees (not
// negative); *count must be 3 (in/out).
typedef MvxErrorCode MvxFn_GpMove3DArcAbs_V(MvxHandle group, const double* centre, const double* normal,
                                            double angle, uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMove3DArcAbs_V Mvx_GpMove3DArcAbs_V;

// As Mvx_GpMove3DArcAbs_V with the centre relative to the current
// position.
typedef MvxErrorCode MvxFn_GpMove3DArcRel_V(MvxHandle group, const double* centre, const double* normal,
                                            double angle, uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMove3DArcRel_V Mvx_GpMove3DArcRel_V;

// Spatial arc of a 3-member group on the circle through the current
// position, middle[3] and end[3] (absolute), plus `turns` full circles;
// *count must be 3 (in/out). MVX_ERR_3P_ARC_NO_CENTER for points on a line.
typedef MvxErrorCode MvxFn_GpMove3DArcAbs_3P(MvxHandle group, const double* middle, const double* end,
                                             uint32_t* count, uint16_t direction, uint16_t turns);
MVX_EXPORT MvxFn_GpMove3DArcAbs_3P Mvx_GpMove3DArcAbs_3P;

// As Mvx_GpMove3DArcAbs_3P with relative points.
typedef MvxErrorCode MvxFn_GpMove3DArcRel_3P(MvxHandle group, const double* middle, const double* end,
                                             uint32_t* count, uint16_t direction, uint16_t turns);
MVX_EXPORT MvxFn_GpMove3DArcRel_3P Mvx_GpMove3DArcRel_3P;

// Spatial arc through three points by angle, relative. Other boards only.
typedef MvxErrorCode MvxFn_GpMove3DArcRel_3PAngle(MvxHandle group, void* middle, void* end, void* count,
                                                  uint16_t direction, void* angle);
MVX_EXPORT MvxFn_GpMove3DArcRel_3PAngle Mvx_GpMove3DArcRel_3PAngle;

// Spatial arc through three points by angle, absolute. Other boards only.
typedef MvxErrorCode MvxFn_GpMove3DArcAbs_3PAngle(MvxHandle group, void* middle, void* end, void* count,
                                                  uint16_t direction, void* angle);
MVX_EXPORT MvxFn_GpMove3DArcAbs_3PAngle Mvx_GpMove3DArcAbs_3PAngle;

// Arc of a 2- or 3-member group through middle[*count] to end[*count],
// relative to the current position (in/out count). Codes as
// Mvx_GpMoveCircularRel, MVX_ERR_INVALID_INPUT_PARAM for points on a line.
typedef MvxErrorCode MvxFn_GpMoveCircularRel_3P(MvxHandle group, const double* middle, const double* end,
                                                uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularRel_3P Mvx_GpMoveCircularRel_3P;

// As Mvx_GpMoveCircularRel_3P with absolute points.
typedef MvxErrorCode MvxFn_GpMoveCircularAbs_3P(MvxHandle group, const double* middle, const double* end,
                                                uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularAbs_3P Mvx_GpMoveCircularAbs_3P;

// Loads a path file for the group (at least 2 members): *path receives its
// handle (for Mvx_GpMovePath, Mvx_GpMoveSelPath, Mvx_GpUnloadPath) and
// *count its segment count (2 to 600). Codes: MVX_ERR_FAILED_OPEN_FILE,
// MVX_ERR_INVALID_PATH_COUNT, MVX_ERR_INVALID_GROUP_COMMAND,
// MVX_ERR_PATH_NEEDS_MORE_AXES.
typedef MvxErrorCode MvxFn_GpLoadPath(MvxHandle group, const char* file, uint64_t* path, uint32_t* count);
MVX_EXPORT MvxFn_GpLoadPath Mvx_GpLoadPath;

// Unloads the path *path of the group and sets *path to 0.
// MVX_ERR_INVALID_PATH_HANDLE when it is not loaded on this group.
typedef MvxErrorCode MvxFn_GpUnloadPath(MvxHandle group, uint64_t* path);
MVX_EXPORT MvxFn_GpUnloadPath Mvx_GpUnloadPath;

// Starts the path buffer; a `path` other than 0 (Mvx_GpLoadPath) is added
// to the buffer first. The group reads MVX_GP_STATE_PATH while it runs.
// Card: MVX_ERR_GP_INVALID_PATH_COUNT (nothing queued), the common refusals.
// A queued segment the card cannot start is a later verdict.
typedef MvxErrorCode MvxFn_GpMovePath(MvxHandle group, uint64_t path);
MVX_EXPORT MvxFn_GpMovePath Mvx_GpMovePath;

// Empties the group's path buffer.
typedef MvxErrorCode MvxFn_GpResetPath(MvxHandle* group);
MVX_EXPORT MvxFn_GpResetPath Mvx_GpResetPath;

// Appends segments to the path buffer (at most 10,000 entries). command:
// an MvxPathCommand (mvx/path_commands.h). move_mode says how the segment
// joins the one before it (the first segment of a path always starts from
// rest):
//   0 with MVX_PROP_GP_PARAM_808 = 0 (blend): it goes on from the velocity
//     the one before ended with, so the path does not stop; a corner
//     between the two is taken at the segment's velocity, not rounded.
//   0 with MVX_PROP_GP_PARAM_808 = t ms (blend time): it starts while the
//     one before still decelerates, the two overlapping for up to t ms, so
//     a corner is rounded within the two segments and the path's velocity
//     dips there.
//   any other value (stop): the segment before ends at rest and this one
//     starts from its start velocity.
// With MVX_PROP_GP_SPD_FWD set (look-ahead) the whole buffer runs as one
// motion at one driving velocity with one final deceleration, whatever
// move_mode says: corners are taken at that velocity, and a line may be
// lengthened along its direction by up to one cycle's travel so that each
// segment takes whole cycles (the next one aims at its programmed end
// again). high_velocity and low_velocity: driving and start
// velocity, units/s; for MVX_PATH_DELAY high_velocity is the dwell in
// milliseconds, for MVX_PATH_DO the output value. end[*count] holds one
// value per member (user units; absolute codes from the path's own
// coordinates); centre: its first three values (the middle point for
// three-point codes), or NULL. *count must be the member count; for
// MVX_PATH_END and MVX_PATH_DELAY any multiple, one segment per member
// count. Codes: MVX_WARN_MOVE_DISTANCE_ZERO (not added),
// MVX_ERR_INVALID_GROUP_COMMAND, MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP,
// MVX_ERR_JERK_NOT_SUPPORTED, MVX_ERR_INVALID_GROUP_ACC_PARAM,
// MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM and the arc codes.
typedef MvxErrorCode MvxFn_GpAddPath(MvxHandle group, uint16_t command, uint16_t move_mode, double high_velocity,
                                     double low_velocity, const double* end, const double* centre,
                                     uint32_t* count);
MVX_EXPORT MvxFn_GpAddPath Mvx_GpAddPath;

// One row of Mvx_GpAddPathRows: the arguments of one Mvx_GpAddPath call
// that adds one segment (its *count the member count). 152 bytes.
typedef struct MvxPathRow {
  uint16_t command;      // offset 0: an MvxPathCommand (mvx/path_commands.h)
  uint16_t move_mode;    // offset 2: as Mvx_GpAddPath's
  uint32_t reserved;     // offset 4: 0
  double high_velocity;  // offset 8: units/s (a dwell's ms, an output's value)
  double low_velocity;   // offset 16: units/s
  double end[8];         // offset 24: one value per member, member order
  double centre[8];      // offset 88: the first three used, where the code takes them
} MvxPathRow;

// Appends rows[0 .. row_count - 1] to the path buffer, in order, in one
// transaction with the card: the same segments, checks and codes as
// row_count calls of Mvx_GpAddPath, each adding one segment (any code,
// MVX_PATH_END and MVX_PATH_DELAY one segment each), but the group's state
// and path status are read, and its members refreshed, once for the whole
// call. row_count: 1 to 600. *added receives the number of rows queued.
// A row that fails ends the call with its code: the rows before it are
// queued (*added of them), the failing row and those after it are not. A
// card that refuses the transaction answers its code, and *added is 0
// (rows of that transaction may stand queued, as a refused Mvx_GpAddPath
// batch leaves them). MVX_ERR_INVALID_INPUT_PARAM also for rows or added
// NULL or a row_count outside 1 to 600. On the robot model each row is
// handed to Mvx_RbAddPath in turn, stopping at the first failing one.
typedef MvxErrorCode MvxFn_GpAddPathRows(MvxHandle group, const MvxPathRow* rows, uint32_t row_count,
                                         uint32_t* added);
MVX_EXPORT MvxFn_GpAddPathRows Mvx_GpAddPathRows;

// The path buffer's progress: *index the number of the buffer slot
// running, 1 to 10,001 (0 none since the last reset): it counts the
// entries from 1 after a reset and starts again at 1 after slot 10,001,
// as the buffer wraps round; *command its MvxPathCommand, *waiting the
// entries added and not started, *free_entries the free room.
typedef MvxErrorCode MvxFn_GpGetPathStatus(MvxHandle group, uint32_t* index, uint32_t* command, uint32_t* waiting,
                                           uint32_t* free_entries);
MVX_EXPORT MvxFn_GpGetPathStatus Mvx_GpGetPathStatus;

// Decelerating stop of the group (MVX_PROP_GP_DEC); a group a pause has
// brought to rest (or below its start velocity) ends where it is.
// Card: 0 for a group that is ready or in error stop (nothing to stop);
// MVX_ERR_GP_INVALID_STATE for a group that neither moves nor stops in any
// other state.
typedef MvxErrorCode MvxFn_GpStopDec(MvxHandle group);
MVX_EXPORT MvxFn_GpStopDec Mvx_GpStopDec;

// Immediate stop of the group: every member stops in the cycle the card
// takes it, from the velocity it has.
// Card: MVX_ERR_GP_INVALID_STATE for a group that neither moves nor stops,
// a ready one too (unlike Mvx_GpStopDec).
typedef MvxErrorCode MvxFn_GpStopEmg(MvxHandle group);
MVX_EXPORT MvxFn_GpStopEmg Mvx_GpStopEmg;

// Changes a running move's or path's driving velocity to `velocity`
// units/s (0 to the first member's MVX_PROP_AX_MAX_VEL), and
// MVX_PROP_GP_VEL_HIGH with it. On a path the rest of the path runs at
// `velocity`: the running segment and every later one, whatever velocity
// each was queued with (a pause and its resume keep it), never above the
// first member's maximum velocity; a look-ahead path runs at it as one
// motion. A running segment that ends at rest and is too near its end to
// come down that far and still stop on it lowers as far as it can. Codes:
// MVX_ERR_INVALID_GROUP_STATES (not moving, or stopping),
// MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM, MVX_ERR_FUNCTION_NOT_SUPPORTED
// on models 0xA9 and 0xAB (use Mvx_GpChangeVelByRate).
// Card: MVX_ERR_GP_INVALID_STATE (not moving), MVX_ERR_GP_INVALID_COMMAND
// (paused), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL,
// MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG,
// MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL (in the final deceleration, during
// a decelerating stop, or during another change's deceleration); the same
// for Mvx_GpChangeVelByRate.
// A change that comes as a segment starts is carried out in the next cycle
// (see Later verdicts).
typedef MvxErrorCode MvxFn_GpChangeVel(MvxHandle group, double velocity);
MVX_EXPORT MvxFn_GpChangeVel Mvx_GpChangeVel;

// Changes a running move's or path's velocity to `rate` percent of the
// velocity it was programmed with: a move's driving velocity; on a path
// each segment's own, the running one's and every later one's, so that the
// path keeps the proportions of its velocities (a look-ahead path: its
// common velocity). Never above the first member's MVX_PROP_AX_MAX_VEL. The
// card takes the percentage in single precision: 60 % of 2,000 may run at
// 1,199.99. MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM when `rate` percent of
// MVX_PROP_GP_VEL_HIGH is above the maximum velocity. Codes as
// Mvx_GpChangeVel.
typedef MvxErrorCode MvxFn_GpChangeVelByRate(MvxHandle group, uint32_t rate);
MVX_EXPORT MvxFn_GpChangeVelByRate Mvx_GpChangeVelByRate;

// The group's command velocity along its path, units/s, into *velocity.
typedef MvxErrorCode MvxFn_GpGetCmdVel(MvxHandle group, double* velocity);
MVX_EXPORT MvxFn_GpGetCmdVel Mvx_GpGetCmdVel;

// Reads which stop inputs stopped the group. Other boards only.
typedef MvxErrorCode MvxFn_GpGetINxStopStatus(MvxHandle group, void* status);
MVX_EXPORT MvxFn_GpGetINxStopStatus Mvx_GpGetINxStopStatus;

// Clears the group's stop-input status. Other boards only.
typedef MvxErrorCode MvxFn_GpResetINxStopStatus(MvxHandle group);
MVX_EXPORT MvxFn_GpResetINxStopStatus Mvx_GpResetINxStopStatus;

// Helix of a group of 3 or more members: an arc by centre and end in the
// reference plane while the other members move in proportion; centre and
// end absolute, one value per member (in/out *count), direction 0 or 1.
typedef MvxErrorCode MvxFn_GpMoveHelixAbs(MvxHandle group, const double* centre, const double* end,
                                          uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixAbs Mvx_GpMoveHelixAbs;

// As Mvx_GpMoveHelixAbs with relative centre and end; *count at most the
// member count.
typedef MvxErrorCode MvxFn_GpMoveHelixRel(MvxHandle group, const double* centre, const double* end,
                                          uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixRel Mvx_GpMoveHelixRel;

// Helix whose plane arc passes through middle[*count] to end[*count],
// absolute.
typedef MvxErrorCode MvxFn_GpMoveHelixAbs_3P(MvxHandle group, const double* middle, const double* end,
                                             uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixAbs_3P Mvx_GpMoveHelixAbs_3P;

// As Mvx_GpMoveHelixAbs_3P with relative points.
typedef MvxErrorCode MvxFn_GpMoveHelixRel_3P(MvxHandle group, const double* middle, const double* end,
                                             uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixRel_3P Mvx_GpMoveHelixRel_3P;

// Helix by centre and sweep angle, relative: end_or_angle[*count] holds
// the angle in degrees (above 0) in both plane members' entries and the
// end distance (user units) in the others.
typedef MvxErrorCode MvxFn_GpMoveHelixRel_Angle(MvxHandle group, const double* centre, const double* end_or_angle,
                                                uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixRel_Angle Mvx_GpMoveHelixRel_Angle;

// As Mvx_GpMoveHelixRel_Angle with absolute centre and ends.
typedef MvxErrorCode MvxFn_GpMoveHelixAbs_Angle(MvxHandle group, const double* centre, const double* end_or_angle,
                                                uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveHelixAbs_Angle Mvx_GpMoveHelixAbs_Angle;

// Runs entries first .. last (below 9,999, first <= last) of the path
// buffer: one pass, then `runs` passes more, runs + 1 in all (runs 0 runs the
// range once, runs 2 three times); a `path` other than 0 is added first. Codes:
// MVX_ERR_ABSOLUTE_MODE_NOT_SUPPORTED (an absolute path),
// MVX_ERR_FUNCTION_NOT_SUPPORTED (a model without selected runs).
// Card: MVX_ERR_GP_INVALID_PATH_RANGE, MVX_ERR_GP_INVALID_PATH_COUNT (a range
// beyond what is queued, or a buffer a finished run consumed), the common
// refusals.
typedef MvxErrorCode MvxFn_GpMoveSelPath(MvxHandle group, uint64_t path, uint32_t first, uint32_t last,
                                         uint8_t runs);
MVX_EXPORT MvxFn_GpMoveSelPath Mvx_GpMoveSelPath;

// Entry `index` (0 to 9,999) of the path buffer: its MvxPathCommand,
// direction (0 or 1), driving and start velocity (units/s), end points
// (one per member, user units), centre (3 values) and *axis_count (the
// member count).
typedef MvxErrorCode MvxFn_GpGetPathIndexStatus(MvxHandle group, uint32_t index, uint16_t* command,
                                                int16_t* direction, double* high_velocity, double* low_velocity,
                                                double* end, double* centre, uint32_t* axis_count);
MVX_EXPORT MvxFn_GpGetPathIndexStatus Mvx_GpGetPathIndexStatus;

// Arc of 2 or more members in the reference plane about centre[*count]
// (relative; *count at most the member count) sweeping `angle` whole
// degrees.
typedef MvxErrorCode MvxFn_GpMoveCircularRel_Angle(MvxHandle group, const double* centre, uint16_t angle,
                                                   const uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularRel_Angle Mvx_GpMoveCircularRel_Angle;

// As Mvx_GpMoveCircularRel_Angle with an absolute centre.
typedef MvxErrorCode MvxFn_GpMoveCircularAbs_Angle(MvxHandle group, const double* centre, uint16_t angle,
                                                   const uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveCircularAbs_Angle Mvx_GpMoveCircularAbs_Angle;

// Arc of 2 or more members in the reference plane about centre[*count]
// (relative; *count at most the member count) sweeping `angle` degrees
// (0 to 2,147,483,647).
typedef MvxErrorCode MvxFn_GpMoveArcRel_Angle(MvxHandle group, const double* centre, double angle,
                                              const uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveArcRel_Angle Mvx_GpMoveArcRel_Angle;

// As Mvx_GpMoveArcRel_Angle with an absolute centre.
typedef MvxErrorCode MvxFn_GpMoveArcAbs_Angle(MvxHandle group, const double* centre, double angle,
                                              const uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_GpMoveArcAbs_Angle Mvx_GpMoveArcAbs_Angle;

// Attaches a handle to group `index` that already exists on the card
// (opened by another process) and stores it in *group. Exported by the
// simulated card's driver library only; KRVMOT does not have it (a
// program that loads libKrvTessa.so itself reaches it).
typedef MvxErrorCode MvxFn_GpOpen(MvxHandle device, MvxHandle* group, uint16_t index);
MVX_EXPORT MvxFn_GpOpen Mvx_GpOpen;  // libKrvTessa.so only

// Pauses the group's move or path: it decelerates from the velocity it has
// to rest and holds there (state MVX_GP_STATE_PAUSED) until resumed or
// stopped; a stop ends the pause. A pause that comes while the motion
// already decelerates onto its end, or while a decelerating stop brings it
// to rest, answers 0 and pauses nothing.
// Card: MVX_ERR_GP_INVALID_STATE, MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL; a
// pause of a paused group answers 0. May come in the next cycle (see Later
// verdicts).
typedef MvxErrorCode MvxFn_GpPauseMotion(MvxHandle group);
MVX_EXPORT MvxFn_GpPauseMotion Mvx_GpPauseMotion;

// Resumes a paused move or path, from the velocity the group has (also
// while the pause still decelerates) up to the velocity it ran at (on a path
// after a velocity change by value, that velocity). A pause too near the end of a move to
// come to rest short of it runs onto the move's target; a resume then
// answers 0 and the move ends there.
// Card: MVX_ERR_GP_INVALID_STATE when the group is not paused (never
// paused, resumed already, its pause ended by a stop or by the end of the
// motion, or a pause that came in the motion's final deceleration, which
// pauses nothing). May come in the next cycle (see Later verdicts).
typedef MvxErrorCode MvxFn_GpResumeMotion(MvxHandle group);
MVX_EXPORT MvxFn_GpResumeMotion Mvx_GpResumeMotion;

// ---- Robots
//
// The SCARA robot of a BOARD_TYPE_AE device: axes 0 to 3 as joints J1
// (first arm), J2 (second arm), J3 (vertical), J4 (hand rotation). Its
// profile is MVX_PROP_RB_VEL_LOW to MVX_PROP_RB_JERK. Codes of every robot
// export: MVX_ERR_INVALID_ROBOT_HANDLE (the robot is not open);
// for moves MVX_ERR_INVALID_ROBOT_POINT (out of reach),
// MVX_ERR_ROBOT_ANGLE_EXCEEDED (a joint beyond its software limit).

// Loads a robot path file (segment codes MVX_RBPATH_... + 160); as
// Mvx_GpLoadPath. MVX_ERR_INVALID_ROBOT_COMMAND for a file of another kind.
typedef MvxErrorCode MvxFn_RbLoadPath(MvxHandle robot, const char* file, uint64_t* path, uint32_t* count);
MVX_EXPORT MvxFn_RbLoadPath Mvx_RbLoadPath;

// Unloads robot path *path and sets *path to 0.
typedef MvxErrorCode MvxFn_RbUnloadPath(MvxHandle robot, uint64_t* path);
MVX_EXPORT MvxFn_RbUnloadPath Mvx_RbUnloadPath;

// External drive of the robot: 0 off, 1 jog mode (Mvx_RbJog), 2 hand
// wheel: the robot follows the card's external pulse input along
// MVX_PROP_RB_JOG_AXIS in MVX_PROP_RB_CSYS.
// Card: MVX_ERR_GP_INVALID_STATE (a mode change the robot's state does not
// allow).
typedef MvxErrorCode MvxFn_RbSetExtDrive(MvxHandle robot, uint16_t mode);
MVX_EXPORT MvxFn_RbSetExtDrive Mvx_RbSetExtDrive;

// Jogging the robot (direction 0 positive, 1 negative): the simulated card
// has no jog motion for a robot, so after the handle (MVX_ERR_INVALID_HANDLE)
// and the direction (MVX_ERR_INVALID_INPUT_PARAM) are checked the call
// answers MVX_ERR_FUNCTION_NOT_SUPPORTED and the robot does not move; jog
// mode itself (Mvx_RbSetExtDrive 1) is still entered and left.
typedef MvxErrorCode MvxFn_RbJog(MvxHandle robot, uint16_t direction);
MVX_EXPORT MvxFn_RbJog Mvx_RbJog;

// The robot's command velocity along its path, units/s, into *velocity.
typedef MvxErrorCode MvxFn_RbGetCmdVel(MvxHandle robot, double* velocity);
MVX_EXPORT MvxFn_RbGetCmdVel Mvx_RbGetCmdVel;

// Runs entries first .. last of the robot's path buffer runs + 1 times (one
// pass, then `runs` passes more); as Mvx_GpMoveSelPath.
// Card: as Mvx_GpMoveSelPath, and the robot moves' refusals for its first
// segment.
typedef MvxErrorCode MvxFn_RbMoveSelPath(MvxHandle robot, uint64_t path, uint32_t first, uint32_t last,
                                         uint8_t runs);
MVX_EXPORT MvxFn_RbMoveSelPath Mvx_RbMoveSelPath;

// Entry `index` of the robot's path buffer, as Mvx_GpGetPathIndexStatus;
// *command is the MVX_RBPATH_... code + 160.
typedef MvxErrorCode MvxFn_RbGetPathIndexStatus(MvxHandle robot, uint32_t index, uint16_t* command,
                                                int16_t* direction, double* high_velocity, double* low_velocity,
                                                double* end, double* centre, uint32_t* axis_count);
MVX_EXPORT MvxFn_RbGetPathIndexStatus Mvx_RbGetPathIndexStatus;

// The tool's actual position in world coordinates into world[4] (X, Y, Z,
// RZ); count must be 4 (else MVX_ERR_INVALID_PARAM).
typedef MvxErrorCode MvxFn_RbGetActualPosition(MvxHandle robot, double* world, uint32_t count);
MVX_EXPORT MvxFn_RbGetActualPosition Mvx_RbGetActualPosition;

// The tool's command position in world coordinates into world[4]; count
// must be 4.
typedef MvxErrorCode MvxFn_RbGetCmdPosition(MvxHandle robot, double* world, uint32_t count);
MVX_EXPORT MvxFn_RbGetCmdPosition Mvx_RbGetCmdPosition;

// From the actual joint positions, point[3] (X, Y, 0) of: type 1 the end
// of the first arm, 2 the end of the second arm, 3 the tool.
typedef MvxErrorCode MvxFn_RbGetArmActualPosition(MvxHandle robot, uint16_t type, double* point);
MVX_EXPORT MvxFn_RbGetArmActualPosition Mvx_RbGetArmActualPosition;

// As Mvx_RbGetArmActualPosition from the command positions.
typedef MvxErrorCode MvxFn_RbGetArmCmdPosition(MvxHandle robot, uint16_t type, double* point);
MVX_EXPORT MvxFn_RbGetArmCmdPosition Mvx_RbGetArmCmdPosition;

// Forward kinematics without motion: joints[4] (J1 to J4, user units) into
// world[4] (X, Y, Z, RZ). The robot need not be open.
typedef MvxErrorCode MvxFn_RbGetWorldPosFromJoint(MvxHandle robot, const double* joints, double* world);
MVX_EXPORT MvxFn_RbGetWorldPosFromJoint Mvx_RbGetWorldPosFromJoint;

// Opens the device's robot (every axis of the device is opened) and stores
// its handle in *robot; its geometry comes from the device's
// configuration ("SCARA Config"). A robot opened again is counted.
typedef MvxErrorCode MvxFn_RbOpen(MvxHandle device, MvxHandle* robot);
MVX_EXPORT MvxFn_RbOpen Mvx_RbOpen;

// Sets the robot's mode (0 to 2) with values[count] (at most 4). Exported
// by the simulated card's driver library only; KRVMOT does not have it.
// MVX_ERR_INVALID_PARAM for a bad mode, values or count.
typedef MvxErrorCode MvxFn_RbSetMode(MvxHandle robot, uint16_t mode, const int32_t* values, uint32_t count);
MVX_EXPORT MvxFn_RbSetMode Mvx_RbSetMode;  // libKrvTessa.so only

// Closes the robot once per Mvx_RbOpen; it must stand (MVX_GP_STATE_DISABLED,
// _READY or _ERROR_STOP, else MVX_ERR_INVALID_ROBOT_STATES). The axes stay
// open.
typedef MvxErrorCode MvxFn_RbClose(MvxHandle* robot);
MVX_EXPORT MvxFn_RbClose Mvx_RbClose;

// Leaves MVX_GP_STATE_ERROR_STOP.
typedef MvxErrorCode MvxFn_RbResetError(MvxHandle robot);
MVX_EXPORT MvxFn_RbResetError Mvx_RbResetError;

// The robot's state (MVX_GP_STATE_..., mvx/states.h) into *state.
typedef MvxErrorCode MvxFn_RbGetState(MvxHandle robot, uint16_t* state);
MVX_EXPORT MvxFn_RbGetState Mvx_RbGetState;

// Sets the joints' actual positions to joints[count] (user units; count
// must be 4).
typedef MvxErrorCode MvxFn_RbSetActPosition(MvxHandle robot, const double* joints, uint32_t count);
MVX_EXPORT MvxFn_RbSetActPosition Mvx_RbSetActPosition;

// Joint move by values[4] (J1 to J4, user units; *count 4, in/out). The
// array is overwritten with the pulses sent. MVX_ERR_INVALID_AXIS_DRIVING_VEL
// above the first joint's maximum velocity.
// Card: MVX_ERR_RB_ANGLE_EXCEEDED (a target beyond a joint's soft limit),
// MVX_ERR_RB_POINT_INVALID (Z with another joint while R-Z coupling is on),
// MVX_ERR_RB_AREA_EXCEEDED (a world target out of reach),
// MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED, _NEGATIVE_LIMIT_EXCEEDED (a
// joint at its limit in the starting direction),
// MVX_ERR_GP_INVALID_AXIS_COUNT, the common refusals; the same for every
// robot move. A joint too fast or a limit reached on the way is a later
// verdict (MVX_ERR_RB_SPEED_TOO_HIGH, ...).
typedef MvxErrorCode MvxFn_RbMoveRel(MvxHandle robot, double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveRel Mvx_RbMoveRel;

// Joint move to values[4] (J1 to J4, user units); as Mvx_RbMoveRel.
typedef MvxErrorCode MvxFn_RbMoveAbs(MvxHandle robot, double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveAbs Mvx_RbMoveAbs;

// Point-to-point move of the tool by values[4] (X, Y, Z, RZ).
typedef MvxErrorCode MvxFn_RbMoveDirectRel(MvxHandle robot, const double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveDirectRel Mvx_RbMoveDirectRel;

// Point-to-point move of the tool to values[4] (X, Y, Z, RZ).
//
// Hand mode and the arm: MVX_PROP_RB_HAND_MODE 0 solves world points with
// the elbow positive (J2 above 0), any other value with the elbow negative
// (J2 below 0). The direct moves run in joint space to the target solved in
// the hand mode set, whatever elbow the arm stands in: they are the world
// moves that bring the arm into the other hand. The lines and arcs solve
// every point of their way in the hand mode, so they need the arm to stand
// in it already (a stretched arm, J2 0, suits both).
typedef MvxErrorCode MvxFn_RbMoveDirectAbs(MvxHandle robot, const double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveDirectAbs Mvx_RbMoveDirectAbs;

// Straight move of the tool by values[4] (X, Y, Z, RZ); the array is
// overwritten with the thousandths sent. Refused before anything moves:
// MVX_ERR_INVALID_ROBOT_POINT when the target or a point on the way is out
// of reach, MVX_ERR_ROBOT_ANGLE_EXCEEDED when the target is beyond a joint's
// soft limit, MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID when the arm does
// not stand in the elbow of MVX_PROP_RB_HAND_MODE (see Mvx_RbMoveDirectAbs),
// MVX_ERR_RB_SPEED_TOO_HIGH when at the robot's driving velocity a joint
// would somewhere on the way turn more than 1 degree, or run faster than its
// axis's maximum velocity, in one millisecond (a line close to the base:
// slow it down or go round).
typedef MvxErrorCode MvxFn_RbMoveLinearRel(MvxHandle robot, double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveLinearRel Mvx_RbMoveLinearRel;

// Straight move of the tool to values[4] (X, Y, Z, RZ); as
// Mvx_RbMoveLinearRel.
typedef MvxErrorCode MvxFn_RbMoveLinearAbs(MvxHandle robot, double* values, uint32_t* count);
MVX_EXPORT MvxFn_RbMoveLinearAbs Mvx_RbMoveLinearAbs;

// Arc of the tool in MVX_PROP_RB_REF_PLANE about centre[3] (X, Y, Z) to
// end[4] (X, Y, Z, RZ), absolute; *count 4 (in/out), direction 0
// (clockwise in the plane) or 1 (anticlockwise).
// MVX_ERR_INVALID_RADIUS_IN_ROBOT, MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
// for every arc export, refused before anything moves:
// MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID when the arm does not stand in
// the elbow of MVX_PROP_RB_HAND_MODE (see Mvx_RbMoveDirectAbs),
// MVX_ERR_INVALID_ROBOT_POINT when a point on the way is out of reach, and
// MVX_ERR_RB_SPEED_TOO_HIGH when at the robot's driving velocity a joint
// would somewhere on the arc turn more than 1 degree, or run faster than
// its axis's maximum velocity, in one millisecond (an arc passing close to
// the base: slow it down).
typedef MvxErrorCode MvxFn_RbMoveArcAbs(MvxHandle robot, const double* centre, const double* end, uint32_t* count,
                                        uint16_t direction);
MVX_EXPORT MvxFn_RbMoveArcAbs Mvx_RbMoveArcAbs;

// As Mvx_RbMoveArcAbs with centre and end relative to the current
// position.
typedef MvxErrorCode MvxFn_RbMoveArcRel(MvxHandle robot, const double* centre, const double* end, uint32_t* count,
                                        uint16_t direction);
MVX_EXPORT MvxFn_RbMoveArcRel Mvx_RbMoveArcRel;

// Arc of the tool through middle[3] (X, Y, Z) to end[4] (X, Y, Z, RZ),
// relative.
typedef MvxErrorCode MvxFn_RbMoveArcRel_3P(MvxHandle robot, const double* middle, const double* end,
                                           uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_RbMoveArcRel_3P Mvx_RbMoveArcRel_3P;

// As Mvx_RbMoveArcRel_3P with absolute points.
typedef MvxErrorCode MvxFn_RbMoveArcAbs_3P(MvxHandle robot, const double* middle, const double* end,
                                           uint32_t* count, uint16_t direction);
MVX_EXPORT MvxFn_RbMoveArcAbs_3P Mvx_RbMoveArcAbs_3P;

// Appends at most one segment to the robot's path buffer: command an
// MvxRbPathCommand (mvx/path_commands.h); the rest as Mvx_GpAddPath, in
// world coordinates: end[4] (X, Y, Z, RZ), centre[3] (the middle point for
// the _3P codes). Codes: MVX_ERR_INVALID_ROBOT_COMMAND,
// MVX_ERR_INVALID_PATH_VEL_HIGH, MVX_ERR_INVALID_ROBOT_ACC_PARAM,
// MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM.
typedef MvxErrorCode MvxFn_RbAddPath(MvxHandle robot, uint16_t command, uint16_t move_mode, double high_velocity,
                                     double low_velocity, const double* end, const double* centre,
                                     uint32_t* count);
MVX_EXPORT MvxFn_RbAddPath Mvx_RbAddPath;

// Empties the robot's path buffer.
typedef MvxErrorCode MvxFn_RbResetPath(MvxHandle* robot);
MVX_EXPORT MvxFn_RbResetPath Mvx_RbResetPath;

// The robot path's progress, as Mvx_GpGetPathStatus; *command an
// MvxRbPathCommand.
typedef MvxErrorCode MvxFn_RbGetPathStatus(MvxHandle robot, uint32_t* index, uint32_t* command, uint32_t* waiting,
                                           uint32_t* free_entries);
MVX_EXPORT MvxFn_RbGetPathStatus Mvx_RbGetPathStatus;

// Starts the robot's path buffer; a `path` other than 0 is added first.
// Card: as Mvx_GpMovePath.
typedef MvxErrorCode MvxFn_RbMovePath(MvxHandle robot, uint64_t path);
MVX_EXPORT MvxFn_RbMovePath Mvx_RbMovePath;

// Changes the running move's or path's velocity to `velocity` units/s
// (degrees/s after a joint move, world units/s after a world move), and
// MVX_PROP_RB_VEL_HIGH with it. On a path the rest of the path runs at
// `velocity`: the running segment and every later one, whatever velocity
// each was queued with (a pause and its resume keep it), never above the
// maximum velocity. A raise never drives the joints beyond their limits:
// where a joint would turn faster than its MVX_PROP_AX_MAX_VEL (or an arm
// or the wrist more than one degree in a cycle) on the way of the move or
// segment, that move or segment runs at the most its joints allow (never
// below the velocity it was queued with).
// MVX_ERR_INVALID_ROBOT_STATES when not moving,
// MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM above the maximum.
// Card: as Mvx_GpChangeVel; the same for Mvx_RbChangeVelByRate.
typedef MvxErrorCode MvxFn_RbChangeVel(MvxHandle robot, double velocity);
MVX_EXPORT MvxFn_RbChangeVel Mvx_RbChangeVel;

// Changes the running move's or path's velocity to `rate` percent of the
// velocity it was programmed with: a move's driving velocity; on a path
// each segment's own, the running one's and every later one's (a path of
// 20 and 100 units/s at 60 % runs at 12 and 60). Within the maximum
// velocity and the joints' limits as Mvx_RbChangeVel; the card takes the
// percentage in single precision. MVX_ERR_INVALID_ROBOT_STATES when not
// moving, MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM when `rate` percent of
// MVX_PROP_RB_VEL_HIGH is above the maximum velocity.
typedef MvxErrorCode MvxFn_RbChangeVelByRate(MvxHandle robot, uint32_t rate);
MVX_EXPORT MvxFn_RbChangeVelByRate Mvx_RbChangeVelByRate;

// Decelerating stop of the robot: it brakes with its deceleration from the
// velocity the arm has; an S-curve stopped while it accelerates first lets
// its acceleration ease off at its jerk. A robot a pause has brought to
// rest (or below MVX_PROP_RB_VEL_LOW) ends its motion where it is and moves
// no further; nothing is left to resume.
// Card: as Mvx_GpStopDec; the same for Mvx_RbStopEmg.
typedef MvxErrorCode MvxFn_RbStopDec(MvxHandle robot);
MVX_EXPORT MvxFn_RbStopDec Mvx_RbStopDec;

// Immediate stop of the robot.
typedef MvxErrorCode MvxFn_RbStopEmg(MvxHandle robot);
MVX_EXPORT MvxFn_RbStopEmg Mvx_RbStopEmg;

// Pauses the robot's move or path (MVX_GP_STATE_PAUSED): it brakes with
// its deceleration from the velocity the arm has, also during a velocity
// change's ramp.
// Card: as Mvx_GpPauseMotion.
typedef MvxErrorCode MvxFn_RbPauseMotion(MvxHandle robot);
MVX_EXPORT MvxFn_RbPauseMotion Mvx_RbPauseMotion;

// Resumes a paused move or path, from the velocity the arm has (also while
// the pause still brakes) up to the velocity it ran at (on a path after a
// velocity change by value, that velocity).
// Card: as Mvx_GpResumeMotion: MVX_ERR_GP_INVALID_STATE when the robot is
// not paused (a stop ends a pause), and nothing moves.
typedef MvxErrorCode MvxFn_RbResumeMotion(MvxHandle robot);
MVX_EXPORT MvxFn_RbResumeMotion Mvx_RbResumeMotion;

// ---- Digital and analog I/O channels of the device
//
// Digital inputs and outputs: four 8-bit ports each way; bits 0 to
// MVX_PROP_DEV_FEATURE_50 - 1 (inputs) and MVX_PROP_DEV_FEATURE_51 - 1
// (outputs). Values are 0 or 1.

// Raw value of analog input `channel` (0 or 1) into *raw (12-bit two's
// complement in the low bits).
typedef MvxErrorCode MvxFn_DaqAiGetRawData(MvxHandle device, uint16_t channel, uint16_t* raw);
MVX_EXPORT MvxFn_DaqAiGetRawData Mvx_DaqAiGetRawData;

// Analog input `channel` in volts into *volts, by MVX_PROP_DEV_PARAM_252's
// range (0 10 V, 1 5 V; MVX_ERR_INVALID_AI_RANGE otherwise). The simulated
// card does not serve that range and answers
// MVX_ERR_PROPERTY_ID_NOT_SUPPORTED.
typedef MvxErrorCode MvxFn_DaqAiGetVoltData(MvxHandle device, uint16_t channel, float* volts);
MVX_EXPORT MvxFn_DaqAiGetVoltData Mvx_DaqAiGetVoltData;

// Analog input `channel` as a current into *current. The simulated card
// answers MVX_ERR_FUNCTION_NOT_SUPPORTED.
typedef MvxErrorCode MvxFn_DaqAiGetCurrData(MvxHandle device, uint16_t channel, float* current);
MVX_EXPORT MvxFn_DaqAiGetCurrData Mvx_DaqAiGetCurrData;

// Zero calibration of analog input `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DaqAiZeroCalibration(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DaqAiZeroCalibration Mvx_DaqAiZeroCalibration;

// Span calibration of analog input `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DaqAiSpanCalibration(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DaqAiSpanCalibration Mvx_DaqAiSpanCalibration;

// Status of analog input `channel` into *status. Other boards only.
typedef MvxErrorCode MvxFn_DaqAiGetChannelStatus(MvxHandle device, uint16_t channel, void* status);
MVX_EXPORT MvxFn_DaqAiGetChannelStatus Mvx_DaqAiGetChannelStatus;

// Sets analog output `channel` to a raw value. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoSetRawData(MvxHandle device, uint16_t channel, uint16_t raw);
MVX_EXPORT MvxFn_DaqAoSetRawData Mvx_DaqAoSetRawData;

// Sets analog output `channel` in volts. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoSetVoltData(MvxHandle device, uint16_t channel, float volts);
MVX_EXPORT MvxFn_DaqAoSetVoltData Mvx_DaqAoSetVoltData;

// Sets analog output `channel` as a current. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoSetCurrData(MvxHandle device, uint16_t channel, float current);
MVX_EXPORT MvxFn_DaqAoSetCurrData Mvx_DaqAoSetCurrData;

// Raw value of analog output `channel` into *raw. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoGetRawData(MvxHandle device, uint16_t channel, void* raw);
MVX_EXPORT MvxFn_DaqAoGetRawData Mvx_DaqAoGetRawData;

// Analog output `channel` in volts into *volts. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoGetVoltData(MvxHandle device, uint16_t channel, void* volts);
MVX_EXPORT MvxFn_DaqAoGetVoltData Mvx_DaqAoGetVoltData;

// Analog output `channel` as a current into *current. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoGetCurrData(MvxHandle device, uint16_t channel, void* current);
MVX_EXPORT MvxFn_DaqAoGetCurrData Mvx_DaqAoGetCurrData;

// Calibration type of analog output `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoSetCaliType(MvxHandle device, uint16_t channel, uint16_t type);
MVX_EXPORT MvxFn_DaqAoSetCaliType Mvx_DaqAoSetCaliType;

// Calibration value of analog output `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoSetCaliValue(MvxHandle device, uint16_t channel, uint16_t value);
MVX_EXPORT MvxFn_DaqAoSetCaliValue Mvx_DaqAoSetCaliValue;

// Ends the calibration of analog output `channel`. Other boards only.
typedef MvxErrorCode MvxFn_DaqAoCaliDone(MvxHandle device, uint16_t channel);
MVX_EXPORT MvxFn_DaqAoCaliDone Mvx_DaqAoCaliDone;

// Digital input port `port` (0 to 3) into *value.
typedef MvxErrorCode MvxFn_DaqDiGetByte(MvxHandle device, uint16_t port, uint8_t* value);
MVX_EXPORT MvxFn_DaqDiGetByte Mvx_DaqDiGetByte;

// Digital input bit `bit` into *value.
typedef MvxErrorCode MvxFn_DaqDiGetBit(MvxHandle device, uint16_t bit, uint8_t* value);
MVX_EXPORT MvxFn_DaqDiGetBit Mvx_DaqDiGetBit;

// Sets (value != 0) or clears simulated digital input bit `bit`.
typedef MvxErrorCode MvxFn_DaqDiSetBit(MvxHandle device, uint16_t bit, uint8_t value);
MVX_EXPORT MvxFn_DaqDiSetBit Mvx_DaqDiSetBit;

// Writes digital output port `port` (0 to 3).
typedef MvxErrorCode MvxFn_DaqDoSetByte(MvxHandle device, uint16_t port, uint8_t value);
MVX_EXPORT MvxFn_DaqDoSetByte Mvx_DaqDoSetByte;

// Sets (value != 0) or clears digital output bit `bit`.
typedef MvxErrorCode MvxFn_DaqDoSetBit(MvxHandle device, uint16_t bit, uint8_t value);
MVX_EXPORT MvxFn_DaqDoSetBit Mvx_DaqDoSetBit;

// Digital output port `port` (0 to 3) into *value.
typedef MvxErrorCode MvxFn_DaqDoGetByte(MvxHandle device, uint16_t port, uint8_t* value);
MVX_EXPORT MvxFn_DaqDoGetByte Mvx_DaqDoGetByte;

// Digital output bit `bit` into *value.
typedef MvxErrorCode MvxFn_DaqDoGetBit(MvxHandle device, uint16_t bit, uint8_t* value);
MVX_EXPORT MvxFn_DaqDoGetBit Mvx_DaqDoGetBit;

// Reads `count` input ports from `first`. Other boards only.
typedef MvxErrorCode MvxFn_DaqDiGetBytes(MvxHandle device, uint16_t first, uint16_t count, void* values);
MVX_EXPORT MvxFn_DaqDiGetBytes Mvx_DaqDiGetBytes;

// Writes `count` output ports from `first`. Other boards only.
typedef MvxErrorCode MvxFn_DaqDoSetBytes(MvxHandle device, uint16_t first, uint16_t count, void* values);
MVX_EXPORT MvxFn_DaqDoSetBytes Mvx_DaqDoSetBytes;

// Reads `count` output ports from `first`. Other boards only.
typedef MvxErrorCode MvxFn_DaqDoGetBytes(MvxHandle device, uint16_t first, uint16_t count, void* values);
MVX_EXPORT MvxFn_DaqDoGetBytes Mvx_DaqDoGetBytes;

// Status of the I/O link into *status. Other boards only.
typedef MvxErrorCode MvxFn_DaqGetIOLinkStatus(MvxHandle device, void* status);
MVX_EXPORT MvxFn_DaqGetIOLinkStatus Mvx_DaqGetIOLinkStatus;

// ---- I/O units (other boards only)

// Adds outputs to I/O unit `unit` (count entries). Other boards only.
typedef MvxErrorCode MvxFn_IOUnitAddDo(MvxHandle device, uint32_t unit, void* outputs, uint32_t count);
MVX_EXPORT MvxFn_IOUnitAddDo Mvx_IOUnitAddDo;

// Configures the inputs of I/O unit `unit` (seven setting words). Other boards only.
typedef MvxErrorCode MvxFn_IOUnitInpCfg(MvxHandle device, uint32_t unit, uint32_t arg1, uint32_t arg2,
                                        uint32_t arg3, uint32_t arg4, uint32_t arg5, uint32_t arg6,
                                        uint32_t arg7);
MVX_EXPORT MvxFn_IOUnitInpCfg Mvx_IOUnitInpCfg;

// Configures an encoder input of I/O unit `unit`. Other boards only.
typedef MvxErrorCode MvxFn_IOUnitInpEncCfg(MvxHandle device, uint32_t unit, uint32_t arg1, uint32_t arg2,
                                           uint32_t arg3, void* arg4, void* arg5);
MVX_EXPORT MvxFn_IOUnitInpEncCfg Mvx_IOUnitInpEncCfg;

// Starts I/O unit `unit`. Other boards only.
typedef MvxErrorCode MvxFn_IOUnitStart(MvxHandle device, uint32_t unit, uint32_t value);
MVX_EXPORT MvxFn_IOUnitStart Mvx_IOUnitStart;

// Resets I/O unit `unit`. Other boards only.
typedef MvxErrorCode MvxFn_IOUnitReset(MvxHandle device, uint32_t unit, uint32_t value);
MVX_EXPORT MvxFn_IOUnitReset Mvx_IOUnitReset;

// Status of I/O unit `unit` into *status. Other boards only.
typedef MvxErrorCode MvxFn_IOUnitStatus(MvxHandle device, uint32_t unit, void* status);
MVX_EXPORT MvxFn_IOUnitStatus Mvx_IOUnitStatus;

// Enables the events of I/O unit `unit`. Other boards only.
typedef MvxErrorCode MvxFn_IOUnitEnableEvent(MvxHandle device, uint32_t unit, uint32_t enable);
MVX_EXPORT MvxFn_IOUnitEnableEvent Mvx_IOUnitEnableEvent;

// Waits up to timeout_ms for I/O unit events (count words). Other boards only.
typedef MvxErrorCode MvxFn_IOUnitCheckEvent(MvxHandle device, void* events, uint32_t count, uint32_t timeout_ms);
MVX_EXPORT MvxFn_IOUnitCheckEvent Mvx_IOUnitCheckEvent;

// ---- Cylinders
//
// A pneumatic cylinder channel (0 to 31) of a device: one or two outputs
// drive it, and its move is done by input, time or axis position. I/O
// point words: an axis point is (axis << 8) | channel, outputs 4 to 7,
// inputs 0 to 3 (top byte 0); a non-zero top byte names a point of a ring
// I/O module (master-ring models only). Times are in milliseconds.

// Creates (or takes again) cylinder `channel` driven by
// outputs[output_count] (1 or 2 I/O point words) and stores its handle in
// *cylinder; the handle is stored even when the card refuses the channel.
typedef MvxErrorCode MvxFn_CYLCreate(MvxHandle device, uint32_t channel, const uint32_t* outputs,
                                     uint32_t output_count, MvxHandle* cylinder);
MVX_EXPORT MvxFn_CYLCreate Mvx_CYLCreate;

// Configures when a forward move is done. done_type: 0 after action_ms,
// 1 when `input` (an I/O point word) is active, 2 input active for
// action_ms, 3 action_ms then input, 4 when axis `axis` (opened in this
// process, else MVX_ERR_CYL_AXIS_NOT_OPEN) reaches `position` user units.
// alarm_ms: the move's alarm time (MVX_CYL_STATE_ALARM).
typedef MvxErrorCode MvxFn_CYLFwdInpCfg(MvxHandle cylinder, uint32_t done_type, uint32_t action_ms, uint32_t input,
                                        uint32_t alarm_ms, uint16_t axis, double position);
MVX_EXPORT MvxFn_CYLFwdInpCfg Mvx_CYLFwdInpCfg;

// Configures when a backward move is done; as Mvx_CYLFwdInpCfg.
typedef MvxErrorCode MvxFn_CYLBwdInpCfg(MvxHandle cylinder, uint32_t done_type, uint32_t action_ms, uint32_t input,
                                        uint32_t alarm_ms, uint16_t axis, double position);
MVX_EXPORT MvxFn_CYLBwdInpCfg Mvx_CYLBwdInpCfg;

// Moves the cylinder: position 1 forward, 0 backward. The card answers
// MVX_ERR_DEV_INVALID_CYLINDER_ID until both moves are configured.
typedef MvxErrorCode MvxFn_CYLMove(MvxHandle cylinder, uint32_t position);
MVX_EXPORT MvxFn_CYLMove Mvx_CYLMove;

// Stops the cylinder's move; mode 0 outputs off, 1 outputs on, 2 outputs
// as they are, 3 the done event.
typedef MvxErrorCode MvxFn_CYLStop(MvxHandle cylinder, uint32_t mode);
MVX_EXPORT MvxFn_CYLStop Mvx_CYLStop;

// The cylinder's state (MVX_CYL_STATE_..., mvx/states.h) into *state.
typedef MvxErrorCode MvxFn_CYLStatus(MvxHandle cylinder, uint32_t* state);
MVX_EXPORT MvxFn_CYLStatus Mvx_CYLStatus;

// Enables the cylinder's events for this process: `enable` 0 to 3 (bit 0
// done, bit 1 alarm).
typedef MvxErrorCode MvxFn_CYLEnableEvent(MvxHandle cylinder, uint32_t enable);
MVX_EXPORT MvxFn_CYLEnableEvent Mvx_CYLEnableEvent;

// Waits up to timeout_ms milliseconds for an enabled cylinder event, then
// (also after a time-out) copies the pending event words of channels 0 to
// count - 1 (count at most 32) into events[count].
typedef MvxErrorCode MvxFn_CYLCheckEvent(MvxHandle device, uint32_t* events, uint32_t count, uint32_t timeout_ms);
MVX_EXPORT MvxFn_CYLCheckEvent Mvx_CYLCheckEvent;

MVX_END_C
