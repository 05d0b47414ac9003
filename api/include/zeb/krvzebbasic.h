#ifndef ZEB_KRVZEBBASIC_H
#define ZEB_KRVZEBBASIC_H

/*
 * The motion-BASIC runtime library KrvZebBasic (libKrvZebBasic.so): its
 * runtime functions, their result codes and the device information entry.
 * Usable from C and C++; the class CKrvZebBasic and the string arguments
 * are C++ only (a C caller passes a pointer it got from C++ code).
 *
 * Two process roles. The task host creates the shared segment and the task
 * queue (below), calls ZEB_Initialize once per runtime cycle, then
 * ZEB_Mem_Refresh, ZEB_Mem_SetDevCfg and ZEB_Basic_Terminal as often as it
 * likes, and ZEB_Reset last. A task program calls ZEB_Basic_InitProcess
 * once, then statements, then ZEB_Basic_ExitProcess once. ZEB_GetBasicInfo,
 * ZEB_GetDevsInfo and ZEB_GetBasicErrorMessage need no initialised runtime.
 *
 * What the host provides before any other process calls the library:
 *
 *   ZEB_GLOBAL_MEM_NAME, a Boost.Interprocess managed_shared_memory segment,
 *   read-write, whose managed area holds at least ZEB_GLOBAL_MEM_MIN_SIZE
 *   bytes from the segment manager's address P, zero-filled from
 *   P + ZEB_GLOBAL_MEM_CARD_AREA on. The runtime uses the segment as one
 *   fixed layout of records at offsets from P.
 *
 *   Warning: with Boost 1.74 the segment manager itself is 200 bytes long
 *   and starts 16 bytes into the mapping, so the runtime's records from
 *   P + 0xA0 overwrite the end of it and the allocator's first free block.
 *   Opening the segment (open_only) and unmapping it stay safe, but once the
 *   area is zeroed nobody may allocate in the segment, find or construct a
 *   named object in it, or destroy one: neither the host nor the library
 *   ever does.
 *
 *   ZEB_GLOBAL_COMMAND_NAME, a Boost.Interprocess message_queue of messages
 *   of up to ZEB_GLOBAL_COMMAND_MSG_SIZE bytes; each message is the bytes of
 *   one text without a terminating NUL. The library only opens it and sends.
 *
 *   Both names are used as given under the machine's platform root; under
 *   another root (MVX_ROOT, as tests use) they end in "." and the root's
 *   tag, so that runtimes of two roots never meet.
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#endif

#define ZEB_EXPORT __attribute__((visibility("default")))

#define ZEB_GLOBAL_MEM_NAME "ZEB_GLOBAL_MEM"
#define ZEB_GLOBAL_COMMAND_NAME "ZEB_GLOBAL_COMMAND_BASIC"
#define ZEB_GLOBAL_MEM_CARD_AREA 0xA0u
#define ZEB_GLOBAL_MEM_MIN_SIZE 0x422F30u
#define ZEB_GLOBAL_COMMAND_MSG_SIZE 1024u

/*
 * The head of the card area, at P + ZEB_GLOBAL_MEM_CARD_AREA: i32 words of
 * the initialised flag (+0), the motion card count (+8) and the DAQ card
 * count (+12); then one MotionCardInfo record of ZEB_MOTION_CARD_INFO_SIZE
 * bytes per configured motion card, whose first fields are the model name
 * (char[20], +0), the device number (u32, +20), the board id (u32, +24) and
 * the axis count (u32, +28).
 */
#define ZEB_MOTION_CARDS_OFFSET 0xB0u
#define ZEB_MOTION_CARD_INFO_SIZE 8280u

/*
 * What each refresh (ZEB_Mem_Refresh) leaves for the host to read: the
 * count of configured axes, an i32 at P + ZEB_AXIS_TOTAL_OFFSET, and from
 * P + ZEB_AXIS_STATUS_OFFSET one record of ZEB_AXIS_STATUS_SIZE bytes for
 * each of the first ZEB_AXIS_STATUS_COUNT axes, whose fields include the
 * command position (f32, +0) and the axis state (u16, +8).
 */
#define ZEB_AXIS_TOTAL_OFFSET 0x40DF24u
#define ZEB_AXIS_STATUS_OFFSET 0x3ED220u
#define ZEB_AXIS_STATUS_SIZE 2000u
#define ZEB_AXIS_STATUS_COUNT 32u

/*
 * The runtime's own result codes. Codes of the motion API (MvxErrorCode,
 * mvx/error_codes.h) pass through the runtime unchanged and share its error
 * words with these. Their texts come from ZEB_GetBasicErrorMessage, which C
 * cannot call (it takes a std::string): a C program has these names only,
 * and Mvx_GetErrorMessage answers no text for them.
 */
typedef uint32_t ZebErrorCode;

#define ZEB_ERR_SHM_GET_FAILED          0xB0000000u
#define ZEB_ERR_TASK_NAME               0xB0000001u
#define ZEB_ERR_NOT_INITIALIZED         0xB0000002u
#define ZEB_ERR_ALREADY_INITIALIZED     0xB0000003u
#define ZEB_ERR_XML_LOAD                0xB0000004u
#define ZEB_ERR_XML_PARSE               0xB0000005u
#define ZEB_ERR_DEVICE_LIST             0xB0000006u
#define ZEB_ERR_DEVICE_CONFIG           0xB0000007u
#define ZEB_ERR_SHM_INIT                0xB0000008u
#define ZEB_ERR_SHM_REFRESH             0xB0000009u
#define ZEB_ERR_SET_DEV_CFG             0xB000000Au
#define ZEB_ERR_TERMINAL_COMMAND        0xB000000Bu
#define ZEB_ERR_LIST_TOO_SMALL          0xB000000Cu
#define ZEB_ERR_SERIAL_PORT             0xB000000Du
#define ZEB_ERR_ETHERNET                0xB000000Eu
#define ZEB_ERR_LOG_FILE                0xB000000Fu
#define ZEB_ERR_TASK_START              0xB0000010u
#define ZEB_ERR_TASK_STOP               0xB0000011u
#define ZEB_ERR_EVENT_CREATE            0xB0000012u
#define ZEB_ERR_EVENT_THREAD_CREATE     0xB0000013u
#define ZEB_ERR_CARD_INFO_ALLOC         0xB0000014u
#define ZEB_ERR_EVENT_CHECK             0xB0000015u
#define ZEB_ERR_EVENT_THREAD_CLOSE      0xB0000016u
#define ZEB_ERR_EVENT_INIT              0xB0000017u
#define ZEB_ERR_CYL_EVENT_THREAD_CLOSE  0xB0000018u
#define ZEB_ERR_FILE_EXCEPTION          0xB0000019u
#define ZEB_ERR_FILE_OPERATION          0xB0000020u
#define ZEB_ERR_NO_CARD                 0xB0001000u
#define ZEB_ERR_CFG_NO_BOARD_ID         0xB0001001u
#define ZEB_ERR_CFG_NO_AXES_COUNT       0xB0001002u
#define ZEB_ERR_CFG_NO_AXIS_ID          0xB0001003u
#define ZEB_ERR_CFG_NO_GROUP            0xB0001004u
#define ZEB_ERR_CFG_AXIS_NODE_COUNT     0xB0001005u
#define ZEB_ERR_CFG_MOTION_COUNT        0xB0001006u
#define ZEB_ERR_CFG_INPUT_BOARD_ID      0xB0001007u
#define ZEB_ERR_CFG_INPUT_MOTION_COUNT  0xB0001008u
#define ZEB_ERR_CFG_INPUT_DAQ_COUNT     0xB0001009u
#define ZEB_ERR_CFG_OUTPUT_BOARD_ID     0xB000100Au
#define ZEB_ERR_CFG_OUTPUT_MOTION_COUNT 0xB000100Bu
#define ZEB_ERR_CFG_OUTPUT_DAQ_COUNT    0xB000100Cu
#define ZEB_ERR_CFG_DEVICE_COUNT        0xB000100Du
#define ZEB_ERR_AXIS_INDEX              0xB0002000u
#define ZEB_ERR_DO_INDEX                0xB0002001u
#define ZEB_ERR_DI_INDEX                0xB0002002u
#define ZEB_ERR_NO_BASE_AXIS            0xB0002003u
#define ZEB_ERR_BASE_AXES_DEVICE        0xB0002004u
#define ZEB_ERR_WAIT_MODE               0xB0002005u
#define ZEB_ERR_MASTER_AXIS_INDEX       0xB0002006u
#define ZEB_ERR_GANTRY_DEVICE           0xB0002007u
#define ZEB_ERR_GEAR_DEVICE             0xB0002008u
#define ZEB_ERR_PATH_AXIS_COUNT         0xB0002009u
#define ZEB_ERR_PATH_HELIX3P            0xB000200Au
#define ZEB_ERR_BASE_AXIS_COUNT         0xB000200Bu
#define ZEB_ERR_CAM_INDEX               0xB000200Cu
#define ZEB_ERR_CYL_ID                  0xB000200Eu
#define ZEB_ERR_CYL_EVENT_CREATE        0xB000200Fu
#define ZEB_ERR_CYL_ID_READ             0xB0002011u
#define ZEB_ERR_CYL_ID_REPEAT           0xB0002012u
#define ZEB_ERR_CYL_COUNT_LIMIT         0xB0002013u
#define ZEB_ERR_CYL_EVENT_THREAD        0xB0002014u
#define ZEB_ERR_CYL_BASE_ORDER          0xB0002015u
#define ZEB_ERR_CYL_DO_ID               0xB0002016u
#define ZEB_ERR_CYL_CONFIG              0xB0002017u
#define ZEB_ERR_CYL_DO_CARD             0xB0002018u
#define ZEB_ERR_CYL_DI_CFG              0xB0002019u
#define ZEB_ERR_CYL_DI_CARD             0xB000201Au
#define ZEB_ERR_CYL_AXIS_CFG            0xB000201Bu
#define ZEB_ERR_ETH_MODE                0xB0003000u
#define ZEB_ERR_ETH_ALREADY_OPEN        0xB0003001u
#define ZEB_ERR_ETH_OPEN_FAILED         0xB0003002u
#define ZEB_ERR_ETH_CLOSE_FAILED        0xB0003003u
#define ZEB_ERR_ETH_DATA_NUM            0xB0003004u
#define ZEB_ERR_ETH_NOT_OPEN            0xB0003005u
#define ZEB_ERR_ETH_READ                0xB0003006u
#define ZEB_ERR_ETH_RESET               0xB0003007u
#define ZEB_ERR_ETH_WRITE               0xB0003008u
#define ZEB_ERR_ETH_READ_VR             0xB0003009u
#define ZEB_ERR_ETH_WRITE_VR            0xB000300Au
#define ZEB_ERR_COM_ID                  0xB0003100u
#define ZEB_ERR_COM_OPEN                0xB0003101u
#define ZEB_ERR_COM_CLOSE               0xB0003102u
#define ZEB_ERR_COM_NOT_OPEN            0xB0003103u
#define ZEB_ERR_COM_CFG                 0xB0003104u
#define ZEB_ERR_COM_SET_CFG             0xB0003105u
#define ZEB_ERR_COM_WRITE               0xB0003106u
#define ZEB_ERR_COM_READ                0xB0003107u
#define ZEB_ERR_COM_RESET               0xB0003108u
#define ZEB_ERR_COM_WRITE_VR            0xB0003109u
#define ZEB_ERR_COM_READ_VR             0xB000310Au
#define ZEB_ERR_ETH_WAIT_CONNECT        0xB000310Bu
#define ZEB_ERR_ETH_CHARS_NUM           0xB000310Cu
#define ZEB_ERR_ETH_TCP_STATUS          0xB000310Du
#define ZEB_ERR_ETH_DATA_FORMAT         0xB000310Eu
#define ZEB_ERR_MODBUS_FUNCTION         0xB000310Fu
#define ZEB_ERR_MODBUS_ADDR_COUNT       0xB0003110u
#define ZEB_ERR_MODBUS_INDEX            0xB0003111u
#define ZEB_ERR_MODBUS_INDEX_EXISTS     0xB0003112u
#define ZEB_ERR_MODBUS_READ             0xB0003113u
#define ZEB_ERR_MODBUS_ADDRESS          0xB0003114u
#define ZEB_ERR_MODBUS_TIMEOUT          0xB0003115u
#define ZEB_ERR_MODBUS_FAILED           0xB0003116u
#define ZEB_ERR_INVALID_PARAM           0xB0004000u

/* Used by the VR reset from the project files; it has no text of its own. */
#define ZEB_ERR_VR_RESET                0xB0005100u

/*
 * One entry of the array that ZEB_GetDevsInfo fills: 112 bytes, a binary
 * format between library and caller. Texts are NUL-terminated and cut to
 * 19 characters.
 */
typedef struct DevInfo {
  int32_t kind;               /* 0 motion device, 1 DAQ device */
  char name[20];              /* model name */
  uint32_t board_id;          /* motion: device property 201; DAQ: board number */
  uint32_t axis_count;        /* motion: device property 1 */
  char firmware_version[20];  /* motion: device property 214 */
  char version[20];           /* motion: device property 218, else 219 */
  char service_version[20];   /* motion: device property 207 */
  char driver_version[20];    /* motion: device property 208 */
} DevInfo;

#ifdef __cplusplus
#define ZEB_STATIC_ASSERT static_assert
#else
#define ZEB_STATIC_ASSERT _Static_assert
#endif
ZEB_STATIC_ASSERT(sizeof(DevInfo) == 112, "DevInfo is 112 bytes");
ZEB_STATIC_ASSERT(offsetof(DevInfo, name) == 4, "name at 4");
ZEB_STATIC_ASSERT(offsetof(DevInfo, board_id) == 24, "board id at 24");
ZEB_STATIC_ASSERT(offsetof(DevInfo, axis_count) == 28, "axis count at 28");
ZEB_STATIC_ASSERT(offsetof(DevInfo, firmware_version) == 32, "firmware version at 32");
ZEB_STATIC_ASSERT(offsetof(DevInfo, version) == 52, "version at 52");
ZEB_STATIC_ASSERT(offsetof(DevInfo, service_version) == 72, "service version at 72");
ZEB_STATIC_ASSERT(offsetof(DevInfo, driver_version) == 92, "driver version at 92");
#undef ZEB_STATIC_ASSERT

/* The caller's string object that the library assigns to. */
#ifdef __cplusplus
typedef std::string ZebString;
extern "C" {
#else
typedef struct ZebString ZebString;
#endif

/* Host: attach, read the XML device configuration at path, open and
   configure the devices, fill the segment, start the event watch. 0, or
   the code of the step that failed; ZEB_ERR_SHM_GET_FAILED also where
   /dev/shm has no room for the segment's blocks or the platform root none
   for the runtime's shared counts (then nothing was done, and a later call
   tries again). */
ZEB_EXPORT uint32_t ZEB_Initialize(const char* path);
/* Host: end the runtime cycle; also the way back after a failed start. */
ZEB_EXPORT uint32_t ZEB_Reset(void);
/* Host: bring the images and axis values of the segment up to date. */
ZEB_EXPORT uint32_t ZEB_Mem_Refresh(void);
/* Host: push the value at byte offset key of the data area to its device. */
ZEB_EXPORT uint32_t ZEB_Mem_SetDevCfg(int32_t key);
/* Host: run one terminal line; the reply is assigned to *reply. */
ZEB_EXPORT uint32_t ZEB_Basic_Terminal(const char* line, ZebString* reply);
/* Task: attach the process; the outcome is in the system error word
   (ZBAS_GetSystemError) and the process's last message: 0 when attached;
   ZEB_ERR_SHM_GET_FAILED when no host has made the segment (the process
   then keeps the word itself), ZEB_ERR_NOT_INITIALIZED when the host has
   not started the runtime, ZEB_ERR_DEVICE_LIST or ZEB_ERR_EVENT_CREATE when
   a device or its events could not be opened. A task that is not attached
   moves nothing: each statement that needs a device, and every VR read or
   write, sets ZEB_ERR_NOT_INITIALIZED in the system error word (getters
   answer 0), and ZBAS_WAIT answers ZEB_ERR_EVENT_CHECK. The call is made
   once per process: a second one does nothing. */
ZEB_EXPORT void ZEB_Basic_InitProcess(void);
/* Task: detach the process; later calls of the process find no segment. */
ZEB_EXPORT void ZEB_Basic_ExitProcess(void);
/* Anyone: "1.0.0" and "|" + display name per installed device into text
   (at least 5,006 bytes hold 100 devices), the device count and the sum of
   their axis counts. */
ZEB_EXPORT uint32_t ZEB_GetBasicInfo(uint32_t* device_count, char* text, int32_t* axis_total);
/* Anyone: one DevInfo per installed device into devs[0 .. capacity-1]. */
ZEB_EXPORT uint32_t ZEB_GetDevsInfo(DevInfo* devs, uint32_t capacity, uint32_t* motion_count,
                                    uint32_t* daq_count);
/* Anyone: the text of a runtime or motion API code into *text; false (text
   unchanged) for a code nobody knows. C++ only: text is a std::string.
   From C there is no text of the runtime's codes (0xB000....): compare a
   code with the ZEB_ERR_... names above (a program can keep a table of the
   names it meets, as example 06 does), and take the text of a motion API
   code (0x8.......) from Mvx_GetErrorMessage of mvx/mvx.h, which knows no
   0xB000.... code. */
ZEB_EXPORT bool ZEB_GetBasicErrorMessage(uint32_t code, ZebString* text);

/*
 * Waits of task programs on the named motion events that the host's watch
 * threads set. target is an axis number, or with bit 15 (0x8000) the
 * process's base axis list; type 1 motion done, 2 compared, 4 latched, 64
 * buffer latched, 8 cylinder done (target then a cylinder number, or with
 * bit 15 the cylinder base list). 0 once the events came, or the failure's
 * code: ZEB_ERR_EVENT_CHECK when no host's watch threads would set the
 * events (the host is gone or was never there, its runtime was reset, or
 * the process is not attached), also stored in the waited axis's error
 * word (the base axes' with bit 15; the system error word for cylinders
 * and in a process that is not attached).
 */
ZEB_EXPORT uint32_t ZBAS_WAIT(uint16_t target, uint16_t type);
/* Releases the waits of ZBAS_WAIT with the same target and type, in any
   process. */
ZEB_EXPORT void ZBAS_CancelWait(uint16_t target, uint16_t type);

/*
 * Axis statements of task programs. Statements return nothing, getters the
 * value read (0 when nothing could be read); a failure is recorded as a
 * code in the error word of the axis (axes 0 to 31) or in the system error
 * word, and as text in the process's last message.
 *
 * axis is an axis number as configured, or with bit 15 (0x8000) the
 * process's base axis list. Statements marked "per axis" take one value for
 * each axis they act on: with bit 15 the value for the k-th base axis is
 * the k-th value from the first on, each passed in its own argument (a
 * double, or an int whose low 16 bits count for 16-bit directions and
 * switches); the caller passes as many as the list has axes.
 */

/* The process's base axis list: axis numbers ended by 0x7FFF (alone: an
   empty list). An unknown or repeated number leaves the list empty. */
ZEB_EXPORT void ZBAS_BASEAX(int32_t first, ...);
/* The low 16 bits of value as an axis argument. */
ZEB_EXPORT uint16_t ZBAS_GetAXIS(int32_t value);

/* Moves, per axis (each resets the axis's four motion events first). */
ZEB_EXPORT void ZBAS_MOVEAX(uint16_t axis, double distance, ...);
ZEB_EXPORT void ZBAS_MOVEABSAX(uint16_t axis, double position, ...);
ZEB_EXPORT void ZBAS_MOVEVAX(uint16_t axis, int32_t direction, ...);
ZEB_EXPORT void ZBAS_HOMEAX(uint16_t axis, int32_t direction, ...);
ZEB_EXPORT void ZBAS_MOVEJOGAX(uint16_t axis, int32_t direction, ...);
/* Held for the simultaneous start, per axis. */
ZEB_EXPORT void ZBAS_STAAX(uint16_t axis, double distance, ...);
ZEB_EXPORT void ZBAS_STAABSAX(uint16_t axis, double position, ...);
ZEB_EXPORT void ZBAS_STAVAX(uint16_t axis, int32_t direction, ...);
/* A deceleration of 0 or more stops with it, a negative one with the
   axis's own; per axis. */
ZEB_EXPORT void ZBAS_STOPAX(uint16_t axis, double deceleration, ...);
/* Servo on (non-zero) or off, per axis; a value with bit 15 set skips the axis. */
ZEB_EXPORT void ZBAS_SERVOAX(uint16_t axis, int32_t on, ...);
ZEB_EXPORT void ZBAS_STOPEMGAX(uint16_t axis);
ZEB_EXPORT void ZBAS_STOPSTAAX(uint16_t axis);
/* On the axis, or with bit 15 the first base axis. */
ZEB_EXPORT void ZBAS_STARTSTAAX(uint16_t axis);
ZEB_EXPORT void ZBAS_ADDMOVEAX(uint16_t axis, double distance, double velocity);
ZEB_EXPORT void ZBAS_PCHANGEAX(uint16_t axis, double position);
ZEB_EXPORT void ZBAS_VCHANGEEX(uint16_t axis, double velocity, double acceleration, double deceleration);
ZEB_EXPORT void ZBAS_VCHANGERATEEX(uint16_t axis, uint32_t rate, double acceleration, double deceleration);
ZEB_EXPORT void ZBAS_EXTDRIVERAX(uint16_t axis, uint16_t mode);
/* Couplings: slave is an axis number, the master the first base axis, both
   on one card. */
ZEB_EXPORT void ZBAS_GEARAX(uint16_t slave, int32_t numerator, int32_t denominator, uint32_t flag1, uint32_t flag2);
ZEB_EXPORT void ZBAS_GANTRYAX(uint16_t slave, uint16_t value, uint16_t direction);
/* On the one axis given (bit 15 is not special). */
ZEB_EXPORT void ZBAS_PHASEAX(uint16_t axis, double acceleration, double deceleration, double speed, double distance);
/* Latch and compare. */
ZEB_EXPORT double ZBAS_LPOS(uint16_t axis, uint32_t selector);
ZEB_EXPORT void ZBAS_RESETLTC(uint16_t axis);
ZEB_EXPORT void ZBAS_LTC(uint16_t axis);
ZEB_EXPORT void ZBAS_GetLatchBufferData(uint16_t axis, double* positions, uint32_t* count);
ZEB_EXPORT void ZBAS_GetLatchBufferStatus(uint16_t axis, uint32_t* stored, int32_t* free_count);
ZEB_EXPORT void ZBAS_RESETLTCBUF(uint16_t axis);
ZEB_EXPORT double ZBAS_CPOS(uint16_t axis);
ZEB_EXPORT void ZBAS_CMP(uint16_t axis, double position);
ZEB_EXPORT void ZBAS_CMP_AUTO(uint16_t axis, double start, double end, double interval);
ZEB_EXPORT void ZBAS_CMP_TABLE(uint16_t axis, const double* positions, int32_t count);
ZEB_EXPORT uint8_t ZBAS_GETCMPFLAG(uint16_t axis);
ZEB_EXPORT uint8_t ZBAS_GETLTCFLAG(uint16_t axis);
ZEB_EXPORT void ZBAS_RESETCMP(uint16_t axis);

/* Running speed changes: with bit 15 and a current group the group's. */
ZEB_EXPORT void ZBAS_VCHANGE(uint16_t axis, double velocity);
ZEB_EXPORT void ZBAS_VCHANGERATE(uint16_t axis, uint32_t rate);
/* The axis's state (with bit 15, the first base axis's) in the motion
   API's numbering, MVX_AX_STATE_... of mvx/states.h: 0 disabled, 1 ready,
   2 stopping, 3 error stop, 4 homing, 5 point-to-point, 6 continuous,
   7 synchronised, 8 and 9 external drive; 0 when it cannot be read. */
ZEB_EXPORT uint16_t ZBAS_GetState(uint16_t axis);
ZEB_EXPORT double ZBAS_GetCurrentSpeed(uint16_t axis);

/* Global digital channels. */
ZEB_EXPORT void ZBAS_WriteDO(uint16_t channel, uint8_t value);
ZEB_EXPORT uint8_t ZBAS_ReadDO(uint16_t channel);
ZEB_EXPORT uint8_t ZBAS_ReadDI(uint16_t channel);

/* Error words: bit n set while axis n's word is non-zero; one axis's word
   (above 31: axis 31's); the system error word; all of them cleared. */
ZEB_EXPORT uint32_t ZBAS_GetErrorAxis(void);
ZEB_EXPORT uint32_t ZBAS_GetMotionError(uint16_t axis);
ZEB_EXPORT uint32_t ZBAS_GetSystemError(void);
ZEB_EXPORT void ZBAS_ClearSystemError(void);
/* Resets the axes' errors (with bit 15 and a current group, the group's). */
ZEB_EXPORT void ZBAS_RESETERR(uint16_t axis);

/* Axis parameters: a setter per axis, sent to the device and kept in the
   shared parameter cache once the device took it; a getter answers from the
   cache (the five speed getters of the profile ask the device). */
ZEB_EXPORT void ZBAS_SetStartSpeed(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetStartSpeed(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSpeed(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetSpeed(uint16_t axis);
ZEB_EXPORT void ZBAS_SetAcc(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetAcc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetDec(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetDec(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJerk(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJerk(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMaxVel(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetMaxVel(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMaxAcc(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetMaxAcc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMaxDec(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetMaxDec(uint16_t axis);
ZEB_EXPORT void ZBAS_SetKillDec(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetKillDec(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPPU(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetPPU(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPPUDenominator(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetPPUDenominator(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMaxErrorCnt(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetMaxErrorCnt(uint16_t axis);
ZEB_EXPORT void ZBAS_SetModuleRange(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetModuleRange(uint16_t axis);
ZEB_EXPORT void ZBAS_SetGenDoEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetGenDoEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeCrossDistance(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeCrossDistance(uint16_t axis);
ZEB_EXPORT void ZBAS_SetOrgLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetOrgLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetOrgReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetOrgReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetEzLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetEzLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeResetEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetHomeResetEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeOffsetDistance(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeOffsetDistance(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeOffsetVel(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeOffsetVel(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetHomeMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeStartSpeed(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeStartSpeed(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeSpeed(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeSpeed(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeAcc(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeAcc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeDec(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeDec(uint16_t axis);
ZEB_EXPORT void ZBAS_SetHomeJerk(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetHomeJerk(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogVLTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetJogVLTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogVelLow(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJogVelLow(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogVelHigh(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJogVelHigh(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogAcc(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJogAcc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogDec(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJogDec(uint16_t axis);
ZEB_EXPORT void ZBAS_SetJogJerk(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetJogJerk(uint16_t axis);
ZEB_EXPORT void ZBAS_SetElEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetElEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetElLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetElLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetElReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetElReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPelToleranceEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPelToleranceEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPelToleranceValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetPelToleranceValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMelToleranceEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetMelToleranceEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetMelToleranceValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetMelToleranceValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwPelEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwPelEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwMelEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwMelEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwPelReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwPelReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwMelReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwMelReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwPelValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetSwPelValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwMelValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetSwMelValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwPelToleranceEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwPelToleranceEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwPelToleranceValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetSwPelToleranceValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwMelToleranceEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSwMelToleranceEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSwMelToleranceValue(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetSwMelToleranceValue(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCmpEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpSrc(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCmpSrc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpMethod(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCmpMethod(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpPulseMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCmpPulseMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpPulseLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCmpPulseLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpPulseWidth(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetCmpPulseWidth(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCmpPulseWidthEx(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetCmpPulseWidthEx(uint16_t axis);
ZEB_EXPORT void ZBAS_MCP_DEVA(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetMCP_DEVA(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchBufEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufSource(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchBufSource(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufAxisID(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchBufAxisID(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufEdge(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLatchBufEdge(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufMinDist(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetLatchBufMinDist(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLatchBufEventNum(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetLatchBufEventNum(uint16_t axis);
ZEB_EXPORT void ZBAS_SetAlmEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetAlmEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetAlmLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetAlmLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetAlmReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetAlmReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPulseInMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPulseInMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPulseInLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPulseInLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPulseInMaxFreq(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPulseInMaxFreq(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPulseOutMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPulseOutMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetPulseOutReverse(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetPulseOutReverse(uint16_t axis);
ZEB_EXPORT void ZBAS_SetInpEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetInpEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetInpLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetInpLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetErcEnableMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetErcEnableMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetErcLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetErcLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetBacklashEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetBacklashEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetBacklashPulses(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetBacklashPulses(uint16_t axis);
ZEB_EXPORT void ZBAS_SetBacklashVel(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetBacklashVel(uint16_t axis);
ZEB_EXPORT void ZBAS_SetALMFilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetALMFilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLMTNFilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLMTNFilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetLMTPFilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetLMTPFilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetORGFilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetORGFilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1FilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN1FilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2FilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN2FilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4FilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN4FilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5FilterTime(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN5FilterTime(uint16_t axis);
ZEB_EXPORT void ZBAS_SetExtMasterSrc(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetExtMasterSrc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetExtSelEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetExtSelEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetExtPulseInMode(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetExtPulseInMode(uint16_t axis);
ZEB_EXPORT void ZBAS_SetExtPulseNum(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetExtPulseNum(uint16_t axis);
ZEB_EXPORT void ZBAS_SetExtPresetNum(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetExtPresetNum(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCamDOEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCamDOEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCamDOLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCamDOLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCamDOCmpSrc(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetCamDOCmpSrc(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCamDOLoLimit(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetCamDOLoLimit(uint16_t axis);
ZEB_EXPORT void ZBAS_SetCamDOHiLimit(uint16_t axis, int32_t value, ...);
ZEB_EXPORT int32_t ZBAS_GetCamDOHiLimit(uint16_t axis);
ZEB_EXPORT void ZBAS_SetSimStartSource(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetSimStartSource(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1StopEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN1StopEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1StopLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN1StopLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1StopReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN1StopReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1StopEdge(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN1StopEdge(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN1Offset(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetIN1Offset(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2StopEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN2StopEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2StopLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN2StopLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2StopReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN2StopReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2StopEdge(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN2StopEdge(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN2Offset(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetIN2Offset(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4StopEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN4StopEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4StopLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN4StopLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4StopReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN4StopReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4StopEdge(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN4StopEdge(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN4Offset(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetIN4Offset(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5StopEnable(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN5StopEnable(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5StopLogic(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN5StopLogic(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5StopReact(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN5StopReact(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5StopEdge(uint16_t axis, int32_t value, ...);
ZEB_EXPORT uint16_t ZBAS_GetIN5StopEdge(uint16_t axis);
ZEB_EXPORT void ZBAS_SetIN5Offset(uint16_t axis, double value, ...);
ZEB_EXPORT double ZBAS_GetIN5Offset(uint16_t axis);

/* Live values, without the cache: setters per axis, getters of one axis. */
ZEB_EXPORT void ZBAS_SetCmdPosition(uint16_t axis, double position, ...);
ZEB_EXPORT void ZBAS_SetActualPosition(uint16_t axis, double position, ...);
ZEB_EXPORT void ZBAS_CMP_SetDo(uint16_t axis, uint32_t value, ...);
ZEB_EXPORT double ZBAS_GetCmdPosition(uint16_t axis);
ZEB_EXPORT double ZBAS_GetActualPosition(uint16_t axis);
ZEB_EXPORT uint32_t ZBAS_GetMotionIO(uint16_t axis);
ZEB_EXPORT uint32_t ZBAS_GetMotionStatus(uint16_t axis);

/*
 * VR and TABLE registers: doubles of the shared segment that every process
 * sees at once. VR(i) for i >= 10000 is TABLE(i - 10000); the region holds
 * 510,000 cells. A single-cell index past the region is refused
 * (ZEB_ERR_INVALID_PARAM, "Index of VR Out of Range"): a read gives 0.0, a
 * write does nothing. The range and text statements take VR(0) to VR(9999)
 * with their own bounds; a refusal leaves every cell as it was and its code
 * in the system error word.
 */
ZEB_EXPORT void ZBAS_WriteVR(uint32_t index, double value);
ZEB_EXPORT double ZBAS_ReadVR(uint32_t index);
ZEB_EXPORT void ZBAS_WriteTable(uint32_t index, double value);
ZEB_EXPORT double ZBAS_ReadTable(uint32_t index);
/* The characters of cells start .. start + count - 1 (count 0: up to the
   first 0.0 cell); the text stays valid until the calling thread's next
   ZBAS_VRToStr. */
ZEB_EXPORT const char* ZBAS_VRToStr(int32_t start, int32_t count);
/* One cell per byte of text (its signed value), then a 0.0 cell. */
ZEB_EXPORT void ZBAS_StrToVR(const char* text, int32_t start);
ZEB_EXPORT void ZBAS_VRClear(int32_t start, int32_t count);
/* Swaps cell a + k with b + k for k = 0 .. count - 1, in this order. */
ZEB_EXPORT void ZBAS_VRExchange(int32_t a, int32_t b, int32_t count);
/* Copies through a temporary: overlapping ranges get the source's old values. */
ZEB_EXPORT void ZBAS_VRCopy(int32_t source, int32_t destination, int32_t count);

/*
 * Task control through the task host's queue. A task name holding "|" or a
 * control character is refused. 0, or ZEB_ERR_TASK_START / ZEB_ERR_TASK_STOP
 * when the message could not be posted (no host, a full queue of a host
 * that is gone). ZBAS_StopAllTask emergency-stops every axis first.
 */
ZEB_EXPORT uint32_t ZBAS_StartTask(const char* name, uint16_t value);
ZEB_EXPORT uint32_t ZBAS_StopTask(const char* name);
ZEB_EXPORT uint32_t ZBAS_StopAllTask(void);
/* Whether the host's task table says the task (case ignored) is running. */
ZEB_EXPORT bool ZBAS_GetTaskStatus(const char* name);
/* Blocks the calling thread until a ZBAS_ResumeTask of the same number
   (in any process); a resume while no one waits is lost. Where /dev/shm
   has no room for the task's pause queue it returns at once, with
   ZEB_ERR_SHM_GET_FAILED in the system error word and the reason in the
   last message. */
ZEB_EXPORT void ZBAS_PauseTask(uint32_t task);
ZEB_EXPORT void ZBAS_ResumeTask(uint32_t task);

/*
 * User files, in the folder "../ZEB/ZEB_User_Files" of the current
 * directory. Every name stays inside that folder: backslashes are
 * separators, a leading separator is taken inside it, and a drive or root
 * name or a name that leaves the folder ("..", a link out) is refused
 * (ZEB_ERR_FILE_OPERATION). The folder itself is never deleted, renamed or
 * copied over.
 */
/* Lists the regular files of a folder (null: the user-files folder) whose
   extension is filter (null: any), with their extension unless
   with_extension is 0; the number of names. */
ZEB_EXPORT int32_t ZBAS_GetFiles(const char* folder, const char* filter, int32_t with_extension);
/* A name of the last listing, valid until the next ZBAS_GetFiles; null past
   its end. */
ZEB_EXPORT const char* ZBAS_GetFile(uint32_t index);
/* Removes a file, or a folder with everything in it. */
ZEB_EXPORT void ZBAS_FileDelete(const char* name);
/* new_name is taken in the file's own folder; an existing file of that name
   is replaced. */
ZEB_EXPORT void ZBAS_FileReName(const char* name, const char* new_name);
/* Copies a file; an existing target is left alone. */
ZEB_EXPORT void ZBAS_FileCopy(const char* name, const char* new_name);
/* Copies the files of the source tree whose names match the wildcard ("*"
   any text, every other character as in an ECMAScript expression) into the
   destination folder, flattened; existing names there are left alone. */
ZEB_EXPORT void ZBAS_FilesCopy(const char* source, const char* destination, const char* pattern);

/*
 * VR text files: lines "VR(i)=v" (extension BAS) or "i,v," (CSV), CRLF.
 * Writing takes VR(first) .. VR(last), 0 <= first <= last <= 65535, and
 * replaces the file whole or leaves it as it was. Reading stops with false at
 * the first line it does not accept, keeping what earlier lines set.
 */
ZEB_EXPORT bool ZBAS_File_WriteVR(const char* name, int32_t first, int32_t last);
ZEB_EXPORT bool ZBAS_File_ReadVR(const char* name);

/*
 * Resets from the project files "../ZEB/ZEB_Work_Project/ZebVR.xml" (VR
 * registers start .. start + count - 1, below 10000) and ZebVarDetail.xml
 * (the project's digital outputs on channels start .. start + count - 1).
 */
ZEB_EXPORT void ZBAS_VRReset(uint32_t start, uint32_t count);
ZEB_EXPORT void ZBAS_DoReset(uint32_t start, uint32_t count);

/*
 * Raw TCP byte streams of a task program, by channel id (any 16-bit value).
 * A channel is a client (mode 1) that connects to an IPv6 or IPv4 address
 * literal (names are not resolved), or a server (mode 0) that listens on
 * the port on every interface and accepts one connection from any peer.
 * Nothing progresses between statements: ZBAS_WaitTcp (or any other
 * statement on the channel) runs the connect or accept. Statements answer
 * 0 or a code; a code is also stored in the system error word, and most
 * refusals leave a message as the process's last message. A time-out of 0
 * waits without limit. A NULL text reads as the empty text.
 */
typedef int32_t StreamDataFormat;
#define ZEB_STREAM_INT8 0  /* one byte per value */
#define ZEB_STREAM_INT16 1 /* two bytes per value, low byte first */
#define ZEB_STREAM_INT32 2 /* four bytes per value, low byte first */

ZEB_EXPORT uint32_t ZBAS_OpenEthernet(int16_t id, int16_t mode, uint16_t port, const char* host);
ZEB_EXPORT uint32_t ZBAS_CloseEthernet(int16_t id);
/* Runs the pending connect or accept for up to ms; 0 whether or not the
   channel is connected now (ZBAS_TcpStatus tells). */
ZEB_EXPORT uint32_t ZBAS_WaitTcp(int16_t id, uint32_t ms);
/* Up: connected, and neither a time-out nor the peer ended it since. */
ZEB_EXPORT bool ZBAS_TcpStatus(int16_t id);
/* Bytes waiting on the socket (0 after a refusal). */
ZEB_EXPORT int32_t ZBAS_TcpGetCharsNum(int16_t id);
/* One receive of up to length bytes; destination gets the bytes before the
   first terminator in the received bytes and the zero fill up to length
   (an empty terminator copies nothing), or all length bytes when the
   terminator does not occur. A time-out or a receive error answers
   ZEB_ERR_ETH_READ with destination untouched. */
ZEB_EXPORT uint32_t ZBAS_ReadEthernetStream(int16_t id, uint8_t* destination, int32_t length, const char* terminator,
                                            uint32_t ms);
/* Reads and drops the bytes waiting now. */
ZEB_EXPORT uint32_t ZBAS_ResetEthernetBuffer(int16_t id);
/* Sends all length bytes (zero bytes included). */
ZEB_EXPORT uint32_t ZBAS_WriteEthernetStream(int16_t id, const uint8_t* data, int32_t length);
/* One receive of num values in format into VR(first) ..; a 0x23 byte (the
   terminator "#") ends the block: it and the bytes after it read as 0. A
   time-out or a receive error answers ZEB_ERR_ETH_READ_VR, registers
   unchanged. */
ZEB_EXPORT uint32_t ZBAS_ReadEthernetStreamVR(int16_t id, int32_t first, int32_t num, StreamDataFormat format,
                                              uint32_t ms);
/* VR(first) .. VR(first + num - 1), each truncated toward zero to a signed
   32-bit integer, sent as its low 1, 2 or 4 bytes. */
ZEB_EXPORT uint32_t ZBAS_WriteEthernetStreamVR(int16_t id, int32_t first, int32_t num, StreamDataFormat format);

/*
 * Serial byte streams on port COMn, n = port id > 0: the device the link
 * <platform root>/dev/COMn names, else /dev/ttyS<n-1>. Opening holds the
 * port for this process alone and puts the line in raw mode, 8 bits without
 * parity, until ZBAS_SetComPort. Reads and writes block without limit until
 * every byte has moved. Answers and reporting as for the TCP streams.
 */
ZEB_EXPORT uint32_t ZBAS_OpenComPort(int16_t id);
ZEB_EXPORT uint32_t ZBAS_CloseComPort(int16_t id);
/* parity 0 none, 1 odd, 2 even; stop bits 1 or 2; data bits 5 to 8. */
ZEB_EXPORT uint32_t ZBAS_SetComPort(int16_t id, int32_t baud_rate, int32_t parity, int32_t stop_bits,
                                    int32_t data_bits);
ZEB_EXPORT uint32_t ZBAS_WriteComStream(int16_t id, const uint8_t* data, int32_t num);
ZEB_EXPORT uint32_t ZBAS_ReadComStream(int16_t id, uint8_t* destination, int32_t num);
/* The low byte of each VR value truncated toward zero to 32 bits. */
ZEB_EXPORT uint32_t ZBAS_WriteComStreamVR(int16_t id, int32_t first, int32_t num);
/* Each byte, taken as signed, into VR(first + i); unchanged on failure. */
ZEB_EXPORT uint32_t ZBAS_ReadComStreamVR(int16_t id, int32_t first, int32_t num);
/* Drops waiting input in passes of 1000 ms of up to 512 bytes each, until a
   pass gets fewer. */
ZEB_EXPORT uint32_t ZBAS_ResetComBuffer(int16_t id);

/*
 * Card-level settings on the card of the first base axis (an empty base
 * list: ZEB_ERR_INVALID_PARAM, "There are no axis In base"). Each value is
 * kept per card once the card accepted it; the getters answer from there
 * without asking the card.
 */
/* Multi-trigger compare: enable 1 sets a bit per base axis counted from the
   card's first axis (a base axis of another card: ZEB_ERR_BASE_AXES_DEVICE),
   0 clears the mask. */
ZEB_EXPORT void ZBAS_MCMP_AXEnabel(uint32_t enable);
ZEB_EXPORT void ZBAS_MCMP_ChannelEN(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_Logic(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_PWidth(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_Mode(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_AutoEmpty(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_PWMFREQ(int32_t value);
ZEB_EXPORT void ZBAS_MCMP_PWMDuty(double duty);
/* Frequencies 1 to 2,500,000; duties 0 to 100 percent, sent in tenths. */
ZEB_EXPORT void ZBAS_SetMCMPMaxPWMFreq(uint32_t frequency);
ZEB_EXPORT void ZBAS_SetMCMPMinPWMFreq(uint32_t frequency);
ZEB_EXPORT void ZBAS_SetMCMPMaxPWMDuty(double duty);
ZEB_EXPORT void ZBAS_SetMCMPMinPWMDuty(double duty);
/* Passed to the card; their results are not recorded. */
ZEB_EXPORT void ZBAS_MCMP_PWMTimeTable(void* table, uint32_t count);
ZEB_EXPORT void ZBAS_MCMP_ForceOut(uint32_t value);
ZEB_EXPORT void ZBAS_MCMP_SetDo(uint32_t value);
/* 1 while any axis is enabled. */
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_AXEnabel(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_ChannelEN(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_Logic(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_PWidth(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_Mode(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_AutoEmpty(void);
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_PWMFREQ(void);
ZEB_EXPORT uint32_t ZBAS_GetMCMPMaxPWMFreq(void);
ZEB_EXPORT uint32_t ZBAS_GetMCMPMinPWMFreq(void);
ZEB_EXPORT double ZBAS_Get_MCMP_PWMDuty(void);
ZEB_EXPORT double ZBAS_GetMCMPMaxPWMDuty(void);
ZEB_EXPORT double ZBAS_GetMCMPMinPWMDuty(void);
/* The emergency-stop input's logic and filter time, set on every card of
   the base axes; the getters answer for the first base axis's card. */
ZEB_EXPORT void ZBAS_SetEmgLogic(uint32_t value);
ZEB_EXPORT void ZBAS_SetEmgFilter(uint32_t value);
ZEB_EXPORT uint32_t ZBAS_GetEmgLogic(void);
ZEB_EXPORT uint32_t ZBAS_GetEmgFilter(void);

/*
 * Group paths: the base axes move together as the process's interpolation
 * group, made on first use from the base axis list (all on one card). The
 * values come in base-list order, each a double in its own argument: lines
 * and point-to-point moves one per base axis; circles by centre or by a
 * passing point n centre (passing) values then n end values, n the base
 * axis count but at most 3; arcs by angle the centre on the first two base
 * axes and the angle in degrees; helices the centre c1, c2, the end e1, e2
 * and the third axis's value; three-point helices the passing point and the
 * end point (3 each); helices by angle c1, c2, the angle, the third axis's
 * value. direction is 0 or 1. Between ZBAS_PATHBEGIN and ZBAS_PATHEND each
 * statement adds a segment to the group's path buffer, which starts once
 * threshold segments wait (0: 10000), and ZBAS_WriteDO on an output of the
 * group's card (the card's own, or a member axis's) is queued between the
 * segments; otherwise the move starts at once. Failures go to the error
 * words of the base axes.
 */
ZEB_EXPORT void ZBAS_LINE(double first, ...);
ZEB_EXPORT void ZBAS_LINEABS(double first, ...);
ZEB_EXPORT void ZBAS_PTP(double first, ...);
ZEB_EXPORT void ZBAS_PTPABS(double first, ...);
ZEB_EXPORT void ZBAS_CIRC(int32_t direction, ...);
ZEB_EXPORT void ZBAS_CIRCABS(int32_t direction, ...);
ZEB_EXPORT void ZBAS_CIRC_3P(int32_t direction, ...);
/* No path takes the absolute three-point circle: in path mode it is refused. */
ZEB_EXPORT void ZBAS_CIRCABS_3P(int32_t direction, ...);
ZEB_EXPORT void ZBAS_CIRC_A(int32_t direction, ...);
ZEB_EXPORT void ZBAS_CIRCABS_A(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIX(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIXABS(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIX_3P(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIXABS_3P(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIX_A(int32_t direction, ...);
ZEB_EXPORT void ZBAS_HELIXABS_A(int32_t direction, ...);
ZEB_EXPORT void ZBAS_PATHBEGIN(uint16_t threshold);
/* Ends path mode and adds the path's end (starting the buffer if it waits). */
ZEB_EXPORT void ZBAS_PATHEND(void);
/* Empties the group's buffer on the card; path mode stays as it is. */
ZEB_EXPORT void ZBAS_PATHRESET(void);
/* A dwell of ms (above 0) milliseconds added to the path, also outside path mode. */
ZEB_EXPORT void ZBAS_PATHDelay(int32_t ms);
/* The merge mode of the segments added from now on (low 16 bits). */
ZEB_EXPORT void ZBAS_SetMergeMod(int32_t mode);
/* On the current group, if there is one (none is made). */
ZEB_EXPORT void ZBAS_GPPAUSEMOTION(void);
ZEB_EXPORT void ZBAS_GPRESUMEMOTION(void);
/* Speed forward on (values above 1 count as 1) or off; 0 without a group. */
ZEB_EXPORT void ZBAS_GpSetSpdFwd(uint32_t value);
ZEB_EXPORT uint32_t ZBAS_GpGetSpdFwd(void);
/* The group's reference plane (0, 1 or 2; the group is made if needed);
   a failed read answers its code. */
ZEB_EXPORT int32_t ZBAS_GetRefPlane(void);
/* The running segment's index and command word, the segments waiting and
   the free places; untouched without a current group. */
ZEB_EXPORT void ZBAS_PathStatus(uint32_t* index, uint32_t* command, uint32_t* remaining, uint32_t* free_count);
/* The group's speed values, with bit 15 (0x8000) in axis only (else they
   do nothing and the getters answer 0): kept for the process, sent to the
   current group if there is one, else when the group is made. Speed,
   acceleration and deceleration must be above 0, the start speed 0 or
   more, the jerk 0 to 1. A getter answers 2147483647 for a value that was
   never set or read from the card. */
ZEB_EXPORT void ZBAS_SetGroupStartSpeed(uint16_t axis, double value);
ZEB_EXPORT void ZBAS_SetGroupSpeed(uint16_t axis, double value);
ZEB_EXPORT void ZBAS_SetGroupAcc(uint16_t axis, double value);
ZEB_EXPORT void ZBAS_SetGroupDec(uint16_t axis, double value);
ZEB_EXPORT void ZBAS_SetGroupJerk(uint16_t axis, double value);
ZEB_EXPORT double ZBAS_GetGroupStartSpeed(uint16_t axis);
ZEB_EXPORT double ZBAS_GetGroupSpeed(uint16_t axis);
ZEB_EXPORT double ZBAS_GetGroupAcc(uint16_t axis);
ZEB_EXPORT double ZBAS_GetGroupDec(uint16_t axis);
ZEB_EXPORT double ZBAS_GetGroupJerk(uint16_t axis);
/* Of the current group (none is made), with bit 15 only. */
ZEB_EXPORT double ZBAS_GetGroupCurrentSpeed(uint16_t axis);
ZEB_EXPORT uint16_t ZBAS_GetGroupState(uint16_t axis);
/* The axis (bit 15 is not special) follows the tangent of the group's path
   in working plane 0, 1 or 2, from the start vector of three values. */
ZEB_EXPORT void ZBAS_TANGENTAX(uint16_t axis, const int16_t* start, uint16_t plane, uint16_t direction);

/*
 * Path link: a buffered path of the first two base axes that their card
 * runs linked to a master axis of the same card. The checks store
 * ZEB_ERR_AXIS_INDEX in the system error word with their text; a failure of
 * the card goes to every base axis's error word. An axis argument with bit
 * 0x8000 means the first base axis.
 */
/* limits: four values, scaled in place to the master's pulses; ratios: three. */
ZEB_EXPORT void ZBAS_PathLinkInitial(uint16_t master, double* limits, double value, const double* ratios,
                                     double first_extra, double second_extra);
/* Makes the group and buffers the following path statements. */
ZEB_EXPORT void ZBAS_PathLinkBegin(uint16_t master);
/* Ends the path and starts the link; path mode ends only when it started. */
ZEB_EXPORT void ZBAS_PathLinkEnd(void);
ZEB_EXPORT void ZBAS_PathLinkStop(uint16_t axis);
/* values: three. */
ZEB_EXPORT void ZBAS_PathLinkSetProcBuffer(uint16_t master, const double* values, double speed);
/* The card's word, 0 when it cannot be read. */
ZEB_EXPORT uint32_t ZBAS_PathLinkGetBufState(uint16_t axis);
ZEB_EXPORT uint32_t ZBAS_PathLinkStatus(uint16_t axis);
ZEB_EXPORT void ZBAS_PathLinkResetBuffer(uint16_t axis);
/* The ready values kept by ZBAS_PathLinkInitial, the second less offset; 0. */
ZEB_EXPORT int32_t ZBAS_PathLinkGetReadyData(double* first, double* second, double offset);

/*
 * Cam tables (numbers 0 to 7, table ids 0 and 1): a download registers the
 * number on the master's card and builds the table from VR registers
 * (master and slave positions in pairs from vr_start, the third column
 * behind them when with_third is not 0); the configuration and the coupling
 * find the card by the number. Failures go to the system error word.
 */
ZEB_EXPORT void ZBAS_DownLoadCamTable(uint16_t cam, uint16_t master, uint16_t slave, int32_t vr_start,
                                      int32_t count, uint16_t table_id, int32_t with_third);
ZEB_EXPORT void ZBAS_CamTableConfig(uint16_t cam, uint16_t first, uint16_t second, uint16_t third);
ZEB_EXPORT void ZBAS_CamInAxis(uint16_t cam, double first, double second, uint32_t w1, uint32_t w2, uint32_t w3,
                               uint32_t w4, uint32_t w5);

/*
 * PWM of the process's interpolation group (made from the base axes when
 * there is none): the link to the path velocity (0 or 1), the monitor mode
 * (0 or 1) and the reference velocity. Failures go to every base axis's
 * error word; a getter that cannot read answers 0.
 */
ZEB_EXPORT void ZBAS_SetPWMLinkVelEn(uint32_t enable);
ZEB_EXPORT uint32_t ZBAS_GetPWMLinkVelEn(void);
ZEB_EXPORT void ZBAS_SetPWMMonitorMode(uint32_t mode);
ZEB_EXPORT uint32_t ZBAS_GetPWMMonitorMode(void);
ZEB_EXPORT void ZBAS_SetPWMRefVel(double velocity);
ZEB_EXPORT double ZBAS_GetPWMRefVel(void);

/*
 * Cylinders: the argument is a configured cylinder number (0 to 1023), or
 * with bit 0x8000 the process's cylinder list (one value per listed
 * cylinder). Failures go to the system error word. A backward flag of 0
 * selects the forward stroke's settings.
 */
/* The list, ended by 0x7FFF; a number unknown or given twice empties it. */
ZEB_EXPORT void ZBAS_CylBase(int32_t first, ...);
ZEB_EXPORT void ZBAS_CylMove(uint16_t cyl, uint32_t direction, ...);
/* Mode 2 resets an alarm, only on a cylinder whose status is 9. */
ZEB_EXPORT void ZBAS_CylStop(uint16_t cyl, uint32_t mode, ...);
/* The status, or the code of a failed read. */
ZEB_EXPORT uint32_t ZBAS_CylStatus(uint16_t cyl);
ZEB_EXPORT void ZBAS_CylSetActionTime(uint16_t cyl, uint16_t backward, uint32_t time, ...);
ZEB_EXPORT void ZBAS_CylSetAlmTime(uint16_t cyl, uint16_t backward, uint32_t time, ...);
ZEB_EXPORT void ZBAS_CylSetDoneType(uint16_t cyl, uint16_t backward, uint32_t type, ...);
ZEB_EXPORT void ZBAS_CylSetEncValue(uint16_t cyl, uint16_t backward, double value, ...);
/* The kept settings of the first addressed cylinder, without asking the card. */
ZEB_EXPORT uint32_t ZBAS_CylGetActionTime(uint16_t cyl, uint16_t backward);
ZEB_EXPORT uint32_t ZBAS_CylGetAlmTime(uint16_t cyl, uint16_t backward);
ZEB_EXPORT uint32_t ZBAS_CylGetDoneType(uint16_t cyl, uint16_t backward);
ZEB_EXPORT double ZBAS_CylGetEncValue(uint16_t cyl, uint16_t backward);

/*
 * Tube bending: the corner points of a tube's centre line (XYZ, with a bend
 * radius per point) and what a bending machine runs (YBC: per straight
 * piece the feed, before each bend the rotation about the tube's axis, the
 * bend angle in degrees, and its radius). Pure computations; the result is
 * 0, or 1 two points within 0.01, 2 a negative bend, 3 bends that do not fit
 * on a straight piece, 4 bad counts, 5 a rotation or 6 a bend that cannot be
 * determined.
 */
/* n points in; feed and bend radius get n - 1 values, rotation and bend
   n - 2, each at most count (count equal to n is refused). */
ZEB_EXPORT int32_t ZBAS_XYZToYBC(const double* x, const double* y, const double* z, const double* radius,
                                 uint32_t n, double* feed, double* rotation, double* bend, double* bend_radius,
                                 uint32_t count);
/* n feeds, n rotations (the last unused), n - 1 bends, n radii (the last
   unused); x, y, z get n + 1 points plus one per bend of 180 degrees, the
   first at the origin, and point_radius count values. Returns 4 when count
   equals n, n is below 2 or the points do not fit in count. */
ZEB_EXPORT int32_t ZBAS_YBCToXYZ(const double* feed, const double* rotation, const double* bend,
                                 const double* radius, uint32_t n, double* x, double* y, double* z,
                                 double* point_radius, uint32_t count);

/*
 * Modbus master over TCP (mode 1: an IPv6 or IPv4 address literal and the
 * TCP port) or RTU (mode 0: the serial port number as decimal text and the
 * baud rate; parity 0 none, 1 even; stop-bit code 0 one, 1 one and a half,
 * 2 two; data bits 7 or 8), link ids 0 to 0x10000. A transfer runs function
 * code 1, 2, 3, 4, 5, 6, 15 or 16 from start for count elements of the data
 * type (0 u16, 1 i16, 2 u32, 3 i32, 4 float, 5 double, least significant
 * register first; other types: one byte per coil or input, bit codes only),
 * with data (the caller's elements, or NULL) and VR(first_vr ..) (negative:
 * none) as source of written and destination of read values; each exchange
 * waits at most 1000 ms. Reads ask for at most 2000 bits or 125 registers;
 * writes of more than 800 coils or 100 registers are refused unsent. A
 * refused reply (no reply, a bad frame or CRC, another transaction, unit or
 * function, an exception, a size other than asked) changes neither data nor
 * VRs. Statements answer 0 or a code, also stored in the system error word;
 * no message is left. After a time-out the status reports the link down.
 */
typedef int32_t ModbusDataType;

ZEB_EXPORT uint32_t ZBAS_ModBusOpen(uint32_t id, uint32_t mode, const char* text, int32_t unit, uint32_t port_or_baud,
                                    uint8_t parity, uint8_t stop_bits, uint16_t data_bits);
ZEB_EXPORT uint32_t ZBAS_ModbusClose(uint32_t id);
/* 1 when the link exists and is up, else 0. */
ZEB_EXPORT int32_t ZBAS_ModbusGetStatus(uint32_t id);
ZEB_EXPORT uint32_t ZBAS_ModbusTransfer(uint32_t id, uint8_t function, uint16_t start, void* data, int32_t count,
                                        ModbusDataType type, int32_t first_vr);

#ifdef __cplusplus
}

/* An exported class with no data; nothing in the library uses it. */
class ZEB_EXPORT CKrvZebBasic {
 public:
  CKrvZebBasic();
  CKrvZebBasic& operator=(const CKrvZebBasic& other);
};
#endif

#endif /* ZEB_KRVZEBBASIC_H */
