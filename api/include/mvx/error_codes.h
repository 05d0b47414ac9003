/*
 * Gives every result of the motion API one unsigned 32-bit number, so that a caller can compare,
 * mask or switch on it without calling a function. The upper digits carry the class: zero is
 * success, a leading 1 is a warning, and bit 31 marks an error whose next digits separate the
 * general, motion-stop, firmware, G-code and EtherCAT families. The values rise from top to bottom
 * without a repeat, so any set of them can be labels of one switch. The last macro is a bit
 * pattern to mask with, not a single code, and a compile-time check in C++ guards the type of the
 * literals.
 */
#ifndef MVX_ERROR_CODES_H
#define MVX_ERROR_CODES_H

/*
 * Result codes of every motion-API export, driver library and card-service
 * reply. A code keeps its value on the whole way from the firmware to the
 * application.
 *
 *   0                       success
 *   0x10000001..0x10000004  warnings
 *   bit 31 set              errors
 *
 * The codes are plain unsigned literals so that C code, C++ code, switch
 * labels and preprocessor tests can all use them; their type, unsigned int,
 * is MvxErrorCode (uint32_t) on every target we build for. Values inside a
 * family's range that are not listed here are not codes.
 *
 * Codes marked "no text" are returned but Mvx_GetErrorMessage has no text
 * for them.
 */

#include <stdint.h>

/* Repeating the typedef with the same type is harmless in C11 and C++, so
 * this header and mvx/types.h can be included in either order. */
typedef uint32_t MvxErrorCode;

/* Success */
#define MVX_SUCCESS                                            0x00000000u

/* Warnings */
#define MVX_WARN_AXIS_ALREADY_IN_GROUP                         0x10000001u
/* The u suffix matters most for success and the warnings. Where int has 32 bits, 0x10000002 fits
   in int and would be signed without it, while an error such as 0x80000005 would be unsigned
   either way. Comparisons would then mix signed and unsigned operands. */
#define MVX_WARN_GROUP_IN_CONSIST_RATE                         0x10000002u
#define MVX_WARN_GROUP_IN_CONSIST_PPU                          0x10000003u
/* Warnings are nonzero but leave bit 31 clear: 0x10000004 & 0x80000000 is 0. A test for "not
   MVX_SUCCESS" therefore also catches this code, and a caller that wants to stop only on errors
   has to test bit 31. Read as a signed 32-bit number, a warning is positive and an error negative. */
#define MVX_WARN_MOVE_DISTANCE_ZERO                            0x10000004u

/* General errors of the API front, the driver libraries and the driver emulation */
#define MVX_ERR_INVALID_DEVICE_NUMBER                          0x80000000u
/* The code before this one is bit 31 and nothing else, so stripping the error bit from it leaves
   0, the success value. Keep the whole 32 bits when storing or comparing a result; this code, for
   instance, would shrink to a plain 1. */
#define MVX_ERR_DEVICE_REGISTER_DATA_LOST                      0x80000001u
#define MVX_ERR_FAILED_LOAD_DLL                                0x80000002u
#define MVX_ERR_FAILED_GET_PROCESS_ADDRESS                     0x80000003u
/* Lack of memory has several codes, one per family: this one,
   MVX_ERR_FAILED_ALLOCATE_SYSTEM_BUFFER, MVX_ERR_GP_FAILED_ALLOCATE_SYSTEM_BUFFER,
   MVX_ERR_GM_MEMORY_NOT_ENOUGH and MVX_ERR_ECAT_FAILED_ALLOCATE_MEMORY. A caller that treats this
   condition specially has to compare with each of them. */
#define MVX_ERR_OUT_OF_MEMORY                                  0x80000004u  /* no text */
#define MVX_ERR_INVALID_HANDLE                                 0x80000005u
#define MVX_ERR_FAILED_CREATE_FILE                             0x80000006u
#define MVX_ERR_FAILED_OPEN_EVENT                              0x80000007u
#define MVX_ERR_EVENT_TIMED_OUT                                0x80000008u
/* Not the same code as MVX_ERR_INVALID_PARAM (0x8000004B), MVX_ERR_DEV_INVALID_PARAM (0x80005004)
   or MVX_ERR_ECAT_INVALID_INPUT_PARAM (0x8300000C). The four are unequal numbers, so replacing one
   by another changes what the application sees. */
#define MVX_ERR_INVALID_INPUT_PARAM                            0x80000009u
/* This code and the read-only code after it have firmware counterparts at 0x80005002 and
   0x80005003. The firmware family adds a write-only code, 0x8000500E, for which this general
   family has no partner. */
#define MVX_ERR_PROPERTY_ID_NOT_SUPPORTED                      0x8000000Au
#define MVX_ERR_PROPERTY_ID_READ_ONLY                          0x8000000Bu
#define MVX_ERR_FAILED_CONNECT_TO_IRQLINK                      0x8000000Cu
/* Four limits follow in the order velocity, acceleration, deceleration, jerk, then five motion
   values in the order starting velocity, driving velocity, acceleration, deceleration, jerk. The
   group codes from 0x80000035 repeat both runs in the same order. */
#define MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG                    0x8000000Du
#define MVX_ERR_INVALID_AXIS_MAX_ACC_CONFIG                    0x8000000Eu
#define MVX_ERR_INVALID_AXIS_MAX_DEC_CONFIG                    0x8000000Fu
#define MVX_ERR_INVALID_AXIS_MAX_JERK_CONFIG                   0x80000010u
/* First of the five motion values. A group code lies 0x28 above its axis partner: 0x80000011 +
   0x28 is 0x80000039, the group's starting velocity, and 0x80000015 + 0x28 is 0x8000003D, its
   jerk. */
#define MVX_ERR_INVALID_AXIS_STARTING_VEL                      0x80000011u
#define MVX_ERR_INVALID_AXIS_DRIVING_VEL                       0x80000012u
#define MVX_ERR_INVALID_AXIS_ACC_SETTING                       0x80000013u
#define MVX_ERR_INVALID_AXIS_DEC_SETTING                       0x80000014u
#define MVX_ERR_INVALID_AXIS_JERK_VALUE                        0x80000015u
#define MVX_ERR_INVALID_AXIS_PULSE_IN_MODE                     0x80000016u
#define MVX_ERR_INVALID_AXIS_PULSE_OUT_MODE                    0x80000017u
/* Enable and logic stand together here, but the matching reaction code,
   MVX_ERR_INVALID_AXIS_ALARM_REACT_CONFIG, is far away at 0x80000067. A range check over the
   neighbouring values does not cover all the alarm settings. */
#define MVX_ERR_INVALID_AXIS_ALARM_ENABLE_CONFIG               0x80000018u
#define MVX_ERR_INVALID_AXIS_ALARM_LOGIC_CONFIG                0x80000019u
#define MVX_ERR_INVALID_AXIS_IN_POSITION_ENABLE_CONFIG         0x8000001Au
#define MVX_ERR_INVALID_AXIS_IN_POSITION_LOGIC_CONFIG          0x8000001Bu
#define MVX_ERR_INVALID_AXIS_HARD_LIMIT_ENABLE_CONFIG          0x8000001Cu
/* 0x8000001D is skipped, so the hard-limit pair is not consecutive: enable is 0x8000001C and
   reaction 0x8000001E. Code that steps through this range must accept a value without a name. */
#define MVX_ERR_INVALID_AXIS_HARD_LIMIT_REACT_CONFIG           0x8000001Eu
/* Six soft-limit codes in two runs of three: enable, reaction, value, first for the positive side
   and then for the negative. The negative code is the positive one plus 3, so reaction 0x80000020
   pairs with 0x80000023. */
#define MVX_ERR_INVALID_AXIS_POSITIVE_SOFT_LIMIT_ENABLE_CONFIG 0x8000001Fu
#define MVX_ERR_INVALID_AXIS_POSITIVE_SOFT_LIMIT_REACT_CONFIG  0x80000020u
#define MVX_ERR_INVALID_AXIS_POSITIVE_SOFT_LIMIT_VALUE_CONFIG  0x80000021u
#define MVX_ERR_INVALID_AXIS_NEGATIVE_SOFT_LIMIT_ENABLE_CONFIG 0x80000022u
#define MVX_ERR_INVALID_AXIS_NEGATIVE_SOFT_LIMIT_REACT_CONFIG  0x80000023u
#define MVX_ERR_INVALID_AXIS_NEGATIVE_SOFT_LIMIT_VALUE_CONFIG  0x80000024u
/* For the origin and encoder Z inputs the logic code comes before the enable code, the reverse of
   the alarm and in-position pairs above. An offset worked out from those pairs would select the
   wrong setting here. */
#define MVX_ERR_INVALID_AXIS_ORIGIN_LOGIC_CONFIG               0x80000025u
#define MVX_ERR_INVALID_AXIS_ORIGIN_ENABLE_CONFIG              0x80000026u
#define MVX_ERR_INVALID_AXIS_ENCODE_Z_LOGIC_CONFIG             0x80000027u
#define MVX_ERR_INVALID_AXIS_ENCODE_Z_ENABLE_CONFIG            0x80000028u
#define MVX_ERR_INVALID_AXIS_ENCODE_Z_COUNT_CONFIG             0x80000029u
#define MVX_ERR_INVALID_AXIS_STATES                            0x8000002Au
/* 0x8000002B is skipped between the axis-state code and this one. */
#define MVX_ERR_INVALID_AXIS_SERVO_ON_OFF                      0x8000002Cu
#define MVX_ERR_INVALID_AXIS_DISTANCE                          0x8000002Du
#define MVX_ERR_INVALID_AXIS_POS                               0x8000002Eu
#define MVX_ERR_INVALID_AXIS_HOME_MODE                         0x8000002Fu
/* From here to MVX_ERR_INVALID_PATH_HANDLE each code has a firmware partner in the group family at
   a fixed distance of 0x51D1. For example 0x80000030 + 0x51D1 is 0x80005201, the axis count, and
   0x80000044 + 0x51D1 is 0x80005215, the path handle. Both members of a pair can describe the same
   fault, but they compare unequal. */
#define MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP                    0x80000030u
#define MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP                      0x80000031u
/* Three similar conditions have separate codes. This error concerns an axis held by another group,
   MVX_WARN_AXIS_ALREADY_IN_GROUP is only a warning, and MVX_ERR_GP_AXIS_ALREADY_IN_GROUP
   (0x8000521F) is an error again. */
#define MVX_ERR_AXIS_ALREADY_IN_OTHER_GROUP                    0x80000032u
#define MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP                     0x80000033u
#define MVX_ERR_CANNOT_FIND_GROUP_IN_DEVICE                    0x80000034u
#define MVX_ERR_INVALID_GROUP_VEL_CONFIG                       0x80000035u
#define MVX_ERR_INVALID_GROUP_ACC_CONFIG                       0x80000036u
#define MVX_ERR_INVALID_GROUP_DEC_CONFIG                       0x80000037u
#define MVX_ERR_INVALID_GROUP_JERK_CONFIG                      0x80000038u
#define MVX_ERR_INVALID_GROUP_STARTING_VEL_PARAM               0x80000039u
#define MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM                0x8000003Au
#define MVX_ERR_INVALID_GROUP_ACC_PARAM                        0x8000003Bu
#define MVX_ERR_INVALID_GROUP_DEC_PARAM                        0x8000003Cu
#define MVX_ERR_INVALID_GROUP_JERK_PARAM                       0x8000003Du
#define MVX_ERR_JERK_NOT_SUPPORTED                             0x8000003Eu
#define MVX_ERR_CANNOT_SUPPORT_THREE_AXES                      0x8000003Fu
#define MVX_ERR_INTERP_OF_DEVICE_NOT_FINISHED                  0x80000040u
#define MVX_ERR_INVALID_GROUP_STATES                           0x80000041u
#define MVX_ERR_FAILED_OPEN_FILE                               0x80000042u
#define MVX_ERR_INVALID_PATH_COUNT                             0x80000043u
#define MVX_ERR_INVALID_PATH_HANDLE                            0x80000044u
/* The fixed distance to the group's firmware codes ends here: adding 0x51D1 gives 0x80005216,
   which is MVX_ERR_GP_INVALID_PATH and not a partner of this code. */
#define MVX_ERR_PATH_NEEDS_MORE_AXES                           0x80000045u  /* no text */
#define MVX_ERR_IO_CONTROL_ERROR                               0x80000046u
#define MVX_ERR_RING_IN_USE                                    0x80000047u
#define MVX_ERR_DEVICE_NOT_OPENED                              0x80000048u
#define MVX_ERR_INVALID_RING                                   0x80000049u
#define MVX_ERR_INVALID_SLAVE_IP                               0x8000004Au
#define MVX_ERR_INVALID_PARAM                                  0x8000004Bu
#define MVX_ERR_INVALID_CENTER_POS_OF_GROUP                    0x8000004Cu
#define MVX_ERR_INVALID_END_POS_OF_GROUP                       0x8000004Du
#define MVX_ERR_INVALID_ADDRESS                                0x8000004Eu
#define MVX_ERR_DEVICE_NOT_CONNECTED                           0x8000004Fu
/* The two overflow codes of the motion-stop family, 0x8000200B and 0x8000200C, are separate from
   this general one, so a check for overflow that names only this value misses them. */
#define MVX_ERR_DATA_OVERFLOW                                  0x80000050u
#define MVX_ERR_SLAVE_DEVICE_NOT_MATCH                         0x80000051u
#define MVX_ERR_SLAVE_DEVICE_ERROR                             0x80000052u
#define MVX_ERR_SLAVE_DEVICE_UNKNOWN                           0x80000053u
#define MVX_ERR_FUNCTION_NOT_SUPPORTED                         0x80000054u
#define MVX_ERR_INVALID_PHYSICAL_AXIS                          0x80000055u
#define MVX_ERR_INVALID_VEL                                    0x80000056u
/* The per-axis configuration codes resume here, after the group, path and device codes in between.
   No single numeric range holds all the axis settings; the first part ends near 0x80000029 and
   this part runs to 0x80000068. */
#define MVX_ERR_INVALID_AXIS_PULSE_IN_LOGIC_CONFIG             0x80000057u
#define MVX_ERR_INVALID_AXIS_PULSE_IN_SOURCE_CONFIG            0x80000058u
/* The order inside each run is its own: here logic, on time, off time and then enable, while the
   slowdown run after it starts with enable. Use the names and not offsets from one feature to
   another. */
#define MVX_ERR_INVALID_AXIS_ERC_LOGIC_CONFIG                  0x80000059u
#define MVX_ERR_INVALID_AXIS_ERC_ON_TIME_CONFIG                0x8000005Au
#define MVX_ERR_INVALID_AXIS_ERC_OFF_TIME_CONFIG               0x8000005Bu
#define MVX_ERR_INVALID_AXIS_ERC_ENABLE_CONFIG                 0x8000005Cu
#define MVX_ERR_INVALID_AXIS_SLOWDOWN_ENABLE_CONFIG            0x8000005Du
#define MVX_ERR_INVALID_AXIS_SLOWDOWN_LOGIC_CONFIG             0x8000005Eu
#define MVX_ERR_INVALID_AXIS_SLOWDOWN_REACT_CONFIG             0x8000005Fu
#define MVX_ERR_INVALID_AXIS_SLOWDOWN_LATCH_CONFIG             0x80000060u
#define MVX_ERR_INVALID_AXIS_HOME_RESET_ENABLE_CONFIG          0x80000061u
#define MVX_ERR_INVALID_AXIS_BACKLASH_ENABLE_CONFIG            0x80000062u
#define MVX_ERR_INVALID_AXIS_BACKLASH_PULSES_CONFIG            0x80000063u
#define MVX_ERR_INVALID_AXIS_VIBRATION_ENABLE_CONFIG           0x80000064u
#define MVX_ERR_INVALID_AXIS_VIBRATION_REV_TIME_CONFIG         0x80000065u
#define MVX_ERR_INVALID_AXIS_VIBRATION_FWD_TIME_CONFIG         0x80000066u
#define MVX_ERR_INVALID_AXIS_ALARM_REACT_CONFIG                0x80000067u
#define MVX_ERR_INVALID_AXIS_LATCH_LOGIC_CONFIG                0x80000068u
#define MVX_ERR_INVALID_FIRMWARE_MEMORY_MODE                   0x80000069u
#define MVX_ERR_INVALID_CONFIGURE_FILE                         0x8000006Au
/* For axis and group alike, the code for the array's size comes directly before the code for its
   contents: 0x8000006B and 0x8000006C, then 0x8000006D and 0x8000006E. The group code is the axis
   code plus 2. */
#define MVX_ERR_INVALID_AXIS_EVENT_ENABLE_ARRAY_SIZE           0x8000006Bu
#define MVX_ERR_INVALID_AXIS_EVENT_ENABLE_ARRAY                0x8000006Cu
#define MVX_ERR_INVALID_GROUP_EVENT_ENABLE_ARRAY_SIZE          0x8000006Du
#define MVX_ERR_INVALID_GROUP_EVENT_ENABLE_ARRAY               0x8000006Eu
#define MVX_ERR_INVALID_INTERVAL_DATA                          0x8000006Fu
/* Carries no group in its name and differs from MVX_ERR_INVALID_END_POS_OF_GROUP (0x8000004D) and
   from the firmware's MVX_ERR_GP_INVALID_END_POS (0x8000521D). */
#define MVX_ERR_INVALID_END_POS                                0x80000070u
#define MVX_ERR_INVALID_AXIS_SELECTION                         0x80000071u
#define MVX_ERR_INVALID_TABLE_SIZE                             0x80000072u
/* Handles are told apart by kind: this code for a group, 0x80000044 for a path, 0x80000100 for a
   robot and 0x80000005 for the general case. A handler for bad handles has to list the ones it
   means. */
#define MVX_ERR_INVALID_GROUP_HANDLE                           0x80000073u
#define MVX_ERR_INVALID_COMPARE_SOURCE                         0x80000074u
#define MVX_ERR_INVALID_COMPARE_METHOD                         0x80000075u
#define MVX_ERR_INVALID_COMPARE_PULSE_MODE                     0x80000076u
#define MVX_ERR_INVALID_COMPARE_PULSE_LOGIC                    0x80000077u
#define MVX_ERR_INVALID_COMPARE_PULSE_WIDTH                    0x80000078u
#define MVX_ERR_INVALID_PATH_FUNCTION_ID                       0x80000079u
#define MVX_ERR_FAILED_ALLOCATE_SYSTEM_BUFFER                  0x8000007Au
#define MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE            0x8000007Bu
#define MVX_ERR_INVALID_NORMAL_VECTOR_SETTING                  0x8000007Cu
/* 0x8000007D and 0x8000007E are skipped before this code. The firmware has its own code for the
   same condition, MVX_ERR_DEV_FIRMWARE_DOWNLOADING (0x80005019), so a caller that waits for a
   download to end should compare with both. */
#define MVX_ERR_FIRMWARE_DOWNLOADING                           0x8000007Fu
#define MVX_ERR_VERSION_OF_FIRMWARE_NOT_MATCH                  0x80000080u
/* Homing and jogging each get five codes in the order low velocity, high velocity, acceleration,
   deceleration, jerk. The jog code is the homing code plus 5: 0x80000083 + 5 is 0x80000088, the
   jog acceleration. */
#define MVX_ERR_INVALID_AXIS_HOME_LOW_VEL_PARAM                0x80000081u
#define MVX_ERR_INVALID_AXIS_HOME_HIGH_VEL_PARAM               0x80000082u
#define MVX_ERR_INVALID_AXIS_HOME_ACC_PARAM                    0x80000083u
#define MVX_ERR_INVALID_AXIS_HOME_DEC_PARAM                    0x80000084u
#define MVX_ERR_INVALID_AXIS_HOME_JERK_PARAM                   0x80000085u
#define MVX_ERR_INVALID_AXIS_JOG_LOW_VEL_PARAM                 0x80000086u
#define MVX_ERR_INVALID_AXIS_JOG_HIGH_VEL_PARAM                0x80000087u
#define MVX_ERR_INVALID_AXIS_JOG_ACC_PARAM                     0x80000088u
#define MVX_ERR_INVALID_AXIS_JOG_DEC_PARAM                     0x80000089u
#define MVX_ERR_INVALID_AXIS_JOG_JERK_PARAM                    0x8000008Au
#define MVX_ERR_INVALID_AXIS_DI_DEC                            0x8000008Bu
#define MVX_ERR_NOT_OPEN_ALL_AXES                              0x8000008Cu
#define MVX_ERR_NOT_SET_COM_PORT                               0x8000008Du
#define MVX_ERR_OPEN_COM_PORT_FAILED                           0x8000008Eu
#define MVX_ERR_READ_COM_PORT_TIME_OUT                         0x8000008Fu
#define MVX_ERR_SET_COM_PORT_STATE_FAILED                      0x80000090u
#define MVX_ERR_NOT_SUPPORT_SERVO_TYPE                         0x80000091u
#define MVX_ERR_READ_COM_PORT_BUFFER_FAILED                    0x80000092u
#define MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE                     0x80000093u  /* no text */
/* 0x80000094 and 0x80000095 are skipped before this code, which starts a short run about slave and
   master devices. */
#define MVX_ERR_UPDATE_OF_SLAVE_IO_ERROR                       0x80000096u
#define MVX_ERR_CANNOT_FIND_SLAVE_DEVICE                       0x80000097u
#define MVX_ERR_MASTER_DEVICE_NOT_OPENED                       0x80000098u
#define MVX_ERR_MASTER_RING_NOT_OPENED                         0x80000099u
/* After this value the list jumps to 0x800000C8, so 0x8000009B to 0x800000C7 carry no codes.
   Because this code has no text, a program that logs results should print the number as well. */
#define MVX_ERR_3P_ARC_NO_CENTER                               0x8000009Au  /* no text */
/* The low byte 0xC8 is 200 in decimal. The run that starts here is continuous up to 0x800000F1. */
#define MVX_ERR_INVALID_DI_PORT                                0x800000C8u
#define MVX_ERR_INVALID_DO_PORT                                0x800000C9u
#define MVX_ERR_INVALID_DO_VALUE                               0x800000CAu
#define MVX_ERR_FAILED_CREATE_EVENT                            0x800000CBu
#define MVX_ERR_FAILED_CREATE_THREAD                           0x800000CCu
#define MVX_ERR_INVALID_HOME_MODE_EX                           0x800000CDu
#define MVX_ERR_INVALID_DIRECTION                              0x800000CEu
#define MVX_ERR_FAILED_MOTION_HOME                             0x800000CFu
#define MVX_ERR_FAILED_READ_FILE                               0x800000D0u
/* Full and empty are neighbours, 0x800000D1 and 0x800000D2, and name opposite conditions. The
   firmware's MVX_ERR_GP_PATH_BUFFER_OVERFLOW (0x80005219) is a third, separate value. */
#define MVX_ERR_PATH_BUFFER_FULL                               0x800000D1u
#define MVX_ERR_PATH_BUFFER_EMPTY                              0x800000D2u
#define MVX_ERR_FAILED_GET_AUTHORITY                           0x800000D3u
#define MVX_ERR_FAILED_ALLOCATE_GROUP_ID                       0x800000D4u
#define MVX_ERR_FIRMWARE_DOWN                                  0x800000D5u
#define MVX_ERR_INVALID_RADIUS_IN_GROUP                        0x800000D6u
#define MVX_ERR_INVALID_AXIS_COMMAND                           0x800000D7u
#define MVX_ERR_INVALID_AXIS_EXTERNAL_DRIVER                   0x800000D8u
#define MVX_ERR_INVALID_GROUP_COMMAND                          0x800000D9u
#define MVX_ERR_SPEED_CURVE_NOT_SUPPORTED                      0x800000DAu
#define MVX_ERR_INVALID_COUNTER_NUMBER                         0x800000DBu
#define MVX_ERR_INVALID_PATH_MOVE_MODE                         0x800000DCu
#define MVX_ERR_MOVE_SEL_PATH_IN_SPEED_FORWARD_MODE            0x800000DDu
/* The cam-table errors are spread over the header: three stand here, one is at 0x80000137, and the
   firmware reports a table in use as 0x80005010. */
#define MVX_ERR_INVALID_CAM_TABLE_ID                           0x800000DEu
#define MVX_ERR_INVALID_CAM_POINT_RANGE                        0x800000DFu
#define MVX_ERR_CAM_TABLE_EMPTY                                0x800000E0u
#define MVX_ERR_INVALID_PLANE_VECTOR                           0x800000E1u
/* The firmware reports the corresponding axis conflict as MVX_ERR_AX_SAME_AS_MASTER_AXIS
   (0x8000511B), a different number. */
#define MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS                 0x800000E2u
#define MVX_ERR_INVALID_GROUP_REFERENCE_PLANE                  0x800000E3u
#define MVX_ERR_INVALID_AXIS_MODULE_RANGE                      0x800000E4u
#define MVX_ERR_FAILED_DOWNLOAD_FILE                           0x800000E5u
#define MVX_ERR_INVALID_FILE_LENGTH                            0x800000E6u
#define MVX_ERR_INVALID_COMPARE_COUNT                          0x800000E7u
/* Separate from the invalid-jerk codes: this name speaks of a value above a maximum, while
   0x80000015 and 0x8000003D speak of an invalid axis or group value. */
#define MVX_ERR_JERK_VALUE_EXCEEDED_MAX_VALUE                  0x800000E8u
#define MVX_ERR_ABSOLUTE_MODE_NOT_SUPPORTED                    0x800000E9u
#define MVX_ERR_INVALID_AI_RANGE                               0x800000EAu
#define MVX_ERR_AI_SCALE_ERROR                                 0x800000EBu
#define MVX_ERR_AXIS_ALREADY_IN_ROBOT                          0x800000ECu
#define MVX_ERR_INVALID_3D_ARC_FLAT                            0x800000EDu
#define MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS                    0x800000EEu
#define MVX_ERR_DATA_SIZE_WRONG                                0x800000EFu
#define MVX_ERR_CANNOT_FIND_AXIS                               0x800000F0u
#define MVX_ERR_INVALID_PATH_VEL_HIGH                          0x800000F1u
/* 0x800000F2 to 0x800000F9 are skipped. The five robot motion values keep the order used for axis
   and group, so the robot code is the group code plus 0xC1: 0x80000039 + 0xC1 is 0x800000FA, and
   0x8000003D + 0xC1 is 0x800000FE. */
#define MVX_ERR_INVALID_ROBOT_STARTING_VEL_PARAM               0x800000FAu
#define MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM                0x800000FBu
#define MVX_ERR_INVALID_ROBOT_ACC_PARAM                        0x800000FCu
#define MVX_ERR_INVALID_ROBOT_DEC_PARAM                        0x800000FDu
#define MVX_ERR_INVALID_ROBOT_JERK_PARAM                       0x800000FEu
#define MVX_ERR_INVALID_ROBOT_STATES                           0x800000FFu
/* The general family passes the low byte here: 0x80000100 & 0xFF is 0, the same low byte as
   MVX_ERR_INVALID_DEVICE_NUMBER. A table or log that keeps only eight bits would confuse the two. */
#define MVX_ERR_INVALID_ROBOT_HANDLE                           0x80000100u
#define MVX_ERR_INVALID_RADIUS_IN_ROBOT                        0x80000101u
#define MVX_ERR_INVALID_ROBOT_COMMAND                          0x80000102u
#define MVX_ERR_NOT_OPEN_ROBOT                                 0x80000103u
#define MVX_ERR_INVALID_ROBOT_POINT                            0x80000104u
#define MVX_ERR_ROBOT_ANGLE_EXCEEDED                           0x80000105u
/* The list jumps from 0x80000105 to 0x80000133, and 0x80000136 is skipped as well, so the tail of
   the general family is not dense. A lookup by index needs a way to answer for the empty places. */
#define MVX_ERR_SCAN_TABLE_NOT_DOWNLOADED                      0x80000133u
#define MVX_ERR_GROUP_NOT_ASSIGNED                             0x80000134u
#define MVX_ERR_CYL_AXIS_NOT_OPEN                              0x80000135u  /* no text */
#define MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE                 0x80000137u

/* Motion ended by a limit, an alarm, an emergency stop or another stop condition */
#define MVX_ERR_POSITIVE_HARD_LIMIT_EXCEEDED                   0x80002000u
/* The order is positive hard, negative hard, positive soft, negative soft, alarm, emergency stop.
   The firmware's axis family repeats these six 0x3111 higher: 0x80002001 + 0x3111 is 0x80005112,
   again the negative hard limit. */
#define MVX_ERR_NEGATIVE_HARD_LIMIT_EXCEEDED                   0x80002001u
#define MVX_ERR_POSITIVE_SOFT_LIMIT_EXCEEDED                   0x80002002u
#define MVX_ERR_NEGATIVE_SOFT_LIMIT_EXCEEDED                   0x80002003u
#define MVX_ERR_ALARM_HAPPENED                                 0x80002004u
#define MVX_ERR_EMERGENCY_STOP_HAPPENED                        0x80002005u
/* The parallel with the firmware's axis codes stops before this value, since 0x80002006 + 0x3111
   is 0x80005117, which names a command restriction and not a time limit. */
#define MVX_ERR_TIME_LIMIT_EXCEEDED                            0x80002006u
#define MVX_ERR_DISTANCE_LIMIT_EXCEEDED                        0x80002007u
#define MVX_ERR_INVALID_OVERRIDDEN_POS                         0x80002008u
#define MVX_ERR_OPERATION_ERROR_HAPPENED                       0x80002009u
#define MVX_ERR_SIMULTANEOUS_STOP_HAPPENED                     0x8000200Au
#define MVX_ERR_DATA_OVERFLOW_IN_PAPB                          0x8000200Bu
#define MVX_ERR_DATA_OVERFLOW_IN_INTERP                        0x8000200Cu
/* A stop, a simultaneous stop (0x8000200A), an emergency stop (0x80002005) and a slowdown
   (0x8000200E) are separate results. Code that must react to every kind of stop cannot rely on
   this value alone. */
#define MVX_ERR_STOP_HAPPENED                                  0x8000200Du
#define MVX_ERR_SLOW_DOWN_HAPPENED                             0x8000200Eu
/* The last of sixteen consecutive values, 0x80002000 to 0x8000200F. For the codes listed here,
   result & 0xFFFFFFF0 equals 0x80002000 exactly for this family. */
#define MVX_ERR_NO_COMPARE_DATA_LEFT                           0x8000200Fu

/* Device events (have a text; nothing returns them) */
#define MVX_ERR_DEVICE_EVENT_TIME_OUT                          0x80004001u
/* Among the listed codes, the mask 0xFFFFF000 separates these events from their neighbours: they
   give 0x80004000, the motion-stop codes 0x80002000 and the firmware codes 0x80005000. */
#define MVX_ERR_NO_EVENT_IN_DEVICE                             0x80004002u

/* Reported by the card firmware for a device */
#define MVX_ERR_DEV_SYSTEM_TIMED_OUT                           0x80005001u
/* Within the firmware codes, the third digit from the right names the reporting object: 0 device,
   1 axis, 2 group, 5 robot. Masking with 0xFFFFFF00 extracts it, as in 0x8000510B & 0xFFFFFF00 =
   0x80005100 for an axis. A new code has to stay inside its object's block for that to hold. */
#define MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED                  0x80005002u
#define MVX_ERR_DEV_PROPERTY_ID_READ_ONLY                      0x80005003u
#define MVX_ERR_DEV_INVALID_PARAM                              0x80005004u
#define MVX_ERR_DEV_DATA_OUT_OF_BUFFER                         0x80005005u
#define MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED                     0x80005006u
#define MVX_ERR_DEV_INVALID_CONFIG_FILE                        0x80005007u
#define MVX_ERR_DEV_INVALID_INTERVAL_DATA                      0x80005008u
#define MVX_ERR_DEV_INVALID_TABLE_SIZE                         0x80005009u
#define MVX_ERR_DEV_INVALID_TABLE_ID                           0x8000500Au
#define MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE            0x8000500Bu
#define MVX_ERR_DEV_INVALID_COMPARE_INTERVAL                   0x8000500Cu
#define MVX_ERR_DEV_INVALID_COMPARE_RANGE                      0x8000500Du
#define MVX_ERR_DEV_PROPERTY_ID_WRITE_ONLY                     0x8000500Eu
#define MVX_ERR_DEV_NC_ERROR                                   0x8000500Fu
#define MVX_ERR_DEV_CAM_TABLE_IN_USE                           0x80005010u
#define MVX_ERR_DEV_FAILED_ERASE_BLOCK                         0x80005011u
#define MVX_ERR_DEV_FAILED_FLASH_PROGRAM                       0x80005012u
/* 0x80005013 is skipped between the flash-program code and this one. */
#define MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT                    0x80005014u
#define MVX_ERR_DEV_INVALID_PRIVATE_ID                         0x80005015u
#define MVX_ERR_DEV_DATA_NOT_READY                             0x80005016u
#define MVX_ERR_DEV_LAST_OPERATION_NOT_OVER                    0x80005017u
#define MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT                      0x80005018u
#define MVX_ERR_DEV_FIRMWARE_DOWNLOADING                       0x80005019u
/* The numbering goes from 0x80005019 straight to 0x80005020, leaving out 0x8000501A to 0x8000501F,
   although the earlier codes did use 0x8000500A to 0x8000500F. The step from 0x80005029 to
   0x80005030 further down leaves the same kind of gap. Take the next free value from the list and
   not by adding 1. */
#define MVX_ERR_DEV_FIRMWARE_DOWNLOAD_STEP_ERROR               0x80005020u
#define MVX_ERR_DEV_INVALID_LATCH_CHANNEL_ID                   0x80005021u
#define MVX_ERR_DEV_INVALID_COMPARE_CHANNEL_ID                 0x80005022u
#define MVX_ERR_DEV_INVALID_DEVICE_PROPERTY_VALUE              0x80005023u
#define MVX_ERR_DEV_CMP_CHANNEL_LINKED_TO_MULTIPLE_LATCH       0x80005024u
#define MVX_ERR_DEV_485_COMM_ERROR                             0x80005025u
#define MVX_ERR_DEV_INVALID_SCAN_DATA_TABLE                    0x80005026u
#define MVX_ERR_DEV_INVALID_START_POINT_BEFORE_Z_COMP          0x80005027u
#define MVX_ERR_DEV_POS_EXCEEDED_SCANNED_TABLE_RANGE           0x80005028u
#define MVX_ERR_DEV_INVALID_TABLE_NAME                         0x80005029u
#define MVX_ERR_DEV_INVALID_CYLINDER_ID                        0x80005030u
#define MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID              0x80005031u
#define MVX_ERR_DEV_PATHLINK_SYNC_TIME_TOO_SHORT               0x80005032u

/* Reported by the card firmware for an axis */
#define MVX_ERR_AX_INVALID_VEL_CONFIG                          0x80005101u
/* The axis run starts with four configuration limits and goes on with five motion parameters, the
   same order as the general axis codes from 0x8000000D. The distance is 0x50F4: 0x8000000E +
   0x50F4 is 0x80005102, the acceleration limit. */
#define MVX_ERR_AX_INVALID_ACC_CONFIG                          0x80005102u
#define MVX_ERR_AX_INVALID_DEC_CONFIG                          0x80005103u
#define MVX_ERR_AX_INVALID_JERK_CONFIG                         0x80005104u
#define MVX_ERR_AX_INVALID_LOW_VEL_PARAM                       0x80005105u
#define MVX_ERR_AX_INVALID_HIGH_VEL_PARAM                      0x80005106u
#define MVX_ERR_AX_INVALID_ACC_PARAM                           0x80005107u
#define MVX_ERR_AX_INVALID_DEC_PARAM                           0x80005108u
#define MVX_ERR_AX_INVALID_JERK_PARAM                          0x80005109u
#define MVX_ERR_AX_INVALID_PROPERTY_VALUE                      0x8000510Au
#define MVX_ERR_AX_INVALID_STATE                               0x8000510Bu
#define MVX_ERR_AX_INVALID_SERVO_ON_OFF                        0x8000510Cu
#define MVX_ERR_AX_INVALID_DISTANCE                            0x8000510Du
#define MVX_ERR_AX_INVALID_POS                                 0x8000510Eu
#define MVX_ERR_AX_INVALID_HOME_MODE                           0x8000510Fu
#define MVX_ERR_AX_INVALID_PHYSICAL_AXIS                       0x80005110u
/* Limits, alarm and emergency exist twice, here and in the motion-stop family.
   MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED is 0x80005111 and MVX_ERR_POSITIVE_HARD_LIMIT_EXCEEDED
   is 0x80002000, so a handler for limit stops needs both sets. */
#define MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED                0x80005111u
#define MVX_ERR_AX_NEGATIVE_HARD_LIMIT_EXCEEDED                0x80005112u
#define MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED                0x80005113u
#define MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED                0x80005114u
#define MVX_ERR_AX_ALARM_HAPPENED                              0x80005115u
#define MVX_ERR_AX_EMERGENCY_HAPPENED                          0x80005116u
#define MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION          0x80005117u
#define MVX_ERR_AX_INVALID_COMMAND                             0x80005118u
#define MVX_ERR_AX_INVALID_HOME_DIR_MODE                       0x80005119u
#define MVX_ERR_AX_MUST_BE_MODULO                              0x8000511Au
#define MVX_ERR_AX_SAME_AS_MASTER_AXIS                         0x8000511Bu
#define MVX_ERR_AX_MASTER_POS_CANNOT_RESET                     0x8000511Cu
#define MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER        0x8000511Du
/* Acceleration comes before velocity in this pair, unlike the configuration and parameter runs
   above. Both names concern a value beyond the configured maximum; an invalid maximum has its own
   codes at 0x80005101 and 0x80005102. */
#define MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG                 0x8000511Eu
#define MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG                 0x8000511Fu
#define MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL                 0x80005120u
#define MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL                   0x80005121u
#define MVX_ERR_AX_INVALID_EGEAR_MODE                          0x80005122u
#define MVX_ERR_AX_INVALID_EGEAR_RATIO                         0x80005123u
#define MVX_ERR_AX_INVALID_PWM_DATA_COUNT                      0x80005124u
#define MVX_ERR_AX_INVALID_PWM_FREQUENCY_SETTING               0x80005125u
#define MVX_ERR_AX_INVALID_PWM_DUTY                            0x80005126u
#define MVX_ERR_AX_GANTRY_FEEDBACK_DIFFERENCE_TOO_LARGE        0x80005127u
/* 0x80005128 to 0x80005130 are skipped. The device family has a code with the same wording,
   MVX_ERR_DEV_INVALID_COMPARE_CHANNEL_ID (0x80005022). */
#define MVX_ERR_AX_INVALID_COMPARE_CHANNEL_ID                  0x80005131u
#define MVX_ERR_AX_LATCH_HAPPENED                              0x80005132u
#define MVX_ERR_AX_INVALID_KILL_DEC                            0x80005133u
/* These five jog codes are consecutive, but the five homing codes that follow are not. Jog
   acceleration is the jog low velocity plus 2, 0x80005136, while the same step from the homing low
   velocity, 0x80005139, would give 0x8000513B, which is no code. */
#define MVX_ERR_AX_INVALID_JOG_LOW_VEL                         0x80005134u
#define MVX_ERR_AX_INVALID_JOG_HIGH_VEL                        0x80005135u
#define MVX_ERR_AX_INVALID_ACC                                 0x80005136u
#define MVX_ERR_AX_INVALID_DEC                                 0x80005137u
#define MVX_ERR_AX_INVALID_JERK                                0x80005138u
#define MVX_ERR_AX_INVALID_HOME_LOW_VEL                        0x80005139u
/* The homing run breaks here: low velocity is 0x80005139 and high velocity 0x80005140, with
   0x8000513A to 0x8000513F left out. A range test from 0x80005139 to 0x80005143 still covers the
   run but also admits those six values. */
#define MVX_ERR_AX_INVALID_HOME_HIGH_VEL                       0x80005140u
#define MVX_ERR_AX_INVALID_HOME_ACC                            0x80005141u
#define MVX_ERR_AX_INVALID_HOME_DEC                            0x80005142u
#define MVX_ERR_AX_INVALID_HOME_JERK                           0x80005143u
#define MVX_ERR_AX_INVALID_POS_ERROR_COUNT_EXCEED              0x80005144u
#define MVX_ERR_AX_INVALID_MAX_COUNTER                         0x80005145u
#define MVX_ERR_AX_INVALID_OVERFLOW_MODE                       0x80005146u
#define MVX_ERR_AX_IMPOSE_TIME_LONGER_THAN_PTP_TIME            0x80005147u
#define MVX_ERR_AX_ANGLE_EXCEEDS_MAX_ROTATION_ANGLE            0x80005148u
#define MVX_ERR_AX_AREA_EXCEEDED                               0x80005149u
/* 0x8000514A to 0x8000514F are skipped before this value, the highest of the axis family. */
#define MVX_ERR_AX_DI_STOPPING_WORKING                         0x80005150u

/* Reported by the card firmware for a group */
#define MVX_ERR_GP_INVALID_AXIS_COUNT                          0x80005201u
/* The group run mirrors the general codes from 0x80000030, 0x51D1 lower, up to the path handle at
   0x80005215. A code inserted or renumbered in either run would break that correspondence. */
#define MVX_ERR_GP_AXIS_NOT_FOUND                              0x80005202u
#define MVX_ERR_GP_AXIS_IN_OTHER_GROUP                         0x80005203u
#define MVX_ERR_GP_AXIS_CANNOT_BE_ADDED                        0x80005204u
#define MVX_ERR_GP_NOT_FOUND_IN_DEVICE                         0x80005205u
#define MVX_ERR_GP_INVALID_VEL_CONFIG                          0x80005206u
#define MVX_ERR_GP_INVALID_ACC_CONFIG                          0x80005207u
#define MVX_ERR_GP_INVALID_DEC_CONFIG                          0x80005208u
#define MVX_ERR_GP_INVALID_JERK_CONFIG                         0x80005209u
#define MVX_ERR_GP_INVALID_START_VEL_PARAM                     0x8000520Au
#define MVX_ERR_GP_INVALID_DRIVING_VEL_PARAM                   0x8000520Bu
#define MVX_ERR_GP_INVALID_ACC_PARAM                           0x8000520Cu
#define MVX_ERR_GP_INVALID_DEC_PARAM                           0x8000520Du
#define MVX_ERR_GP_INVALID_JERK_PARAM                          0x8000520Eu
#define MVX_ERR_GP_JERK_NOT_SUPPORTED                          0x8000520Fu
#define MVX_ERR_GP_THREE_AXES_NOT_SUPPORTED                    0x80005210u
#define MVX_ERR_GP_DEVICE_INTERP_NOT_FINISHED                  0x80005211u
#define MVX_ERR_GP_INVALID_STATE                               0x80005212u
#define MVX_ERR_GP_FAILED_OPEN_FILE                            0x80005213u
#define MVX_ERR_GP_INVALID_PATH_COUNT                          0x80005214u
#define MVX_ERR_GP_INVALID_PATH_HANDLE                         0x80005215u
#define MVX_ERR_GP_INVALID_PATH                                0x80005216u
#define MVX_ERR_GP_SLAVE_POS_OVER_MASTER_POS                   0x80005217u
/* 0x80005218 is skipped. From here on the partners in the general family no longer sit at the
   earlier distance: MVX_ERR_GP_INVALID_PATH_FUNCTION_ID is 0x8000521A and its partner is
   0x80000079. */
#define MVX_ERR_GP_PATH_BUFFER_OVERFLOW                        0x80005219u
#define MVX_ERR_GP_INVALID_PATH_FUNCTION_ID                    0x8000521Au
#define MVX_ERR_GP_FAILED_ALLOCATE_SYSTEM_BUFFER               0x8000521Bu
#define MVX_ERR_GP_INVALID_CENTER_POS                          0x8000521Cu
#define MVX_ERR_GP_INVALID_END_POS                             0x8000521Du
#define MVX_ERR_GP_INVALID_COMMAND                             0x8000521Eu
/* The firmware reports this as an error with bit 31 set, whereas the similarly named
   MVX_WARN_AXIS_ALREADY_IN_GROUP (0x10000001) passes a test for errors. */
#define MVX_ERR_GP_AXIS_ALREADY_IN_GROUP                       0x8000521Fu
#define MVX_ERR_GP_INVALID_PATH_RANGE                          0x80005220u
#define MVX_ERR_GP_INVALID_NORM_VECTOR                         0x80005221u

/* Reported by the card firmware for a robot */
#define MVX_ERR_RB_GROUP_ID_INVALID                            0x80005501u
/* The robot block starts at 0x80005501, so 0x80005300 to 0x800054FF hold no listed codes. Its
   names end in INVALID where the other firmware families begin with it, which matters when
   searching for a name. */
#define MVX_ERR_RB_ARM_LENGTH_INVALID                          0x80005502u
#define MVX_ERR_RB_AXES_COUNT_INVALID                          0x80005503u
#define MVX_ERR_RB_HAND_DIR_INVALID                            0x80005504u
#define MVX_ERR_RB_AREA_EXCEEDED                               0x80005505u
#define MVX_ERR_RB_ANGLE_EXCEEDED                              0x80005506u
#define MVX_ERR_RB_SOFTWARE_LIMIT_NOT_ENABLED                  0x80005507u
#define MVX_ERR_RB_VECTOR_DISTANCE_EXCEEDS_Z_TARGET            0x80005508u
#define MVX_ERR_RB_POINT_INVALID                               0x80005509u
#define MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID              0x8000550Au
#define MVX_ERR_RB_COORDINATE_SYSTEM_INVALID                   0x8000550Bu
#define MVX_ERR_RB_AXIS_COORDINATE_SYSTEM_INVALID              0x8000550Cu
#define MVX_ERR_RB_SPEED_TOO_HIGH                              0x8000550Du
#define MVX_ERR_RB_STATE_INVALID                               0x8000550Eu
/* Here emergency stop comes before alarm, and both come before the software limits, which is the
   reverse of the axis codes at 0x80005113 to 0x80005116. Do not map one family to the other by
   offset. */
#define MVX_ERR_RB_EMERGENCY_STOP_SIGNAL_HAPPENED              0x8000550Fu
#define MVX_ERR_RB_AXIS_ALARM_SIGNAL_HAPPENED                  0x80005510u
#define MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED            0x80005511u
#define MVX_ERR_RB_SOFTWARE_NEGATIVE_LIMIT_EXCEEDED            0x80005512u

/* G-code interpreter: block and word errors (0x810001xx), system and run errors (0x810002xx) */
#define MVX_ERR_GM_CODE_ERROR                                  0x81000100u
#define MVX_ERR_GM_INVALID_CHARACTER                           0x81000101u
#define MVX_ERR_GM_INVALID_CODE                                0x81000102u
#define MVX_ERR_GM_INVALID_G_CODE                              0x81000103u
#define MVX_ERR_GM_INVALID_M_CODE                              0x81000104u
#define MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP           0x81000105u
#define MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER                   0x81000106u
/* The missing-word codes run F, S, O, N, L, P, Q, R, E, H, D, T, axis words, I/J/K. The value
   codes from 0x81000115 keep that order, 0x0E higher up to E: a missing S word is 0x81000108 and
   an invalid S value 0x81000116. */
#define MVX_ERR_GM_MISSING_F_WORD                              0x81000107u
#define MVX_ERR_GM_MISSING_S_WORD                              0x81000108u
#define MVX_ERR_GM_MISSING_O_WORD                              0x81000109u
#define MVX_ERR_GM_MISSING_N_WORD                              0x8100010Au
#define MVX_ERR_GM_MISSING_L_WORD                              0x8100010Bu
#define MVX_ERR_GM_MISSING_P_WORD                              0x8100010Cu
#define MVX_ERR_GM_MISSING_Q_WORD                              0x8100010Du
#define MVX_ERR_GM_MISSING_R_WORD                              0x8100010Eu
#define MVX_ERR_GM_MISSING_E_WORD                              0x8100010Fu
#define MVX_ERR_GM_MISSING_H_WORD                              0x81000110u
#define MVX_ERR_GM_MISSING_D_WORD                              0x81000111u
#define MVX_ERR_GM_MISSING_T_WORD                              0x81000112u
#define MVX_ERR_GM_MISSING_AXIS_WORD                           0x81000113u
#define MVX_ERR_GM_MISSING_I_J_K_WORD                          0x81000114u
/* For F this family names a missing value, while the codes after it name invalid values. An
   unusable feed rate has its own code among the run errors, MVX_ERR_GM_INVALID_FEED_RATE
   (0x8100020A). */
#define MVX_ERR_GM_MISSING_F_VALUE                             0x81000115u
#define MVX_ERR_GM_INVALID_S_VALUE                             0x81000116u
#define MVX_ERR_GM_INVALID_O_VALUE                             0x81000117u
#define MVX_ERR_GM_INVALID_N_VALUE                             0x81000118u
#define MVX_ERR_GM_INVALID_L_VALUE                             0x81000119u
#define MVX_ERR_GM_INVALID_P_VALUE                             0x8100011Au
#define MVX_ERR_GM_INVALID_Q_VALUE                             0x8100011Bu
#define MVX_ERR_GM_INVALID_R_VALUE                             0x8100011Cu
#define MVX_ERR_GM_INVALID_E_VALUE                             0x8100011Du
/* 0x8100011E is skipped, so from H onwards the distance between the missing word and its value
   grows from 0x0E to 0x0F: H goes from 0x81000110 to 0x8100011F, and I/J/K from 0x81000114 to
   0x81000123. */
#define MVX_ERR_GM_INVALID_H_VALUE                             0x8100011Fu
#define MVX_ERR_GM_INVALID_D_VALUE                             0x81000120u
#define MVX_ERR_GM_INVALID_T_VALUE                             0x81000121u
#define MVX_ERR_GM_INVALID_AXIS_VALUE                          0x81000122u
#define MVX_ERR_GM_INVALID_I_J_K_VALUE                         0x81000123u
/* This code and the next repeat the wording of 0x81000121 and 0x81000122 under different numbers.
   Both forms need a label wherever invalid T or axis values are handled. */
#define MVX_ERR_GM_INVALID_T_VALUE_2                           0x81000124u
#define MVX_ERR_GM_INVALID_AXIS_VALUE_2                        0x81000125u
#define MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM                   0x81000126u
/* The second digit group starts afresh at 0x200. For the listed codes, result & 0xFFFFFF00 gives
   0x81000100 for a block or word error and 0x81000200 for a system or run error, so the two kinds
   can be told apart without naming each code. */
#define MVX_ERR_GM_SYSTEM_ERROR                                0x81000200u
#define MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE                    0x81000201u
#define MVX_ERR_GM_INVALID_THREAD_HANDLE                       0x81000202u
#define MVX_ERR_GM_SYSTEM_NOT_READY                            0x81000203u
#define MVX_ERR_GM_MEMORY_NOT_ENOUGH                           0x81000204u
#define MVX_ERR_GM_INVALID_PATTERN_ID                          0x81000205u
#define MVX_ERR_GM_INVALID_BREAKPOINT_LINE                     0x81000206u
#define MVX_ERR_GM_INVALID_MACRO_NUMBER                        0x81000207u
#define MVX_ERR_GM_CODE_OVERLOADED                             0x81000208u
#define MVX_ERR_GM_MACRO_OVERLOADED                            0x81000209u
#define MVX_ERR_GM_INVALID_FEED_RATE                           0x8100020Au
/* Separate from the general MVX_ERR_INVALID_AXIS_MODULE_RANGE (0x800000E4), which lies outside the
   interpreter family. */
#define MVX_ERR_GM_INVALID_MODULE_RANGE                        0x8100020Bu
#define MVX_ERR_GM_RADIUS_COMP_ALREADY_ON                      0x8100020Cu
#define MVX_ERR_GM_OVER_CUT                                    0x8100020Du
#define MVX_ERR_GM_REF_PLANE_WRONG                             0x8100020Eu
#define MVX_ERR_GM_DLL_NOT_FOUND                               0x8100020Fu
#define MVX_ERR_GM_AXIS_ERROR_STOPPED                          0x81000210u
#define MVX_ERR_GM_DWELL_OVERRUN                               0x81000211u
#define MVX_ERR_GM_INVALID_COORDINATE                          0x81000212u
#define MVX_ERR_GM_AXIS_NUMBER_OVERRUN                         0x81000213u
#define MVX_ERR_GM_INVALID_G29                                 0x81000214u
#define MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES                    0x81000215u
#define MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND                       0x81000216u
/* Wrong axis counts are split by the kind of motion: arc, path and continuous arc take 0x81000217
   to 0x81000219. */
#define MVX_ERR_GM_AXIS_COUNT_IN_ARC_WRONG                     0x81000217u
#define MVX_ERR_GM_AXIS_COUNT_IN_PATH_WRONG                    0x81000218u
#define MVX_ERR_GM_AXIS_COUNT_IN_CONTINUOUS_ARC_WRONG          0x81000219u
#define MVX_ERR_GM_G27_G28_G29_IN_CONTINUOUS_MOTION            0x8100021Au
#define MVX_ERR_GM_CHECK_HOME_FAILED                           0x8100021Bu
#define MVX_ERR_GM_STACK_OVERFLOWED                            0x8100021Cu
#define MVX_ERR_GM_STACK_UNDERFLOWED                           0x8100021Du
#define MVX_ERR_GM_INVALID_AXIS_HOME_MODE                      0x8100021Eu
#define MVX_ERR_GM_FILE_PATH_OVERRUN                           0x8100021Fu
#define MVX_ERR_GM_LINE_TEXT_OVERRUN                           0x81000220u
#define MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED            0x81000221u
#define MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT                 0x81000222u
/* Output and input checks run in parallel as device, channel, level. The input code is the output
   code plus 3: channel 0x81000224 becomes 0x81000227. MVX_ERR_GM_INVALID_DI_VALUE (0x81000232)
   stands outside this run. */
#define MVX_ERR_GM_INVALID_DO_DEVICE                           0x81000223u
#define MVX_ERR_GM_INVALID_DO_CHANNEL                          0x81000224u
#define MVX_ERR_GM_INVALID_DO_LEVEL                            0x81000225u
#define MVX_ERR_GM_INVALID_DI_DEVICE                           0x81000226u
#define MVX_ERR_GM_INVALID_DI_CHANNEL                          0x81000227u
#define MVX_ERR_GM_INVALID_DI_LEVEL                            0x81000228u
#define MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR                 0x81000229u
#define MVX_ERR_GM_ZERO_VECTOR                                 0x8100022Au
#define MVX_ERR_GM_LINE_PARALLEL                               0x8100022Bu
#define MVX_ERR_GM_INVALID_BUFFER_LENGTH                       0x8100022Cu
#define MVX_ERR_GM_INVALID_OPTION_PAUSE_PARAM                  0x8100022Du
#define MVX_ERR_GM_INVALID_OPTION_SKIP_PARAM                   0x8100022Eu
#define MVX_ERR_GM_WAIT_DI_TIME_OUT                            0x8100022Fu
#define MVX_ERR_GM_CANNOT_INVOKE_MACRO_IN_MACRO                0x81000230u
#define MVX_ERR_GM_THREAD_TIME_OUT                             0x81000231u
#define MVX_ERR_GM_INVALID_DI_VALUE                            0x81000232u
#define MVX_ERR_GM_MODEL_WILL_OVERCUT                          0x81000233u
/* Radius compensation and overcut codes are not grouped: 0x8100020C and 0x8100020D stand near the
   start of this block, 0x81000233 and this code near its end. */
#define MVX_ERR_GM_RADIUS_COMP_WITH_G2_G3                      0x81000234u
/* The P-point codes are interrupted by two file codes, 0x81000236 and 0x81000237, and continue at
   0x81000238. A range over the P-point errors would also take in the file errors. */
#define MVX_ERR_GM_INVALID_P_POINT_ID                          0x81000235u
#define MVX_ERR_GM_INVALID_FILE_PATH                           0x81000236u
#define MVX_ERR_GM_INVALID_FILE_FORMAT                         0x81000237u
#define MVX_ERR_GM_P_POINT_NOT_SET                             0x81000238u
#define MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT               0x81000239u
#define MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS               0x8100023Au
#define MVX_ERR_GM_START_POS_EQUALS_END_POS                    0x8100023Bu

/* EtherCAT master, network and slave modules */
#define MVX_ERR_ECAT_FAILED_GET_NIC                            0x83000000u
/* The low digits begin at 0 in this family, so 0x83000000 is itself a code,
   MVX_ERR_ECAT_FAILED_GET_NIC, and not a bare prefix. Comparing a result with 0x83000000 finds
   that one failure; a family test needs a mask. */
#define MVX_ERR_ECAT_FAILED_GET_NIC_INFO                       0x83000001u
#define MVX_ERR_ECAT_FAILED_OPEN_MASTER_DEVICE                 0x83000002u
#define MVX_ERR_ECAT_FAILED_GET_SLAVE_DEVICE                   0x83000003u
#define MVX_ERR_ECAT_FAILED_START_OPERATION_MODE               0x83000004u
#define MVX_ERR_ECAT_FAILED_CLOSE_DEVICE                       0x83000005u
#define MVX_ERR_ECAT_FAILED_ALLOCATE_MEMORY                    0x83000006u
#define MVX_ERR_ECAT_INVALID_NIC_NUMBER                        0x83000007u
#define MVX_ERR_ECAT_FAILED_OPEN_DEVICE                        0x83000008u
#define MVX_ERR_ECAT_FAILED_READ_FILE                          0x83000009u
/* A second number for the wording of 0x83000001. The two integration-time codes, 0x83000018 and
   0x83000019, form another such pair, and a switch needs both labels of a pair to treat them
   alike. */
#define MVX_ERR_ECAT_FAILED_GET_NIC_INFO_2                     0x8300000Au
#define MVX_ERR_ECAT_FAILED_GET_SDO_VALUE                      0x8300000Bu
#define MVX_ERR_ECAT_INVALID_INPUT_PARAM                       0x8300000Cu
#define MVX_ERR_ECAT_FAILED_GET_PDO_OFFSET                     0x8300000Du
#define MVX_ERR_ECAT_FAILED_INITIAL_MAPPING_INFO               0x8300000Eu
#define MVX_ERR_ECAT_FAILED_INITIAL_NETWORK_RESOURCE           0x8300000Fu
#define MVX_ERR_ECAT_FAILED_SET_SDO_VALUE                      0x83000010u
#define MVX_ERR_ECAT_INVALID_PORT_TYPE                         0x83000011u
#define MVX_ERR_ECAT_FAILED_SET_CYCLE_TIME                     0x83000012u
#define MVX_ERR_ECAT_INVALID_AO_RANGE                          0x83000013u
#define MVX_ERR_ECAT_INVALID_AI_RANGE                          0x83000014u
#define MVX_ERR_ECAT_FAILED_GET_SLAVE_INFO                     0x83000015u
#define MVX_ERR_ECAT_FAILED_GET_NETWORK_STATE                  0x83000016u
#define MVX_ERR_ECAT_FAILED_REGISTER_EVENT                     0x83000017u
#define MVX_ERR_ECAT_INVALID_INTEGRATION_TIME                  0x83000018u
#define MVX_ERR_ECAT_INVALID_INTEGRATION_TIME_2                0x83000019u
#define MVX_ERR_ECAT_INVALID_DI_FILTER_VALUE                   0x8300001Au
#define MVX_ERR_ECAT_FAILED_SET_SLAVE_STATE                    0x8300001Bu
#define MVX_ERR_ECAT_FAILED_START_ZERO_CALIBRATION             0x8300001Cu
#define MVX_ERR_ECAT_INVALID_MASTER_DEVICE_HANDLE              0x8300001Du
#define MVX_ERR_ECAT_INVALID_ENI_FILE                          0x8300001Eu
#define MVX_ERR_ECAT_INVALID_CALIBRATION_TYPE                  0x8300001Fu
#define MVX_ERR_ECAT_FAILED_SET_CALIBRATION_VALUE              0x83000020u
#define MVX_ERR_ECAT_FAILED_APPLY_AO_CALIBRATION               0x83000021u
#define MVX_ERR_ECAT_INVALID_IO_MAPPING                        0x83000022u
/* Port, channel, input and output index errors take four consecutive values, 0x83000023 to
   0x83000026. Each names an index beyond its range, so they can be handled together. */
#define MVX_ERR_ECAT_PORT_INDEX_EXCEEDED                       0x83000023u
#define MVX_ERR_ECAT_CHANNEL_INDEX_EXCEEDED                    0x83000024u
#define MVX_ERR_ECAT_INPUT_INDEX_EXCEEDED                      0x83000025u
#define MVX_ERR_ECAT_OUT_INDEX_EXCEEDED                        0x83000026u
#define MVX_ERR_ECAT_FAILED_SET_ENABLE_VALUE                   0x83000027u
#define MVX_ERR_ECAT_FAILED_SET_AI_RANGE                       0x83000028u
#define MVX_ERR_ECAT_FAILED_SET_INTEGRATION_TIME               0x83000029u
#define MVX_ERR_ECAT_PROPERTY_NOT_SUPPORTED                    0x8300002Au
#define MVX_ERR_ECAT_SLAVE_ID_CONFLICTED                       0x8300002Bu
#define MVX_ERR_ECAT_FAILED_START_SPAN_CALIBRATION             0x8300002Cu
#define MVX_ERR_ECAT_INVALID_AI_VALUE                          0x8300002Du
#define MVX_ERR_ECAT_INVALID_AO_VALUE                          0x8300002Eu
#define MVX_ERR_ECAT_FAILED_GET_MODULE_INFO                    0x8300002Fu
/* Bit 16 sets this code apart from the 0x830000xx run. It is still outside the drive family below,
   because bit 20 is clear: 0x83010001 & 0x83100000 is 0x83000000, not 0x83100000. */
#define MVX_ERR_ECAT_MASTER_ERROR                              0x83010001u

/* EtherCAT drive errors are passed on as the drive reports them: every value
 * other than 0xFFFFFFFF that has all of these bits set belongs to the family,
 * which shares one text. No code above has all of them set. */
#define MVX_ERR_ECAT_DRIVE_ERROR                               0x83100000u

#ifdef __cplusplus
/* Runs at compile time and only in C++, as C11 has static_assert only through assert.h. One
   literal stands for the rest, since all share the same form. The first half requires the literal
   to be as wide as MvxErrorCode; in the second, -1 converts to the largest value if the type is
   unsigned and stays negative if it is signed, which stops the build. With a signed type, errors
   would compare below 0 and the literals would no longer match it. */
static_assert(sizeof(MVX_ERR_INVALID_HANDLE) == sizeof(MvxErrorCode) &&
                  static_cast<MvxErrorCode>(-1) > 0,
              "result codes are unsigned 32-bit values");
#endif

#endif /* MVX_ERROR_CODES_H */
