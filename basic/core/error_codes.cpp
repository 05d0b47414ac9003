/*
 * Holds the fixed table that turns a runtime result code into its message text and, for seven of
 * the rows, names the per-process detail that belongs after it. The table is sorted by code, and
 * FindZebErrorText relies on that order for a binary search, while ZebErrorTexts exposes the same
 * rows for walking. Two compile-time checks guard the order and the number of rows, so a bad edit
 * stops the build instead of making lookups miss. Nothing here changes at run time, so any thread
 * may read the table without a lock.
 */
#include "basic/core/error_codes.h"

#include <algorithm>

namespace zeb {

namespace {

// The texts are the runtime's own, kept exactly as callers know them
// (spelling and double blanks included).
constexpr ZebErrorText kTexts[] = {
    {ZEB_ERR_SHM_GET_FAILED, "Get shared memory failed!", ErrorDetail::kNone},
    {ZEB_ERR_TASK_NAME, "Failed to get Task Name!", ErrorDetail::kNone},
    {ZEB_ERR_NOT_INITIALIZED, "ZEB is not initialized!", ErrorDetail::kNone},
    {ZEB_ERR_ALREADY_INITIALIZED, "ZEB is already initialized! Please reset first.", ErrorDetail::kNone},
    {ZEB_ERR_XML_LOAD, "Failed to load  XML file!", ErrorDetail::kNone},
    {ZEB_ERR_XML_PARSE, "Parse XML file: ", ErrorDetail::kXml},
    {ZEB_ERR_DEVICE_LIST, "Create device object list: ", ErrorDetail::kDeviceList},
    {ZEB_ERR_DEVICE_CONFIG, "Initialize device config: ", ErrorDetail::kDeviceConfig},
    {ZEB_ERR_SHM_INIT, "Initialize shared memory:", ErrorDetail::kSharedMemory},
    {ZEB_ERR_SHM_REFRESH, "Refresh shared memory:", ErrorDetail::kRefresh},
    {ZEB_ERR_SET_DEV_CFG, "Set device config from shared memory:", ErrorDetail::kSetDevCfg},
    {ZEB_ERR_TERMINAL_COMMAND, "Incorrect terminal command!", ErrorDetail::kNone},
    {ZEB_ERR_LIST_TOO_SMALL, "Device count is larger than list count!", ErrorDetail::kNone},
    {ZEB_ERR_SERIAL_PORT, "Operate Serial Port error!", ErrorDetail::kNone},
    {ZEB_ERR_ETHERNET, "Operate Ethernet error!", ErrorDetail::kNone},
    {ZEB_ERR_LOG_FILE, "Failed to open log file", ErrorDetail::kNone},
    {ZEB_ERR_TASK_START, "Failed to Start Task", ErrorDetail::kNone},
    {ZEB_ERR_TASK_STOP, "Failed to Stop Task", ErrorDetail::kNone},
    {ZEB_ERR_EVENT_CREATE, "Failed to Create Event", ErrorDetail::kNone},
    {ZEB_ERR_EVENT_THREAD_CREATE, "Failed to Create checkevent Treads", ErrorDetail::kNone},
    {ZEB_ERR_CARD_INFO_ALLOC, "Failed to Allocates PMotioncardInfo", ErrorDetail::kNone},
    {ZEB_ERR_EVENT_CHECK, "Failed to check event.", ErrorDetail::kNone},
    {ZEB_ERR_EVENT_THREAD_CLOSE, "Failed to CloseCheckingEventThread.", ErrorDetail::kNone},
    {ZEB_ERR_EVENT_INIT, "Failed to Init Event: ", ErrorDetail::kEventInit},
    {ZEB_ERR_CYL_EVENT_THREAD_CLOSE, "Failed to CloseCYLCheckingEventThread.", ErrorDetail::kNone},
    {ZEB_ERR_FILE_EXCEPTION, "Exception happened when file operation.", ErrorDetail::kNone},
    {ZEB_ERR_FILE_OPERATION, "Error happened when file operation.", ErrorDetail::kNone},
    {ZEB_ERR_NO_CARD, "Can not find any card.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_NO_BOARD_ID, "The words of boardID not found.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_NO_AXES_COUNT, "The words of CAxesOrGroupCount not found.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_NO_AXIS_ID, "The words of AxisIDorPhyID not found.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_NO_GROUP, "Group is not exist.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_AXIS_NODE_COUNT, "Axis info node count is not equal to axis count attribute", ErrorDetail::kNone},
    {ZEB_ERR_CFG_MOTION_COUNT, "The actual motion device count is greater than the total motion count!", ErrorDetail::kNone},
    {ZEB_ERR_CFG_INPUT_BOARD_ID, "The words of BoardID not found.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_INPUT_MOTION_COUNT, "The actual motion device count is greater than the total motion count", ErrorDetail::kNone},
    {ZEB_ERR_CFG_INPUT_DAQ_COUNT, "The actual DAQ device count is greater than the total DAQ count!", ErrorDetail::kNone},
    {ZEB_ERR_CFG_OUTPUT_BOARD_ID, "The words of BoardID not found.", ErrorDetail::kNone},
    {ZEB_ERR_CFG_OUTPUT_MOTION_COUNT, "The actual motion device count is greater than the total motion count!", ErrorDetail::kNone},
    {ZEB_ERR_CFG_OUTPUT_DAQ_COUNT, "The actual DAQ device count is greater than the total DAQ count!", ErrorDetail::kNone},
    {ZEB_ERR_CFG_DEVICE_COUNT, "The actual device count is not equal to device count in CFG file!", ErrorDetail::kNone},
    {ZEB_ERR_AXIS_INDEX, "Error of a axis no in base", ErrorDetail::kNone},
    {ZEB_ERR_DO_INDEX, "Error of do index.", ErrorDetail::kNone},
    {ZEB_ERR_DI_INDEX, "Error of di index.", ErrorDetail::kNone},
    {ZEB_ERR_NO_BASE_AXIS, "No axis num in base.", ErrorDetail::kNone},
    {ZEB_ERR_BASE_AXES_DEVICE, "Error of base axises belong to different Device.", ErrorDetail::kNone},
    {ZEB_ERR_WAIT_MODE, "Error of waitMode not Match.", ErrorDetail::kNone},
    {ZEB_ERR_MASTER_AXIS_INDEX, "The index of masterAxis is error", ErrorDetail::kNone},
    {ZEB_ERR_GANTRY_DEVICE, "GANTRY axis not in the same device.", ErrorDetail::kNone},
    {ZEB_ERR_GEAR_DEVICE, "GEAR axis is not in same device.", ErrorDetail::kNone},
    {ZEB_ERR_PATH_AXIS_COUNT, "The Num. of addPath axis is error.", ErrorDetail::kNone},
    {ZEB_ERR_PATH_HELIX3P, "PathHELIX3P not support.", ErrorDetail::kNone},
    {ZEB_ERR_BASE_AXIS_COUNT, "The number of axises is wrong in base", ErrorDetail::kNone},
    {ZEB_ERR_CAM_INDEX, "The cam index cannot found", ErrorDetail::kNone},
    {ZEB_ERR_CYL_ID, "Cyl ID is not exit.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_EVENT_CREATE, "CYLs creat event failed.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_ID_READ, "CYLs Id reads in xml failed.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_ID_REPEAT, "CYLs Id repeat.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_COUNT_LIMIT, "CYLs count is large than Max Limit(32/card).", ErrorDetail::kNone},
    {ZEB_ERR_CYL_EVENT_THREAD, "Creating Cyl events thread failed.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_BASE_ORDER, "CYL_BASE number error of not from small to large.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_DO_ID, "CYLs DOs Id are error.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_CONFIG, "Setting CYLs Configuration failed.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_DO_CARD, "CYLs DOs Not in the same card.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_DI_CFG, "CYLs DIs Cfg error.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_DI_CARD, "CYLs DIs Not in the same card.", ErrorDetail::kNone},
    {ZEB_ERR_CYL_AXIS_CFG, "CYLs AXID Cfg error.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_MODE, "EthernetMode is error.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_ALREADY_OPEN, "Ethernet is opened.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_OPEN_FAILED, "Faile to CloseCheckingEventThread.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_CLOSE_FAILED, "Ethernet Opens Failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_DATA_NUM, "The Num. of Ethernet's dataNum  is error", ErrorDetail::kNone},
    {ZEB_ERR_ETH_NOT_OPEN, "Ethernet not open.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_READ, "Ethernet read failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_RESET, "Ethernet reset failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_WRITE, "Ethernet write failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_READ_VR, "Ethernet read VR failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_WRITE_VR, "Ethernet write VR failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_ID, "SerialPort is wrong ID.", ErrorDetail::kNone},
    {ZEB_ERR_COM_OPEN, "SerialPort opens failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_CLOSE, "SerialPort closes failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_NOT_OPEN, "SerialPort not open.", ErrorDetail::kNone},
    {ZEB_ERR_COM_CFG, "the wrongCfg for serialPort.", ErrorDetail::kNone},
    {ZEB_ERR_COM_SET_CFG, "SerialPort sets cfg failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_WRITE, "SerialPort writes failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_READ, "SerialPort reads failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_RESET, "SerialPort resets failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_WRITE_VR, "SerialPort writes VR failed.", ErrorDetail::kNone},
    {ZEB_ERR_COM_READ_VR, "SerialPort reads VR failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_WAIT_CONNECT, "Ethernet Waits Connect Failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_CHARS_NUM, "Ethernet Gets CharsNum Failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_TCP_STATUS, "Ethernet Gets TcpStatus Failed.", ErrorDetail::kNone},
    {ZEB_ERR_ETH_DATA_FORMAT, "Ethernet Data Format error.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_FUNCTION, "Invalid modbus function code.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_ADDR_COUNT, "Invalid modbus address count.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_INDEX, "Invalid modbus index.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_INDEX_EXISTS, "The modbus index is exist.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_READ, "Failed to read modbus data.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_ADDRESS, "Invalid modbus address.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_TIMEOUT, "Modbus communication is time-out.", ErrorDetail::kNone},
    {ZEB_ERR_MODBUS_FAILED, "Modbus communication is failed.", ErrorDetail::kNone},
    {ZEB_ERR_INVALID_PARAM, "Invalid input parameter.", ErrorDetail::kNone},
};

// Runs in the compiler, through the static_assert below, and costs nothing at run time. It is
// constexpr for that reason, and so the table it reads has to stay constexpr too.
constexpr bool Ascending() {
  // Starts at 1 because each step compares a row with the one before it; 102 rows make 101
  // comparisons.
  for (std::size_t i = 1; i < std::size(kTexts); ++i) {
    // Equal codes are refused as well as falling ones. With two rows of the same code the binary
    // search would stop at the first, and the second text could never be found. Codes 10, 20, 20
    // fail at the third row, and 10, 30, 20 fail there too.
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  }
  return true;
}
// A new row goes where its code belongs by value, not at the end of the table or beside a related
// text. The order that counts is that of the numeric values in the public header, so renumbering a
// code there can also make this fail.
static_assert(Ascending(), "rows in ascending order of code");
// Adding or removing a row means changing this number with it. The order check alone would not
// notice a lost row, because the remaining rows would still ascend; the lost code would just have
// no text.
static_assert(std::size(kTexts) == 102);

}  // namespace

// The span views the static table itself: nothing is copied, the caller frees nothing, and the
// view stays valid for the life of the process. The rows are const, and the span carries their
// number, so callers need no count of their own.
std::span<const ZebErrorText> ZebErrorTexts() { return kTexts; }

// Takes a plain number, so a code from elsewhere can be asked as well; nullptr is the ordinary
// answer for a code without a row, and nothing is reported. A row that is found lies in the static
// table and must not be freed. Its text can be incomplete alone: when detail is not kNone, the
// caller still has to add that detail text.
const ZebErrorText* FindZebErrorText(std::uint32_t code) {
  // Finds the first row whose code is not below the one asked, in about seven comparisons for 102
  // rows. The comparison takes the row first and the bare code second, the order in which
  // lower_bound passes them, so no dummy row has to be built for the search.
  const ZebErrorText* it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                            [](const ZebErrorText& row, std::uint32_t c) { return row.code < c; });
  // The search gives a position, not a match, so the code is compared again. With rows 10, 20 and
  // 30, asking 20 lands on its own row, asking 25 lands on 30 and gives nullptr, and asking 31
  // lands on the end. The end test has to come first, because there is no row to read there.
  return it != std::end(kTexts) && it->code == code ? it : nullptr;
}

}  // namespace zeb
