#pragma once
// Request and reply records of the card's pipe protocol: the payload that
// follows the PipeRequestFrame head for each control code. The service
// writes its reply over the request in place, so one record serves both
// ways; fields it does not write come back as sent. The status word of
// each record sits where control_codes.h says.
//
// Every request starts with the u32 device number; axis requests carry the
// u16 axis index at +4, group requests the group's token at +8. Bytes that
// a record calls reserved are sent as zero.
#include <cstddef>
#include <cstdint>

namespace simcard {

// The service's opaque name of a group, handed out by IOCTL_GP_ADD_AXIS,
// IOCTL_GP_OPEN and IOCTL_RB_OPEN and sent back in every group request;
// never 0 for a real group, never an address.
using GroupToken = std::uint64_t;
// The service's opaque name of an opened axis (IOCTL_AX_OPEN).
using AxisToken = std::uint64_t;

#define SIMCARD_AT(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "." #field)

// The seven profile words every move carries as one block.
struct MoveProfile {
  std::int32_t start_vel;     // pulses/s
  std::int32_t drive_vel;     // pulses/s
  std::int32_t acc;           // pulses/s^2
  std::int32_t dec;           // pulses/s^2
  std::int32_t acc_jerk;      // 0 for a T-curve
  std::int32_t dec_jerk;      // 0 for a T-curve
  std::int32_t dec_distance;  // pulses
};
static_assert(sizeof(MoveProfile) == 28);

// The head that every axis request starts with, and the one that every
// group request but IOCTL_GP_OPEN, IOCTL_RB_SET_EXT_DRIVE and IOCTL_RB_JOG
// starts with: how the service finds the axis or group a request names.
struct AxisRequestHead {
  std::uint32_t device_number;
  std::uint16_t axis;  // 4
};
SIMCARD_AT(AxisRequestHead, axis, 4);

struct GroupRequestHead {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  GroupToken group_token;  // 8
};
static_assert(sizeof(GroupRequestHead) == 16);
SIMCARD_AT(GroupRequestHead, group_token, 8);

// ---------------------------------------------------------------- device

// IOCTL_DEV_OPEN, 72 bytes. The request holds only the device number.
struct DevOpenInfo {
  std::uint32_t device_number;       // 0x00
  std::uint32_t reserved_04;
  std::uint64_t open_info_a;         // 0x08, 0
  std::uint32_t open_info_b;         // 0x10, 0
  std::uint32_t open_info_c;         // 0x14, 0
  std::uint32_t board_id;            // 0x18, bits 12 to 19 of the device number
  std::uint32_t reserved_1c;         // 0x1C, 0
  std::uint64_t open_info_d;         // 0x20, 0
  std::uint64_t reserved_28;         // 0x28
  std::uint32_t board_type;          // 0x30, the serving card's model type
  std::uint32_t axis_count;          // 0x34
  std::uint32_t group_count;         // 0x38
  std::uint32_t max_axes_per_group;  // 0x3C
  std::uint32_t status;              // 0x40
  std::uint32_t reserved_44;
};
static_assert(sizeof(DevOpenInfo) == 72);
SIMCARD_AT(DevOpenInfo, open_info_a, 0x08);
SIMCARD_AT(DevOpenInfo, board_id, 0x18);
SIMCARD_AT(DevOpenInfo, open_info_d, 0x20);
SIMCARD_AT(DevOpenInfo, board_type, 0x30);
SIMCARD_AT(DevOpenInfo, max_axes_per_group, 0x3C);
SIMCARD_AT(DevOpenInfo, status, 0x40);

// IOCTL_GET_LAST_ERROR, 24 bytes.
inline constexpr std::uint16_t kLastErrorOfDevice = 241;
inline constexpr std::uint16_t kLastErrorOfAxis = 242;
inline constexpr std::uint16_t kLastErrorOfGroup = 243;
struct LastErrorRequest {
  std::uint32_t device_number;
  std::uint16_t selector;     // kLastErrorOf*
  std::uint16_t axis;         // axis requests
  GroupToken group_token;     // group requests, else 0
  std::uint32_t last_error;   // reply: the firmware's last-error word
  std::uint32_t status;
};
static_assert(sizeof(LastErrorRequest) == 24);
SIMCARD_AT(LastErrorRequest, axis, 6);
SIMCARD_AT(LastErrorRequest, group_token, 8);
SIMCARD_AT(LastErrorRequest, last_error, 16);
SIMCARD_AT(LastErrorRequest, status, 20);

// IOCTL_DEV_READ_EEPROM and IOCTL_DEV_WRITE_EEPROM, 160 bytes.
struct EepromBlock {
  std::uint16_t record;        // 0x00, record number
  std::uint16_t reserved_02;
  std::uint32_t keys[2];       // 0x04, the key words that prove the caller's right
  std::uint32_t reserved_0c[2];
  std::uint32_t key_count;     // 0x14, 1 or 2
  std::uint32_t data[32];      // 0x18
  std::uint32_t data_count;    // 0x98, 2 to 32
  std::uint32_t status;        // 0x9C
};
static_assert(sizeof(EepromBlock) == 160);
SIMCARD_AT(EepromBlock, keys, 0x04);
SIMCARD_AT(EepromBlock, key_count, 0x14);
SIMCARD_AT(EepromBlock, data, 0x18);
SIMCARD_AT(EepromBlock, data_count, 0x98);
SIMCARD_AT(EepromBlock, status, 0x9C);

// IOCTL_ENABLE_MOTION_EVENT and IOCTL_CHECK_MOTION_EVENT, 64 bytes.
struct MotionEventBlock {
  std::uint32_t axis[8];       // enable: masks; check reply: pending bits
  std::uint32_t group[4];      // 0x20
  std::uint64_t event_handle;  // 0x30, enable: a value the service does not use
  std::uint32_t status;        // 0x38
  std::uint32_t reserved_3c;
};
static_assert(sizeof(MotionEventBlock) == 64);
SIMCARD_AT(MotionEventBlock, group, 0x20);
SIMCARD_AT(MotionEventBlock, event_handle, 0x30);
SIMCARD_AT(MotionEventBlock, status, 0x38);

// IOCTL_CANCEL_CHECK_EVENT, 16 bytes.
struct CancelEventRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  std::uint32_t status;  // 8
  std::uint32_t reserved_0c;
};
static_assert(sizeof(CancelEventRequest) == 16);
SIMCARD_AT(CancelEventRequest, status, 8);

// IOCTL_CYL_ENABLE_EVENT and IOCTL_CYL_CHECK_EVENT, 152 bytes.
struct CylEventBlock {
  std::uint32_t channel;       // 0x00, enable: the cylinder channel
  std::uint32_t words[32];     // 0x04, enable: the channel's entry; check reply: pending words
  std::uint32_t reserved_84;
  std::uint64_t event_handle;  // 0x88, enable: a value the service does not use
  std::uint32_t status;        // 0x90
  std::uint32_t reserved_94;
};
static_assert(sizeof(CylEventBlock) == 152);
SIMCARD_AT(CylEventBlock, words, 0x04);
SIMCARD_AT(CylEventBlock, event_handle, 0x88);
SIMCARD_AT(CylEventBlock, status, 0x90);

// IOCTL_DEV_CAM_TABLE_INIT, 20 bytes.
struct CamTableHead {
  std::uint32_t device_number;
  std::uint32_t table;          // 0 to 2
  std::uint32_t segment_count;  // 3 x (points - 1); the service reads 16 bits
  std::int32_t last_master;     // master position of the last point
  std::uint32_t status;         // 16
};
static_assert(sizeof(CamTableHead) == 20);
SIMCARD_AT(CamTableHead, last_master, 12);
SIMCARD_AT(CamTableHead, status, 16);

// IOCTL_DEV_CONFIG_CAM_TABLE, 16 bytes.
struct CamConfigRequest {
  std::uint32_t device_number;
  std::uint32_t table;
  std::uint8_t options[3];  // 8, 9, 10: option flags, 0 or 1 each
  std::uint8_t reserved_0b;
  std::uint32_t status;     // 12
};
static_assert(sizeof(CamConfigRequest) == 16);
SIMCARD_AT(CamConfigRequest, options, 8);
SIMCARD_AT(CamConfigRequest, status, 12);

// IOCTL_DEV_CAM_POINT, 88 bytes: one segment of a CAM table.
struct CamSegmentRequest {
  std::uint32_t device_number;
  std::uint32_t table;
  std::uint32_t segment;        // 8, from 0
  std::uint32_t status;         // 12
  double coefficients[9];       // 16
};
static_assert(sizeof(CamSegmentRequest) == 88);
SIMCARD_AT(CamSegmentRequest, status, 12);
SIMCARD_AT(CamSegmentRequest, coefficients, 16);

// IOCTL_DEV_MDAQ_CONFIG and IOCTL_DEV_MDAQ_GET_CONFIG, 32 bytes.
struct MDaqConfigRequest {
  std::uint32_t device_number;
  std::uint32_t axis;          // 4
  std::uint32_t channel;       // 8
  std::uint32_t period;        // 12
  std::uint32_t source;        // 16
  std::uint32_t sample_count;  // 20
  std::uint32_t start_mode;    // 24
  std::uint32_t status;        // 28
};
static_assert(sizeof(MDaqConfigRequest) == 32);
SIMCARD_AT(MDaqConfigRequest, status, 28);

// IOCTL_DEV_MDAQ_START, _STOP and _RESET, 12 bytes.
struct MDaqCmdRequest {
  std::uint32_t device_number;
  std::uint32_t channel;  // 4, IOCTL_DEV_MDAQ_RESET only
  std::uint32_t status;   // 8
};
static_assert(sizeof(MDaqCmdRequest) == 12);

// IOCTL_DEV_MDAQ_GET_STATUS, 20 bytes.
struct MDaqStatusRequest {
  std::uint32_t device_number;
  std::uint32_t channel;       // 4
  std::uint32_t sample_count;  // 8, reply: 16 bits
  std::uint32_t state;         // 12, reply: 4 bits
  std::uint32_t status;        // 16
};
static_assert(sizeof(MDaqStatusRequest) == 20);

// IOCTL_DEV_MDAQ_GET_DATA, 532 bytes.
struct MDaqDataBlock {
  std::uint32_t device_number;
  std::uint32_t channel;       // 0x04
  std::uint32_t first;         // 0x08, first sample of this chunk
  std::uint32_t count;         // 0x0C, samples in this chunk, at most 32
  std::uint32_t status;        // 0x10
  std::uint32_t data[128];     // 0x14, reply: the samples
};
static_assert(sizeof(MDaqDataBlock) == 532);
SIMCARD_AT(MDaqDataBlock, status, 0x10);
SIMCARD_AT(MDaqDataBlock, data, 0x14);

// IOCTL_DAQ_DI_GET_BYTE, _DO_GET_BYTE, _DO_SET_BYTE, _AI_GET_RAW_DATA,
// _AI_GET_CURR_DATA (and _AI_GET_DATA_ALT), 16 bytes.
struct DaqByteRequest {
  std::uint32_t device_number;
  std::uint32_t port;    // 4: port 0 to 3, or the analog channel
  std::uint32_t value;   // 8: set: the byte; get reply: the whole 32-bit word or the reading
  std::uint32_t status;  // 12
};
static_assert(sizeof(DaqByteRequest) == 16);

// IOCTL_DAQ_DI_GET_BIT, _DO_GET_BIT, _DI_SET_BIT, _DO_SET_BIT, 20 bytes.
struct DaqBitRequest {
  std::uint32_t device_number;
  std::uint32_t output_bit;  // 4: the bit number of IOCTL_DAQ_DO_GET_BIT, else 0
  std::uint32_t bit;         // 8: the bit number of the others
  std::uint32_t value;       // 12: set: non-zero sets the bit; get reply: the whole word
  std::uint32_t status;      // 16
};
static_assert(sizeof(DaqBitRequest) == 20);

// ---------------------------------------------------------------- axis

// The 12-byte axis requests: IOCTL_AX_CLOSE, _RESET_ERROR, _STOP_EMG,
// _GET_STATE (state at +6), _SIM_START, _SIM_STOP, _RESET_LATCH,
// _TRIGGER_LATCH, _GET_LATCH_FLAG (flag at +6).
struct AxCmdRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t value;   // 6: reply of the state and latch-flag reads
  std::uint32_t status;  // 8
};
static_assert(sizeof(AxCmdRequest) == 12);
SIMCARD_AT(AxCmdRequest, value, 6);
SIMCARD_AT(AxCmdRequest, status, 8);

// The 16-byte axis requests with a value at +8 and the status at +12:
// position, velocity, I/O and status reads and writes, IOCTL_AX_CHANGE_POS
// (direction at +6), _STOP_DEC, _STOP_DEC_EX (deceleration at +8),
// _GET_MACH_POSITION (read as AxMachPositionRequest), the axis
// bit I/O (channel at +6) and the axis byte I/O codes.
struct AxValueRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::int16_t word;     // 6: direction or channel
  std::int32_t value;    // 8
  std::uint32_t status;  // 12
};
static_assert(sizeof(AxValueRequest) == 16);
SIMCARD_AT(AxValueRequest, word, 6);
SIMCARD_AT(AxValueRequest, value, 8);
SIMCARD_AT(AxValueRequest, status, 12);

// IOCTL_AX_GET_MACH_POSITION, 16 bytes: the AxValueRequest of this code as
// its reply reads it.
struct AxMachPositionRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t last_direction;  // 6, reply: the low byte of the last direction
  std::int16_t backlash;         // 8, reply: the backlash compensation, pulses
  std::uint16_t reserved_0a;
  std::uint32_t status;          // 12
};
static_assert(sizeof(AxMachPositionRequest) == sizeof(AxValueRequest));
SIMCARD_AT(AxMachPositionRequest, last_direction, 6);
SIMCARD_AT(AxMachPositionRequest, backlash, 8);
SIMCARD_AT(AxMachPositionRequest, status, 12);

// IOCTL_AX_SET_CMP_DATA and IOCTL_AX_GET_CMP_DATA, 16 bytes: status before value.
struct AxCmpDataRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t status;  // 8
  std::int32_t value;    // 12: compare position, pulses
};
static_assert(sizeof(AxCmpDataRequest) == 16);
SIMCARD_AT(AxCmpDataRequest, status, 8);
SIMCARD_AT(AxCmpDataRequest, value, 12);

// IOCTL_AX_OPEN, 32 bytes.
struct AxOpenRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint64_t reserved_08;
  AxisToken axis_token;  // 16, reply
  std::uint32_t status;  // 24
  std::uint32_t reserved_1c;
};
static_assert(sizeof(AxOpenRequest) == 32);
SIMCARD_AT(AxOpenRequest, axis_token, 16);
SIMCARD_AT(AxOpenRequest, status, 24);

// IOCTL_AX_SET_PROPERTY and IOCTL_AX_GET_PROPERTY, 24 bytes.
struct AxPropRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t property;  // 8
  std::int32_t value;      // 12: set: the value (pulses where scaled); get reply: the value
  std::uint32_t reserved_10;
  std::uint32_t status;    // 20
};
static_assert(sizeof(AxPropRequest) == 24);
SIMCARD_AT(AxPropRequest, property, 8);
SIMCARD_AT(AxPropRequest, value, 12);
SIMCARD_AT(AxPropRequest, status, 20);

// IOCTL_AX_READ_PARAMS, 108 bytes: the service's cached parameters of an axis.
struct AxParamSnapshot {
  std::uint32_t device_number;
  std::uint32_t axis;  // 4: the axis index widened to 32 bits
  std::uint32_t pls_per_unit;       // 8
  std::uint32_t ppu_denominator;    // 12
  std::uint32_t max_vel;            // 16
  std::uint32_t max_acc;            // 20
  std::uint32_t max_dec;            // 24
  std::uint32_t vel_low;            // 28
  std::uint32_t vel_high;           // 32
  std::uint32_t acc;                // 36
  std::uint32_t dec;                // 40
  std::uint32_t jerk;               // 44
  std::uint32_t jerk_percent;       // 48
  std::uint32_t home_vel_low;       // 52
  std::uint32_t home_vel_high;      // 56
  std::uint32_t home_acc;           // 60
  std::uint32_t home_dec;           // 64
  std::uint32_t home_jerk;          // 68
  std::uint32_t home_jerk_percent;  // 72
  std::uint32_t home_cross_dis;     // 76
  std::uint32_t jog_vel_low;        // 80
  std::uint32_t jog_vel_high;       // 84
  std::uint32_t jog_acc;            // 88
  std::uint32_t jog_dec;            // 92
  std::uint32_t jog_jerk;           // 96, always 0
  std::uint32_t jog_jerk_percent;   // 100, always 50
  std::uint32_t status;             // 104
};
static_assert(sizeof(AxParamSnapshot) == 108);
SIMCARD_AT(AxParamSnapshot, home_vel_low, 52);
SIMCARD_AT(AxParamSnapshot, home_cross_dis, 76);
SIMCARD_AT(AxParamSnapshot, jog_jerk_percent, 100);
SIMCARD_AT(AxParamSnapshot, status, 104);

// IOCTL_AX_MOVE_REL, _MOVE_ABS, _SIM_START_SUSPEND_REL, _ABS and _VEL,
// _MOVE_CMD28, 48 bytes. Direction 1 forward, -1 backward (the service reads
// the low byte, 1 or 0xFF).
struct AxMoveRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::int16_t direction;  // 6
  std::int32_t distance;   // 8: pulses, relative to the command position
  std::uint32_t reserved_0c;
  MoveProfile profile;     // 16
  std::uint32_t status;    // 44
};
static_assert(sizeof(AxMoveRequest) == 48);
SIMCARD_AT(AxMoveRequest, direction, 6);
SIMCARD_AT(AxMoveRequest, distance, 8);
SIMCARD_AT(AxMoveRequest, profile, 16);
SIMCARD_AT(AxMoveRequest, status, 44);

// IOCTL_AX_MOVE_VEL and IOCTL_AX_JOG, 44 bytes.
struct AxVelRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::int16_t direction;  // 6
  std::uint32_t reserved_08;
  std::int32_t start_vel;  // 12
  std::int32_t drive_vel;  // 16
  std::int32_t acc;        // 20
  std::int32_t dec;        // 24
  std::int32_t acc_jerk;   // 28
  std::int32_t dec_jerk;   // 32
  std::uint32_t status;    // 36
  std::uint32_t reserved_28;
};
static_assert(sizeof(AxVelRequest) == 44);
SIMCARD_AT(AxVelRequest, start_vel, 12);
SIMCARD_AT(AxVelRequest, dec_jerk, 32);
SIMCARD_AT(AxVelRequest, status, 36);

// IOCTL_AX_MOVE_IMPOSE, 44 bytes.
struct AxImposeRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::int16_t direction;     // 6
  std::int32_t distance;      // 8
  std::int32_t start_vel;     // 12, 0
  std::int32_t drive_vel;     // 16
  std::int32_t acc;           // 20
  std::int32_t dec;           // 24
  std::int32_t acc_jerk;      // 28
  std::int32_t dec_jerk;      // 32
  std::int32_t dec_distance;  // 36
  std::uint32_t status;       // 40
};
static_assert(sizeof(AxImposeRequest) == 44);
SIMCARD_AT(AxImposeRequest, dec_distance, 36);
SIMCARD_AT(AxImposeRequest, status, 40);

// IOCTL_AX_HOME and IOCTL_AX_SET_HOME_PARAMS, 52 bytes.
struct AxHomeRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t cross_distance;  // 8: IOCTL_AX_HOME, pulses
  MoveProfile profile;           // 12
  std::int32_t direction;        // 40: 1 or -1 (the service reads the low byte)
  std::uint32_t home_mode;       // 44: IOCTL_AX_HOME, 0 to 15
  std::uint32_t status;          // 48
};
static_assert(sizeof(AxHomeRequest) == 52);
SIMCARD_AT(AxHomeRequest, profile, 12);
SIMCARD_AT(AxHomeRequest, direction, 40);
SIMCARD_AT(AxHomeRequest, home_mode, 44);
SIMCARD_AT(AxHomeRequest, status, 48);

// IOCTL_AX_HOME_EX, 64 bytes. The service takes the direction from the
// word at +28 and the homing mode from +32.
struct AxHomeExRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t reserved_08;
  std::int32_t start_vel;   // 12
  std::int32_t drive_vel;   // 16
  std::int32_t acc;         // 20
  std::int32_t dec;         // 24
  std::int32_t direction;   // 28
  std::uint32_t home_mode;  // 32
  std::uint32_t reserved_24[3];
  std::uint32_t status;     // 48
  std::int32_t acc_jerk;    // 52
  std::int32_t dec_jerk;    // 56
  std::uint32_t reserved_3c;
};
static_assert(sizeof(AxHomeExRequest) == 64);
SIMCARD_AT(AxHomeExRequest, direction, 28);
SIMCARD_AT(AxHomeExRequest, home_mode, 32);
SIMCARD_AT(AxHomeExRequest, status, 48);
SIMCARD_AT(AxHomeExRequest, acc_jerk, 52);

// IOCTL_AX_CHANGE_VEL and IOCTL_AX_CHANGE_VEL_EX, 32 bytes.
struct AxChangeVelRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::int32_t velocity;      // 8: new driving velocity (pulses/s), or the rate in per cent
  std::uint32_t status;       // 12
  std::int32_t acc;           // 16: _EX only, 0 keeps the axis's own
  std::int32_t dec;           // 20: _EX only, 0 keeps the axis's own
  std::int32_t dec_distance;  // 24
  std::uint32_t by_rate;      // 28: 1 when velocity is a rate; the service passes the
                              // word on as the command's S-curve deceleration word
};
static_assert(sizeof(AxChangeVelRequest) == 32);
SIMCARD_AT(AxChangeVelRequest, status, 12);
SIMCARD_AT(AxChangeVelRequest, by_rate, 28);

// IOCTL_AX_SET_EXT_DRIVE, 40 bytes.
struct AxExtDriveRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::int16_t mode;       // 6: 0 off, 1 and 2 the two external-drive modes
  std::uint32_t status;    // 8
  std::uint32_t reserved_0c;
  std::int32_t start_vel;  // 16
  std::int32_t drive_vel;  // 20
  std::int32_t acc;        // 24
  std::int32_t dec;        // 28
  std::int32_t acc_jerk;   // 32
  std::int32_t dec_jerk;   // 36
};
static_assert(sizeof(AxExtDriveRequest) == 40);
SIMCARD_AT(AxExtDriveRequest, status, 8);
SIMCARD_AT(AxExtDriveRequest, start_vel, 16);

// IOCTL_AX_GEAR_IN_AX, 48 bytes.
struct AxGearRequest {
  std::uint32_t device_number;
  std::uint16_t axis;        // the slave
  std::uint8_t master;       // 6
  std::uint8_t absolute;     // 7: 0 or 1
  float ratio;               // 8: magnitude, slave pulses per master pulse
  std::uint16_t source;      // 12: 0 or 1
  std::int16_t direction;    // 14: 1, or -1 for a negative ratio
  MoveProfile profile;       // 16
  std::uint32_t status;      // 44
};
static_assert(sizeof(AxGearRequest) == 48);
SIMCARD_AT(AxGearRequest, ratio, 8);
SIMCARD_AT(AxGearRequest, direction, 14);
SIMCARD_AT(AxGearRequest, profile, 16);
SIMCARD_AT(AxGearRequest, status, 44);

// IOCTL_AX_GANTRY_IN_AX, 48 bytes.
struct AxGantryRequest {
  std::uint32_t device_number;
  std::uint16_t axis;        // the slave
  std::uint16_t master;      // 6 (the service reads the low byte)
  std::uint8_t source;       // 8
  std::uint8_t reserved_09[3];
  MoveProfile profile;       // 12
  std::int32_t direction;    // 40: 1, or -1 for the opposite direction
  std::uint32_t status;      // 44
};
static_assert(sizeof(AxGantryRequest) == 48);
SIMCARD_AT(AxGantryRequest, profile, 12);
SIMCARD_AT(AxGantryRequest, direction, 40);
SIMCARD_AT(AxGantryRequest, status, 44);

// IOCTL_AX_TANGENT_IN_GP, 32 bytes.
struct AxTangentRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t group;       // 6: the group's index
  std::uint32_t plane;       // 8: 0 to 2
  std::int32_t vector[3];    // 12
  std::int32_t direction;    // 24: 1 or -1
  std::uint32_t status;      // 28
};
static_assert(sizeof(AxTangentRequest) == 32);
SIMCARD_AT(AxTangentRequest, vector, 12);
SIMCARD_AT(AxTangentRequest, status, 28);

// IOCTL_AX_CAM_IN_AX, 64 bytes.
struct AxCamRequest {
  std::uint32_t device_number;
  std::uint16_t axis;            // the slave
  std::uint8_t master;           // 6
  std::uint8_t table;            // 7: 0 to 2
  std::int32_t master_offset;    // 8
  std::int32_t slave_offset;     // 12
  float master_scaling;          // 16
  float slave_scaling;           // 20
  float inverse_master_scaling;  // 24
  std::uint16_t source;          // 28
  std::int16_t direction;        // 30: 1
  MoveProfile profile;           // 32
  std::uint32_t status;          // 60
};
static_assert(sizeof(AxCamRequest) == 64);
SIMCARD_AT(AxCamRequest, source, 28);
SIMCARD_AT(AxCamRequest, profile, 32);
SIMCARD_AT(AxCamRequest, status, 60);

// IOCTL_AX_PHASE_AX, 48 bytes: a move block without the start velocity.
struct AxPhaseRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t direction;  // 6: 1, or 255 for a negative shift
  std::int32_t distance;    // 8
  std::uint32_t reserved_0c;
  MoveProfile profile;      // 16 (start_vel unused)
  std::uint32_t status;     // 44
};
static_assert(sizeof(AxPhaseRequest) == 48);
SIMCARD_AT(AxPhaseRequest, profile, 16);
SIMCARD_AT(AxPhaseRequest, status, 44);

// IOCTL_AX_SET_CMP_TABLE: a 24-byte head and 4 bytes per point; the reply
// is the head alone.
inline constexpr std::uint32_t kCmpTableHeadSize = 24;
struct CmpTableRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t direction;  // 6: 0 when the table's last point is not below its first
  std::uint32_t count;      // 8: points in this chunk, 1 to 32
  std::uint32_t reserved_0c;
  std::uint32_t first;      // 16: index of the chunk's first point in the table
  std::uint32_t status;     // 20
  std::int32_t points[32];  // 24
};
static_assert(sizeof(CmpTableRequest) == kCmpTableHeadSize + 4 * 32);
SIMCARD_AT(CmpTableRequest, status, 20);
SIMCARD_AT(CmpTableRequest, points, kCmpTableHeadSize);

// IOCTL_AX_SET_CMP_AUTO, 28 bytes.
struct AxCmpAutoRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::int32_t start;     // 8
  std::int32_t end;       // 12
  std::int32_t interval;  // 16
  std::uint32_t reserved_14;
  std::uint32_t status;   // 24
};
static_assert(sizeof(AxCmpAutoRequest) == 28);
SIMCARD_AT(AxCmpAutoRequest, status, 24);

// IOCTL_AX_CHANGE_CMP_INDEX, 24 bytes.
struct AxCmpIndexRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t reserved_08[2];
  std::uint32_t index;   // 16
  std::uint32_t status;  // 20
};
static_assert(sizeof(AxCmpIndexRequest) == 24);
SIMCARD_AT(AxCmpIndexRequest, index, 16);

// IOCTL_AX_GET_LATCH_DATA, 20 bytes.
struct AxLatchDataRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t latch;     // 8: 0 or 1
  std::int32_t position;   // 12, reply
  std::uint32_t status;    // 16
};
static_assert(sizeof(AxLatchDataRequest) == 20);
SIMCARD_AT(AxLatchDataRequest, status, 16);

// ---------------------------------------------------------------- group

// IOCTL_GP_ADD_AXIS, 32 bytes.
struct GpAddAxisRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  std::uint32_t group_index;  // 8: request the record's index (0 for a new group); reply the service's
  std::uint32_t status;       // 12
  GroupToken group_token;     // 16: 0 asks for a new group; reply: the group's token
  AxisToken axis_token;       // 24
};
static_assert(sizeof(GpAddAxisRequest) == 32);
SIMCARD_AT(GpAddAxisRequest, status, 12);
SIMCARD_AT(GpAddAxisRequest, group_token, 16);
SIMCARD_AT(GpAddAxisRequest, axis_token, 24);

// The 24-byte group requests: IOCTL_GP_REM_AXIS (axis at +4), _CLOSE,
// _RESET_ERROR, _PAUSE_MOTION, _RESUME_MOTION, _RESET_PATH, _MOVE_PATH,
// IOCTL_RB_OPEN (reply token at +8), _RB_CLOSE: status at +16.
// IOCTL_GP_GET_STATE (u16 state) and _GET_CMD_VEL (u32 velocity) answer at
// +16 and put their status at +20.
struct GpCmdRequest {
  std::uint32_t device_number;
  std::uint16_t axis;
  std::uint16_t reserved_06;
  GroupToken group_token;       // 8
  std::uint32_t status;         // 16, or the answer of the two reads
  std::uint32_t answer_status;  // 20, status of the two reads
};
static_assert(sizeof(GpCmdRequest) == 24);
SIMCARD_AT(GpCmdRequest, group_token, 8);
SIMCARD_AT(GpCmdRequest, status, 16);
SIMCARD_AT(GpCmdRequest, answer_status, 20);

// IOCTL_GP_GET_STATE and IOCTL_GP_GET_CMD_VEL: the GpCmdRequest of these
// codes as their replies read it.
struct GpStateRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;  // 8
  std::uint16_t state;     // 16, reply
  std::uint16_t reserved_12;
  std::uint32_t status;    // 20
};
static_assert(sizeof(GpStateRequest) == sizeof(GpCmdRequest));
SIMCARD_AT(GpStateRequest, state, 16);
SIMCARD_AT(GpStateRequest, status, 20);

struct GpCmdVelRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;  // 8
  std::int32_t velocity;   // 16, reply: pulses/s
  std::uint32_t status;    // 20
};
static_assert(sizeof(GpCmdVelRequest) == sizeof(GpCmdRequest));
SIMCARD_AT(GpCmdVelRequest, velocity, 16);
SIMCARD_AT(GpCmdVelRequest, status, 20);

// IOCTL_GP_STOP_DEC and IOCTL_GP_STOP_EMG, 56 bytes.
struct GpStopRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;  // 8
  std::uint32_t reserved_10[8];
  std::uint32_t status;    // 48
  std::uint32_t reserved_34;
};
static_assert(sizeof(GpStopRequest) == 56);
SIMCARD_AT(GpStopRequest, status, 48);

// IOCTL_GP_CHANGE_VEL, 72 bytes.
struct GpVelRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;     // 8
  std::uint32_t reserved_10[9];
  std::int32_t dec_distance;  // 52
  std::uint32_t by_rate;      // 56: 1 when velocity is a rate in per cent
  std::int32_t velocity;      // 60
  std::uint32_t status;       // 64
  std::uint32_t reserved_44;
};
static_assert(sizeof(GpVelRequest) == 72);
SIMCARD_AT(GpVelRequest, dec_distance, 52);
SIMCARD_AT(GpVelRequest, velocity, 60);
SIMCARD_AT(GpVelRequest, status, 64);

// IOCTL_GP_OPEN, 32 bytes.
struct GpOpenRequest {
  std::uint32_t device_number;
  std::uint32_t group_index;   // 4
  std::uint32_t member_mask;   // 8, reply: bit n for member axis n
  std::uint32_t reserved_0c;
  GroupToken group_token;      // 16, reply
  std::uint32_t member_count;  // 24, reply
  std::uint32_t status;        // 28
};
static_assert(sizeof(GpOpenRequest) == 32);
SIMCARD_AT(GpOpenRequest, group_token, 16);
SIMCARD_AT(GpOpenRequest, status, 28);

// IOCTL_GP_MOVE_LINEAR_REL, _LINEAR_ABS, _DIRECT (and _DIRECT_ALT), and the
// robot's joint, point-to-point and straight moves, 160 bytes.
struct GpMoveRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;      // 8
  std::uint8_t reserved_10[36];
  std::int32_t distance[8];    // 52: per member, in member-table order
  float ratio[8];              // 84
  std::uint32_t length;        // 116: path length, pulses
  std::uint32_t start_vel;     // 120
  std::uint32_t drive_vel;     // 124
  std::uint32_t acc;           // 128
  std::uint32_t dec;           // 132
  std::uint32_t acc_jerk;      // 136
  std::uint32_t dec_jerk;      // 140
  std::uint16_t reserved_90;
  std::uint16_t member_count;  // 146
  std::uint32_t dec_distance;  // 148
  std::uint32_t status;        // 152
  std::uint32_t reserved_9c;
};
static_assert(sizeof(GpMoveRequest) == 160);
SIMCARD_AT(GpMoveRequest, distance, 52);
SIMCARD_AT(GpMoveRequest, ratio, 84);
SIMCARD_AT(GpMoveRequest, length, 116);
SIMCARD_AT(GpMoveRequest, dec_jerk, 140);
SIMCARD_AT(GpMoveRequest, member_count, 146);
SIMCARD_AT(GpMoveRequest, dec_distance, 148);
SIMCARD_AT(GpMoveRequest, status, 152);

// IOCTL_GP_MOVE_CIRCULAR_REL and _ABS, and the robot arcs, 208 bytes.
struct GpArcRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;      // 8
  std::uint8_t reserved_10[36];
  std::int32_t end[8];         // 52: relative to the start
  std::int32_t center[8];      // 84: relative to the start
  std::uint32_t start_vel;     // 116
  std::uint32_t drive_vel;     // 120
  std::uint32_t acc;           // 124
  std::uint32_t dec;           // 128
  std::uint32_t acc_jerk;      // 132
  std::uint32_t dec_jerk;      // 136
  std::int16_t direction;      // 140: 1 or -1 (the service reads the low byte)
  std::uint16_t reserved_8e;
  std::uint32_t status;        // 144
  float radius;                // 148
  std::uint32_t member_count;  // 152
  std::uint32_t reserved_9c;
  double inverse_radius;       // 160
  std::uint32_t arc_length;    // 168
  float ratio[8];              // 172
  std::uint32_t dec_distance;  // 204
};
static_assert(sizeof(GpArcRequest) == 208);
SIMCARD_AT(GpArcRequest, center, 84);
SIMCARD_AT(GpArcRequest, start_vel, 116);
SIMCARD_AT(GpArcRequest, direction, 140);
SIMCARD_AT(GpArcRequest, status, 144);
SIMCARD_AT(GpArcRequest, member_count, 152);
SIMCARD_AT(GpArcRequest, inverse_radius, 160);
SIMCARD_AT(GpArcRequest, ratio, 172);
SIMCARD_AT(GpArcRequest, dec_distance, 204);

// IOCTL_GP_MOVE_HELIX (and _HELIX_ALT), 176 bytes.
struct GpHelixRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;      // 8
  std::uint32_t reserved_10;
  std::int32_t end[8];         // 20
  std::int32_t center[3];      // 52: members 0, 1 and 2
  std::uint8_t reserved_40[20];
  std::uint32_t start_vel;     // 84
  std::uint32_t drive_vel;     // 88
  std::uint32_t acc;           // 92
  std::uint32_t dec;           // 96
  std::uint32_t acc_jerk;      // 100
  std::uint32_t dec_jerk;      // 104
  std::int16_t direction;      // 108
  std::uint16_t reserved_6e;
  std::uint32_t status;        // 112
  float radius;                // 116
  std::uint32_t member_count;  // 120
  std::uint32_t reserved_7c;
  double inverse_radius;       // 128
  std::uint32_t arc_length;    // 136
  float ratio[8];              // 140
  std::uint32_t dec_distance;  // 172
};
static_assert(sizeof(GpHelixRequest) == 176);
SIMCARD_AT(GpHelixRequest, end, 20);
SIMCARD_AT(GpHelixRequest, center, 52);
SIMCARD_AT(GpHelixRequest, start_vel, 84);
SIMCARD_AT(GpHelixRequest, direction, 108);
SIMCARD_AT(GpHelixRequest, status, 112);
SIMCARD_AT(GpHelixRequest, member_count, 120);
SIMCARD_AT(GpHelixRequest, inverse_radius, 128);
SIMCARD_AT(GpHelixRequest, ratio, 140);
SIMCARD_AT(GpHelixRequest, dec_distance, 172);

// IOCTL_GP_MOVE_3D_ARC_ABS, _REL, _ABS_V and _REL_V, 168 bytes.
struct Gp3DArcRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;       // 8
  std::uint8_t reserved_10[36];
  std::int32_t end[3];          // 52
  std::int32_t center[3];       // 64
  std::int32_t start_vel;       // 76
  std::int32_t drive_vel;       // 80
  std::int32_t acc;             // 84
  std::int32_t dec;             // 88
  std::int32_t acc_jerk;        // 92
  std::int32_t dec_jerk;        // 96
  std::uint8_t direction;       // 100: 1 or 0xFF
  std::uint8_t reserved_65[3];
  std::uint32_t status;         // 104
  float radius;                 // 108
  std::uint32_t axis_count;     // 112, 3
  std::uint32_t reserved_74;
  double inverse_radius;        // 120
  std::int32_t arc_length;      // 128
  float normal[3];              // 132
  std::uint8_t reserved_90[20];
  std::int32_t dec_distance;    // 164
};
static_assert(sizeof(Gp3DArcRequest) == 168);
SIMCARD_AT(Gp3DArcRequest, center, 64);
SIMCARD_AT(Gp3DArcRequest, start_vel, 76);
SIMCARD_AT(Gp3DArcRequest, direction, 100);
SIMCARD_AT(Gp3DArcRequest, status, 104);
SIMCARD_AT(Gp3DArcRequest, axis_count, 112);
SIMCARD_AT(Gp3DArcRequest, inverse_radius, 120);
SIMCARD_AT(Gp3DArcRequest, normal, 132);
SIMCARD_AT(Gp3DArcRequest, dec_distance, 164);

// IOCTL_GP_GET_CMD_POSITIONS, 56 bytes.
struct GpCmdPositionsRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;      // 8
  std::int32_t positions[8];   // 16, reply: in member order
  std::uint32_t member_count;  // 48, reply
  std::uint32_t status;        // 52
};
static_assert(sizeof(GpCmdPositionsRequest) == 56);
SIMCARD_AT(GpCmdPositionsRequest, positions, 16);
SIMCARD_AT(GpCmdPositionsRequest, status, 52);

// IOCTL_GP_GET_PATH_STATUS, 48 bytes.
struct GpPathStatusRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;     // 8
  std::uint32_t index;        // 16, reply: current entry
  std::uint32_t kind;         // 20, reply: command kind of the current entry
  std::uint32_t queued;       // 24, reply: entries waiting
  std::uint32_t free_slots;   // 28, reply
  std::uint32_t axis_count;   // 32, reply
  std::uint32_t direction;    // 36, reply: 1 or 0xFF
  std::uint32_t status;       // 40
  std::uint32_t reserved_2c;
};
static_assert(sizeof(GpPathStatusRequest) == 48);
SIMCARD_AT(GpPathStatusRequest, status, 40);

// IOCTL_GP_GET_PATH_INDEX_STATUS, 80 bytes.
struct GpPathIndexStatusRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;    // 8
  std::uint32_t index;       // 16: the entry asked for
  std::uint16_t kind;        // 20, reply
  std::uint16_t direction;   // 22, reply
  std::uint32_t drive_vel;   // 24, reply
  std::uint32_t start_vel;   // 28, reply
  std::int32_t end[8];       // 32, reply
  std::int32_t center[3];    // 64, reply
  std::uint32_t status;      // 76
};
static_assert(sizeof(GpPathIndexStatusRequest) == 80);
SIMCARD_AT(GpPathIndexStatusRequest, end, 32);
SIMCARD_AT(GpPathIndexStatusRequest, center, 64);
SIMCARD_AT(GpPathIndexStatusRequest, status, 76);

// IOCTL_GP_MOVE_SEL_PATH, 32 bytes.
struct GpSelPathRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;  // 8
  std::uint32_t first;     // 16
  std::uint32_t last;      // 20
  std::uint8_t runs;       // 24
  std::uint8_t reserved_19[3];
  std::uint32_t status;    // 28
};
static_assert(sizeof(GpSelPathRequest) == 32);
SIMCARD_AT(GpSelPathRequest, runs, 24);
SIMCARD_AT(GpSelPathRequest, status, 28);

// One segment of a path batch, 136 bytes.
struct PathSegment {
  std::uint8_t command;        // 0: path command code
  std::uint8_t blend_mode;     // 1: 0, 1 or 2
  std::uint16_t axis_count;    // 2
  std::int32_t start_vel;      // 4
  std::int32_t drive_vel;      // 8
  std::int32_t center[3];      // 12: relative to the segment's start
  std::int32_t end[8];         // 24: relative to the segment's start
  GroupToken group_token;      // 56
  std::int32_t acc;            // 64
  std::int32_t dec;            // 68
  std::int32_t acc_jerk;       // 72
  std::int32_t dec_jerk;       // 76
  std::int32_t dec_distance;   // 80: deceleration or blend distance
  float radius;                // 84
  double inverse_radius;       // 88
  std::int32_t length;         // 96
  float ratio[8];              // 100 (a spatial arc's unit normal)
  std::uint32_t reserved_84;
};
static_assert(sizeof(PathSegment) == 136);
SIMCARD_AT(PathSegment, center, 12);
SIMCARD_AT(PathSegment, end, 24);
SIMCARD_AT(PathSegment, group_token, 56);
SIMCARD_AT(PathSegment, dec_distance, 80);
SIMCARD_AT(PathSegment, radius, 84);
SIMCARD_AT(PathSegment, inverse_radius, 88);
SIMCARD_AT(PathSegment, length, 96);
SIMCARD_AT(PathSegment, ratio, 100);

// IOCTL_GP_ADD_PATH, 81,632 bytes: up to 600 segments.
inline constexpr std::uint32_t kPathBatchSegments = 600;
struct PathBatch {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;  // 8
  std::uint32_t count;     // 16: segments in this batch, 0 to 600
  std::uint32_t reserved_14;
  PathSegment segments[kPathBatchSegments];  // 24
  std::uint32_t status;    // 81,624
  std::uint32_t reserved_end;
};
static_assert(sizeof(PathBatch) == 81632);
SIMCARD_AT(PathBatch, segments, 24);
SIMCARD_AT(PathBatch, status, 81624);

// ---------------------------------------------------------------- robot

// IOCTL_RB_SET_MODE, 56 bytes.
struct RbModeRequest {
  std::uint32_t device_number;
  std::uint32_t reserved_04;
  GroupToken group_token;   // 8
  std::int32_t values[8];   // 16: one per member as given, the rest 0
  std::uint16_t mode;       // 48: 0, 1 or 2
  std::uint16_t reserved_32;
  std::uint32_t status;     // 52
};
static_assert(sizeof(RbModeRequest) == 56);
SIMCARD_AT(RbModeRequest, values, 16);
SIMCARD_AT(RbModeRequest, mode, 48);
SIMCARD_AT(RbModeRequest, status, 52);

// IOCTL_RB_SET_EXT_DRIVE, 40 bytes.
struct RbExtDriveRequest {
  std::uint32_t device_number;
  std::uint16_t jog_axis;  // 4
  std::int16_t mode;       // 6: 0, 1 or 2
  std::uint32_t status;    // 8
  std::uint32_t reserved_0c[7];
};
static_assert(sizeof(RbExtDriveRequest) == 40);
SIMCARD_AT(RbExtDriveRequest, status, 8);

// IOCTL_RB_JOG, 44 bytes.
struct RbJogRequest {
  std::uint32_t device_number;
  std::uint16_t jog_axis;   // 4
  std::int16_t direction;   // 6: +1 or -1
  std::uint32_t reserved_08[7];
  std::uint32_t status;     // 36
  std::uint32_t reserved_28;
};
static_assert(sizeof(RbJogRequest) == 44);
SIMCARD_AT(RbJogRequest, status, 36);

#undef SIMCARD_AT

}  // namespace simcard
