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
 * The runtime's own result codes. Codes of the motion API (MvxErrorCode,
 * mvx/error_codes.h) pass through the runtime unchanged and share its error
 * words with these.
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
   configure the devices, fill the segment, start the event watch. */
ZEB_EXPORT uint32_t ZEB_Initialize(const char* path);
/* Host: end the runtime cycle; also the way back after a failed start. */
ZEB_EXPORT uint32_t ZEB_Reset(void);
/* Host: bring the images and axis values of the segment up to date. */
ZEB_EXPORT uint32_t ZEB_Mem_Refresh(void);
/* Host: push the value at byte offset key of the data area to its device. */
ZEB_EXPORT uint32_t ZEB_Mem_SetDevCfg(int32_t key);
/* Host: run one terminal line; the reply is assigned to *reply. */
ZEB_EXPORT uint32_t ZEB_Basic_Terminal(const char* line, ZebString* reply);
/* Task: attach the process; the outcome is in the system error word and
   the process's last message. */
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
   unchanged) for a code nobody knows. */
ZEB_EXPORT bool ZEB_GetBasicErrorMessage(uint32_t code, ZebString* text);

/*
 * Waits of task programs on the named motion events that the host's watch
 * threads set. target is an axis number, or with bit 15 (0x8000) the
 * process's base axis list; type 1 motion done, 2 compared, 4 latched, 64
 * buffer latched, 8 cylinder done (target then a cylinder number, or with
 * bit 15 the cylinder base list). 0 once the events came, or the failure's
 * code (ZEB_ERR_EVENT_CHECK once the host is gone).
 */
ZEB_EXPORT uint32_t ZBAS_WAIT(uint16_t target, uint16_t type);
/* Releases the waits of ZBAS_WAIT with the same target and type, in any
   process. */
ZEB_EXPORT void ZBAS_CancelWait(uint16_t target, uint16_t type);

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
   (in any process); a resume while no one waits is lost. */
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
