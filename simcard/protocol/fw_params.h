/*
 * Defines the numbers that select a parameter or system command on the simulated card, together
 * with the helpers that sort and name them. A number's class comes from its bits alone, through
 * one mask that the device, axis and group predicates share, so no table is searched to classify
 * it. Names take the other route: a single ascending table pairs ids with their spelling, and the
 * lookup scans it. All of it is constexpr, which lets the checks at the end stop the build when
 * the table loses its order or a privately chosen id falls outside its class.
 */
#pragma once
// Firmware parameter and system-command ids of the simulated card.
//
// Every system command carries one of these 16-bit ids. Bits 8 to 11 give
// the class: 0x000 to 0x300 device, 0x400 to 0x700 axis (the command's
// index byte is the axis), 0x800 to 0xB00 group (the index byte is the
// group); 0xC00 to 0xF00 run no table.
//
// Ids marked "ours" are used only between the card service and its
// firmware, and no client sends them; their numbers were chosen here,
// inside their class and clear of every other id, and must not change.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simcard {

using FwParamId = std::uint16_t;

// Keeps bits 8 to 11 and drops the rest. Higher bits vanish too, so 0x1401 gives the same class as
// 0x401; a caller holding a wider word must check its upper bits separately.
inline constexpr std::uint32_t kFwClassMask = 0xF00;
// The result stays in place and is not shifted down, so compare it with 0x600 and not with 6. For
// example 1587 is 0x633, and 0x633 & 0xF00 gives 0x600. Taking 32 bits means a wide number is not
// cut to 16 before the mask is applied.
inline constexpr std::uint32_t FwParamClass(std::uint32_t id) { return id & kFwClassMask; }
// Covers 0 to 1023 (0x3FF) among 12-bit numbers. No lower bound is needed because the class is
// unsigned. The test looks at the class only: 0 passes although no id here has that number, so use
// FwParamNameOf to learn whether an id is listed.
inline constexpr bool IsDeviceParam(std::uint32_t id) { return FwParamClass(id) <= 0x300; }
// Covers 1024 to 2047 among 12-bit numbers. It must hold before a command's index byte is used as
// an axis number, because the same byte means a group in the next classes.
inline constexpr bool IsAxisParam(std::uint32_t id) {
  // Both bounds compare whole classes, so 0x700 as the upper bound still admits 0x70D (1805): its
  // low byte has already been masked off.
  return FwParamClass(id) >= 0x400 && FwParamClass(id) <= 0x700;
}
// Covers 2048 to 3071 among 12-bit numbers. From 0xC00 upward all three predicates are false, so
// code that branches on them needs a path for an id that belongs to none. For example 0xC01 has
// class 0xC00, which is above 0xB00.
inline constexpr bool IsGroupParam(std::uint32_t id) {
  return FwParamClass(id) >= 0x800 && FwParamClass(id) <= 0xB00;
}

// ---- Device class ----
inline constexpr FwParamId FWP_DEV_MOTION_FEATURE_FLAGS = 1;
// The feature and count words start at the bottom of class 0x000. The low ids are plain small
// integers, so a stray small value passed as an id can land on a real parameter; 2 is this one.
inline constexpr FwParamId FWP_DEV_AXIS_COUNT = 2;
inline constexpr FwParamId FWP_DEV_IO_FEATURE_FLAGS = 3;
inline constexpr FwParamId FWP_DEV_4 = 4;
inline constexpr FwParamId FWP_DEV_5 = 5;
inline constexpr FwParamId FWP_DEV_6 = 6;
inline constexpr FwParamId FWP_DEV_7 = 7;  // read-only: 4
inline constexpr FwParamId FWP_DEV_8 = 8;  // read-only: 2000
inline constexpr FwParamId FWP_DEV_9 = 9;
// One of three ids concerned with a version: this one, 219 and 526. They are separate numbers with
// separate answers, so one cannot stand in for another.
inline constexpr FwParamId FWP_DEV_10 = 10;  // read-only: the firmware version word
inline constexpr FwParamId FWP_DEV_EMG_FEATURE_FLAGS = 11;
inline constexpr FwParamId FWP_DEV_50 = 50;  // read-only: the model's extra word
inline constexpr FwParamId FWP_DEV_51 = 51;  // read-only: the model's extra word
inline constexpr FwParamId FWP_DEV_52 = 52;  // read-only: 0
// The run skips 53, which is no id here. Gaps like this are part of the numbering; do not close
// them by renumbering, because the number itself is what travels in the command.
inline constexpr FwParamId FWP_DEV_54 = 54;  // read-only: 0
inline constexpr FwParamId FWP_DEV_55 = 55;  // read-only: 0
inline constexpr FwParamId FWP_DEV_56 = 56;  // read-only: 0
// An answer with no words is still an answer, so a caller must not expect a value to read out of
// it.
inline constexpr FwParamId FWP_DEV_VERSION_219 = 219;  // answered by the service: no words
// Still listed and named although the mailbox refuses it, so FwParamNameOf gives its name and not
// an empty view. Having a name therefore does not mean that an id is served.
inline constexpr FwParamId FWP_DEV_251 = 251;  // refused by the service's mailbox
inline constexpr FwParamId FWP_DEV_252 = 252;  // refused by the service's mailbox
// 258 is 0x102, the one id listed here in class 0x100. It still counts as a device id, since the
// device test accepts every class up to 0x300.
inline constexpr FwParamId FWP_DEV_258 = 258;  // refused by the service's mailbox
// Class 0x200 begins here: 526 is 0x20E. The jump from 258 changes the class value but not the
// kind of table, as 0x000 to 0x300 are all device classes.
inline constexpr FwParamId FWP_DEV_FW_VERSION = 526;
inline constexpr FwParamId FWP_DEV_530 = 530;  // read: the device status register
inline constexpr FwParamId FWP_DEV_EMG_LOGIC = 531;
inline constexpr FwParamId FWP_DEV_EMG_FILTER_TIME = 533;
// 534 is 0x216, a device id in spite of AXIS in its name, so the index byte of this command is not
// an axis by the class rule. The compare settings held per axis are the FWP_AX_CMP ids from 1639
// on.
inline constexpr FwParamId FWP_DEV_MULTI_CMP_AXIS_ENABLE = 534;
inline constexpr FwParamId FWP_DEV_MULTI_CMP_OUT_CHANNEL = 535;
inline constexpr FwParamId FWP_DEV_MULTI_CMP_PULSE_LOGIC = 536;
inline constexpr FwParamId FWP_DEV_MULTI_CMP_PULSE_WIDTH = 537;
inline constexpr FwParamId FWP_DEV_MULTI_TRIG_AUTO_EMPTY_EN = 546;
inline constexpr FwParamId FWP_DEV_MULTI_TRIG_PULSE_MODE = 547;
inline constexpr FwParamId FWP_DEV_563 = 563;  // read-only: 17
inline constexpr FwParamId FWP_DEV_564 = 564;  // read-only: 1
// Kept in the list so that the number has a name and stays taken. Reusing 565 for something else
// would put two rows with the same id in the table and fail the build check.
inline constexpr FwParamId FWP_DEV_565 = 565;  // not served
// Class 0x300, the last device class, starts here with 769 (0x301). Most ids from here to 814 name
// operations, such as start, stop, create and move, more than stored settings.
inline constexpr FwParamId FWP_CAM_POINT = 769;
inline constexpr FwParamId FWP_CAM_CONFIG = 770;
inline constexpr FwParamId FWP_CAM_TABLE_INIT = 772;
// The 12 data bytes of FWP_CAM_CONFIG: a table's three configuration bytes.
struct CamConfigData {
  // Holds the fields below at their fixed offsets. Removing or resizing it moves periodic away
  // from byte 6 and trips the assertion after the struct.
  std::uint8_t reserved_00[6];
  std::uint8_t periodic;         // 6
  // Each field is a single byte, so the compiler has no reason to insert padding and the offsets
  // follow from the declaration order alone: 6 for periodic, then 7, then 8.
  std::uint8_t absolute_master;  // 7: on the master's own positions
  std::uint8_t absolute_slave;   // 8
  // Fills the block up to its full length: 6 + 1 + 1 + 1 + 3 = 12. A new field must take its bytes
  // from a reserved run so that the total does not change.
  std::uint8_t reserved_09[3];
};
// The struct mirrors a fixed byte layout, so a change in size or in the position of periodic has
// to stop the build. Checking offset 6 is enough to pin the two bytes after it only while they
// stay one byte each and in this order; swapping absolute_master and absolute_slave would still
// compile.
static_assert(sizeof(CamConfigData) == 12 && offsetof(CamConfigData, periodic) == 6);
inline constexpr FwParamId FWP_DEV_774 = 774;  // its data counted in 16-bit words
inline constexpr FwParamId FWP_EVENT_ENABLE = 776;
// Starting a write and asking for its state are two different ids: the state is read through 785,
// which sits after the MDAQ block and not beside 777 and 778.
inline constexpr FwParamId FWP_EEPROM_WRITE = 777;
inline constexpr FwParamId FWP_EEPROM_READ = 778;
// The six MDAQ ids run without a gap from 779 to 784, in the order configure, start, stop, reset,
// status, data.
inline constexpr FwParamId FWP_MDAQ_CONFIG = 779;
inline constexpr FwParamId FWP_MDAQ_START = 780;
inline constexpr FwParamId FWP_MDAQ_STOP = 781;
inline constexpr FwParamId FWP_MDAQ_RESET = 782;
inline constexpr FwParamId FWP_MDAQ_STATUS = 783;
inline constexpr FwParamId FWP_MDAQ_DATA = 784;
inline constexpr FwParamId FWP_DEV_785 = 785;  // an EEPROM write's state: always done
// The cylinder ids fill 804 to 811. The forward and backward inputs have separate ids at each
// step, 805 and 807 against 806 and 808, so a change to one direction usually needs its twin
// checked.
inline constexpr FwParamId FWP_CYL_CREATE = 804;
inline constexpr FwParamId FWP_CYL_FWD_INP_CFG = 805;
inline constexpr FwParamId FWP_CYL_BWD_INP_CFG = 806;
inline constexpr FwParamId FWP_CYL_FWD_INP_EXTRA = 807;
inline constexpr FwParamId FWP_CYL_BWD_INP_EXTRA = 808;
inline constexpr FwParamId FWP_CYL_MOVE = 809;
inline constexpr FwParamId FWP_CYL_STOP = 810;
inline constexpr FwParamId FWP_CYL_STATUS = 811;
// The next three ids work on the same kind of channel: 812 creates it, 813 sets its mode and 814
// reads its state.
inline constexpr FwParamId FWP_DEV_812 = 812;  // creates an input-event channel on a source
inline constexpr FwParamId FWP_DEV_813 = 813;  // an input-event channel's mode
inline constexpr FwParamId FWP_DEV_814 = 814;  // read: an input-event channel's state

// ---- Axis class ----
inline constexpr FwParamId FWP_AX_FEATURE_FLAGS = 1025;
// The feature limits, 1026 to 1028, are distinct from the axis's own limits at 1589 to 1591, which
// have similar names. The class differs as well: 1026 is 0x402, while 1589 is 0x635.
inline constexpr FwParamId FWP_AX_FEATURE_MAX_VEL = 1026;
inline constexpr FwParamId FWP_AX_FEATURE_MAX_ACC = 1027;
inline constexpr FwParamId FWP_AX_FEATURE_MAX_DEC = 1028;
inline constexpr FwParamId FWP_AX_1029 = 1029;  // read-only: the model's maximum jerk (a feature word)
inline constexpr FwParamId FWP_AX_1030 = 1030;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1031 = 1031;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1032 = 1032;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1033 = 1033;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1034 = 1034;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1035 = 1035;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1036 = 1036;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1037 = 1037;  // read-only: 1
// 1038 and 1039 are not ids, so the table steps straight from 1037 to 1040 and FwParamNameOf(1038)
// gives an empty view. The order check allows gaps and only rejects equal or falling numbers.
inline constexpr FwParamId FWP_AX_1040 = 1040;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1041 = 1041;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1042 = 1042;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1043 = 1043;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1044 = 1044;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1045 = 1045;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1046 = 1046;  // read-only: 0
inline constexpr FwParamId FWP_AX_1047 = 1047;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1048 = 1048;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1049 = 1049;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1050 = 1050;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1051 = 1051;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1052 = 1052;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1053 = 1053;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1054 = 1054;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1055 = 1055;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1056 = 1056;  // read-only: 7
inline constexpr FwParamId FWP_AX_1057 = 1057;  // read-only: 7
inline constexpr FwParamId FWP_AX_1058 = 1058;  // read-only: 7
inline constexpr FwParamId FWP_AX_1059 = 1059;  // read-only: 7
inline constexpr FwParamId FWP_AX_1060 = 1060;  // read-only: a word of the model's axis features
inline constexpr FwParamId FWP_AX_1061 = 1061;  // read-only: a word of the model's axis features
// Class 0x500 starts here, 1281 being 0x501. Low velocity, high velocity, acceleration,
// deceleration and jerk take five consecutive numbers, and the same order returns for homing at
// 1295, for jogging at 1723 and for groups at 2305.
inline constexpr FwParamId FWP_AX_VEL_LOW = 1281;
inline constexpr FwParamId FWP_AX_VEL_HIGH = 1282;
inline constexpr FwParamId FWP_AX_ACC = 1283;
inline constexpr FwParamId FWP_AX_DEC = 1284;
inline constexpr FwParamId FWP_AX_JERK = 1285;
inline constexpr FwParamId FWP_AX_HOME_MODE_EX = 1286;
inline constexpr FwParamId FWP_AX_HOME_EX_SWITCH_MODE = 1287;
inline constexpr FwParamId FWP_AX_HOME_CROSS_DIS = 1288;
// Homing has its own motion profile, separate from 1281 to 1285. Setting the ordinary velocity ids
// addresses different parameters from these.
inline constexpr FwParamId FWP_AX_HOME_VEL_LOW = 1295;
inline constexpr FwParamId FWP_AX_HOME_VEL_HIGH = 1296;
inline constexpr FwParamId FWP_AX_HOME_ACC = 1297;
inline constexpr FwParamId FWP_AX_HOME_DEC = 1298;
inline constexpr FwParamId FWP_AX_HOME_JERK = 1299;
// Jerk as a percentage has an id of its own beside the plain jerk id, 1285. For homing the pair is
// 1299 and 1324, and for jogging 1727 and 1746.
inline constexpr FwParamId FWP_AX_JERK_PERCENT = 1323;  // ours
inline constexpr FwParamId FWP_AX_HOME_JERK_PERCENT = 1324;  // ours
// Class 0x600 starts here, 1587 being 0x633. It holds the bulk of the axis settings and runs up to
// 1754 (0x6DA).
inline constexpr FwParamId FWP_AX_PLS_PER_UNIT = 1587;
inline constexpr FwParamId FWP_AX_1588 = 1588;  // read: the axis's own index
inline constexpr FwParamId FWP_AX_MAX_VEL = 1589;
inline constexpr FwParamId FWP_AX_MAX_ACC = 1590;
inline constexpr FwParamId FWP_AX_MAX_DEC = 1591;
inline constexpr FwParamId FWP_AX_MAX_JERK = 1592;
inline constexpr FwParamId FWP_AX_PLS_IN_MDE = 1593;
inline constexpr FwParamId FWP_AX_PLS_IN_LOGIC = 1594;
inline constexpr FwParamId FWP_AX_PLS_OUT_MDE = 1596;
inline constexpr FwParamId FWP_AX_ALM_ENABLE = 1597;
inline constexpr FwParamId FWP_AX_ALM_LOGIC = 1598;
inline constexpr FwParamId FWP_AX_ALM_REACT = 1599;
inline constexpr FwParamId FWP_AX_INP_ENABLE = 1600;
inline constexpr FwParamId FWP_AX_INP_LOGIC = 1601;
inline constexpr FwParamId FWP_AX_ERC_LOGIC = 1602;
inline constexpr FwParamId FWP_AX_ERC_EN_MDE = 1605;
// These three cover both directions at once. Separate logic ids for PEL and MEL exist as well, at
// 1732 and 1733, so logic can be addressed through more than one number.
inline constexpr FwParamId FWP_AX_EL_ENABLE = 1610;
inline constexpr FwParamId FWP_AX_EL_LOGIC = 1611;
inline constexpr FwParamId FWP_AX_EL_REACT = 1612;
// MEL comes before PEL in each pair from here to 1618, while at 1732 and 1733 PEL comes first. Do
// not derive one direction's id from the other by a fixed step of +1.
inline constexpr FwParamId FWP_AX_SW_MEL_ENABLE = 1613;
inline constexpr FwParamId FWP_AX_SW_PEL_ENABLE = 1614;
inline constexpr FwParamId FWP_AX_SW_MEL_REACT = 1615;
inline constexpr FwParamId FWP_AX_SW_PEL_REACT = 1616;
inline constexpr FwParamId FWP_AX_SW_MEL_VALUE = 1617;
inline constexpr FwParamId FWP_AX_SW_PEL_VALUE = 1618;
inline constexpr FwParamId FWP_AX_ORG_LOGIC = 1625;
inline constexpr FwParamId FWP_AX_EZ_LOGIC = 1627;
inline constexpr FwParamId FWP_AX_BACKLASH_ENABLE = 1629;
inline constexpr FwParamId FWP_AX_BACKLASH_PULSES = 1630;
inline constexpr FwParamId FWP_AX_LATCH_LOGIC = 1637;
inline constexpr FwParamId FWP_AX_HOME_RESET_ENABLE = 1638;
// The compare settings here carry no "ours" mark, while the compare table, index, auto and data
// commands at 1797 to 1800 do. The two sets also lie in different classes, 0x600 and 0x700.
inline constexpr FwParamId FWP_AX_CMP_SRC = 1639;
inline constexpr FwParamId FWP_AX_CMP_METHOD = 1640;
inline constexpr FwParamId FWP_AX_CMP_PULSE_MODE = 1641;
inline constexpr FwParamId FWP_AX_CMP_PULSE_LOGIC = 1642;
inline constexpr FwParamId FWP_AX_CMP_PULSE_WIDTH = 1643;
inline constexpr FwParamId FWP_AX_CMP_ENABLE = 1644;
inline constexpr FwParamId FWP_AX_GEN_DO_ENABLE = 1646;
inline constexpr FwParamId FWP_AX_EXT_MASTER_SRC = 1647;
// A privately chosen number placed inside a run of client-visible ones: 1648 is 0x670, so it is
// still routed as an axis id, and an assertion at the end holds it there.
inline constexpr FwParamId FWP_AX_EXT_SEL_ENABLE = 1648;  // ours
inline constexpr FwParamId FWP_AX_EXT_PULSE_NUM = 1649;
inline constexpr FwParamId FWP_AX_EXT_PULSE_IN_MODE = 1653;
inline constexpr FwParamId FWP_AX_EXT_PRESET_NUM = 1654;
inline constexpr FwParamId FWP_AX_MODULE_RANGE = 1658;
inline constexpr FwParamId FWP_AX_CAM_DO_ENABLE = 1659;
inline constexpr FwParamId FWP_AX_CAM_DO_LO_LIMIT = 1661;
inline constexpr FwParamId FWP_AX_CAM_DO_HI_LIMIT = 1662;
inline constexpr FwParamId FWP_AX_1663 = 1663;  // a cam-output flag, 0 or 1
inline constexpr FwParamId FWP_AX_1664 = 1664;  // read-only: a cam-output word
inline constexpr FwParamId FWP_AX_CAM_DO_CMP_SRC = 1665;
inline constexpr FwParamId FWP_AX_CAM_DO_LOGIC = 1666;
inline constexpr FwParamId FWP_AX_BACKLASH_VEL = 1667;
inline constexpr FwParamId FWP_AX_1668 = 1668;
inline constexpr FwParamId FWP_AX_LATCH_EN = 1669;
inline constexpr FwParamId FWP_AX_PLS_IN_MAX_FREQ = 1670;
inline constexpr FwParamId FWP_AX_SIM_START_SOURCE = 1671;
inline constexpr FwParamId FWP_AX_ORG_REACT = 1672;
// IN1, IN2, IN4 and IN5 each take three consecutive ids, enable, react and logic, from 1673 to
// 1684. There is no IN3, so the input's digit cannot be used to compute an id: IN4 starts at 1679,
// two triples after IN1 and not three.
inline constexpr FwParamId FWP_AX_IN1_STOP_ENABLE = 1673;
inline constexpr FwParamId FWP_AX_IN1_STOP_REACT = 1674;
inline constexpr FwParamId FWP_AX_IN1_STOP_LOGIC = 1675;
inline constexpr FwParamId FWP_AX_IN2_STOP_ENABLE = 1676;
inline constexpr FwParamId FWP_AX_IN2_STOP_REACT = 1677;
inline constexpr FwParamId FWP_AX_IN2_STOP_LOGIC = 1678;
inline constexpr FwParamId FWP_AX_IN4_STOP_ENABLE = 1679;
inline constexpr FwParamId FWP_AX_IN4_STOP_REACT = 1680;
inline constexpr FwParamId FWP_AX_IN4_STOP_LOGIC = 1681;
inline constexpr FwParamId FWP_AX_IN5_STOP_ENABLE = 1682;
inline constexpr FwParamId FWP_AX_IN5_STOP_REACT = 1683;
inline constexpr FwParamId FWP_AX_IN5_STOP_LOGIC = 1684;
// The settings of the latch buffer are here in class 0x600, while its reset, data and count
// commands are at 1803 to 1805 in class 0x700. Code that handles the buffer as a whole must cover
// both ranges.
inline constexpr FwParamId FWP_AX_LATCH_BUF_ENABLE = 1685;
inline constexpr FwParamId FWP_AX_LATCH_BUF_MIN_DIST = 1686;
inline constexpr FwParamId FWP_AX_LATCH_BUF_EVENT_NUM = 1687;
inline constexpr FwParamId FWP_AX_LATCH_BUF_SOURCE = 1688;
inline constexpr FwParamId FWP_AX_LATCH_BUF_AXIS_ID = 1689;
inline constexpr FwParamId FWP_AX_LATCH_BUF_EDGE = 1690;
inline constexpr FwParamId FWP_AX_HOME_OFFSET_DISTANCE = 1692;
inline constexpr FwParamId FWP_AX_HOME_OFFSET_VEL = 1693;
inline constexpr FwParamId FWP_AX_1697 = 1697;  // the axis's sync mask
inline constexpr FwParamId FWP_AX_1698 = 1698;  // the gantry models' gantry value
// Each tolerance is an enable and a value on adjacent numbers, but the PEL pairs (1699 to 1702)
// and the MEL pairs (1710 to 1713) are apart, with unrelated ids between them.
inline constexpr FwParamId FWP_AX_PEL_TOLERANCE_ENABLE = 1699;
inline constexpr FwParamId FWP_AX_PEL_TOLERANCE_VALUE = 1700;
inline constexpr FwParamId FWP_AX_SW_PEL_TOLERANCE_ENABLE = 1701;
inline constexpr FwParamId FWP_AX_SW_PEL_TOLERANCE_VALUE = 1702;
inline constexpr FwParamId FWP_AX_CMP_PULSE_WIDTH_EX = 1705;
inline constexpr FwParamId FWP_AX_FEEDBACK_RATIO = 1706;
inline constexpr FwParamId FWP_AX_1707 = 1707;
inline constexpr FwParamId FWP_AX_1708 = 1708;
inline constexpr FwParamId FWP_AX_1709 = 1709;
inline constexpr FwParamId FWP_AX_MEL_TOLERANCE_ENABLE = 1710;
inline constexpr FwParamId FWP_AX_MEL_TOLERANCE_VALUE = 1711;
inline constexpr FwParamId FWP_AX_SW_MEL_TOLERANCE_ENABLE = 1712;
inline constexpr FwParamId FWP_AX_SW_MEL_TOLERANCE_VALUE = 1713;
inline constexpr FwParamId FWP_AX_FILTER_TIME = 1714;
inline constexpr FwParamId FWP_AX_MULTI_CMP_DEVIATION = 1715;
inline constexpr FwParamId FWP_AX_JOG_VL_TIME = 1716;
inline constexpr FwParamId FWP_AX_1717 = 1717;  // a set clears the reset value; read as a percentage
inline constexpr FwParamId FWP_AX_PULSE_OUT_REVERSE = 1718;
inline constexpr FwParamId FWP_AX_KILL_DEC = 1719;
inline constexpr FwParamId FWP_AX_PPU_DENOMINATOR = 1722;
inline constexpr FwParamId FWP_AX_JOG_VEL_LOW = 1723;
inline constexpr FwParamId FWP_AX_JOG_VEL_HIGH = 1724;
inline constexpr FwParamId FWP_AX_JOG_ACC = 1725;
inline constexpr FwParamId FWP_AX_JOG_DEC = 1726;
inline constexpr FwParamId FWP_AX_JOG_JERK = 1727;
inline constexpr FwParamId FWP_AX_1728 = 1728;  // the maximum error count
inline constexpr FwParamId FWP_AX_1731 = 1731;  // read-only
inline constexpr FwParamId FWP_AX_PEL_LOGIC = 1732;
inline constexpr FwParamId FWP_AX_MEL_LOGIC = 1733;
// The edge ids for the stop inputs were not put next to their enable, react and logic triples.
// They follow the input order 1, 2, 4, 5 from 1735 to 1738, and the offsets repeat it from 1739 to
// 1742.
inline constexpr FwParamId FWP_AX_IN1_STOP_EDGE = 1735;
inline constexpr FwParamId FWP_AX_IN2_STOP_EDGE = 1736;
inline constexpr FwParamId FWP_AX_IN4_STOP_EDGE = 1737;
inline constexpr FwParamId FWP_AX_IN5_STOP_EDGE = 1738;
inline constexpr FwParamId FWP_AX_IN1_OFFSET = 1739;
inline constexpr FwParamId FWP_AX_IN2_OFFSET = 1740;
inline constexpr FwParamId FWP_AX_IN4_OFFSET = 1741;
inline constexpr FwParamId FWP_AX_IN5_OFFSET = 1742;
inline constexpr FwParamId FWP_AX_1743 = 1743;  // read: 0
inline constexpr FwParamId FWP_AX_1744 = 1744;  // read: 0
inline constexpr FwParamId FWP_AX_1745 = 1745;  // read: 0
inline constexpr FwParamId FWP_AX_JOG_JERK_PERCENT = 1746;  // ours
inline constexpr FwParamId FWP_AX_SPECIAL_DI_0 = 1748;
inline constexpr FwParamId FWP_AX_SPECIAL_DI_1 = 1749;
inline constexpr FwParamId FWP_AX_SPECIAL_DI_2 = 1750;
inline constexpr FwParamId FWP_AX_SPECIAL_DI_3 = 1751;
inline constexpr FwParamId FWP_AX_1752 = 1752;  // simulated emergency input
inline constexpr FwParamId FWP_AX_1753 = 1753;  // simulated in-position input
inline constexpr FwParamId FWP_AX_1754 = 1754;  // simulated latch input
// Class 0x700, the last axis class, starts here with 1793 (0x701).
inline constexpr FwParamId FWP_AX_1793 = 1793;  // read: latch 0's position
inline constexpr FwParamId FWP_AX_1794 = 1794;  // read: latch 1's position
inline constexpr FwParamId FWP_AX_LATCH_RESET = 1795;  // ours
inline constexpr FwParamId FWP_AX_LATCH_TRIGGER = 1796;  // ours
inline constexpr FwParamId FWP_AX_CMP_TABLE = 1797;  // ours
inline constexpr FwParamId FWP_AX_CMP_INDEX = 1798;  // ours
inline constexpr FwParamId FWP_AX_CMP_AUTO = 1799;  // ours
inline constexpr FwParamId FWP_AX_CMP_DATA = 1800;  // ours
inline constexpr FwParamId FWP_AX_TANGENT = 1801;  // ours
inline constexpr FwParamId FWP_AX_HOME_PARAMS = 1802;  // ours
// The "ours" marks stop at 1802. This id and the next two are unmarked, so the rule that no client
// sends the private ids does not cover them.
inline constexpr FwParamId FWP_AX_LATCH_BUF_RESET = 1803;
inline constexpr FwParamId FWP_AX_LATCH_BUF_DATA = 1804;
inline constexpr FwParamId FWP_AX_LATCH_BUF_COUNT = 1805;

// ---- Group class ----
inline constexpr FwParamId FWP_GP_VEL_LOW = 2305;
// The listed group ids start at 2305 (0x901); none lies in class 0x800, although IsGroupParam
// accepts that class too.
inline constexpr FwParamId FWP_GP_VEL_HIGH = 2306;
inline constexpr FwParamId FWP_GP_ACC = 2307;
inline constexpr FwParamId FWP_GP_DEC = 2308;
inline constexpr FwParamId FWP_GP_JERK = 2309;
inline constexpr FwParamId FWP_GP_2310 = 2310;
inline constexpr FwParamId FWP_GP_REF_PLANE = 2312;
inline constexpr FwParamId FWP_GP_2313 = 2313;
// Unlike its axis counterparts 1323, 1324 and 1746, this percentage id is not marked "ours".
inline constexpr FwParamId FWP_GP_JERK_PERCENT = 2319;
inline constexpr FwParamId FWP_GP_2565 = 2565;
inline constexpr FwParamId FWP_GP_2567 = 2567;  // the group's blend time
inline constexpr FwParamId FWP_GP_SF_ENABLE = 2568;
inline constexpr FwParamId FWP_GP_HAND_MODE = 2569;
inline constexpr FwParamId FWP_GP_LENGTH_ARM1 = 2570;
inline constexpr FwParamId FWP_GP_LENGTH_ARM2 = 2571;
inline constexpr FwParamId FWP_GP_LENGTH_ARM3 = 2572;
inline constexpr FwParamId FWP_GP_CSYS = 2577;
inline constexpr FwParamId FWP_GP_JOG_AXIS = 2578;
inline constexpr FwParamId FWP_GP_RZ_COUPLING = 2579;
inline constexpr FwParamId FWP_GP_RZCF_NUMERATOR = 2580;
inline constexpr FwParamId FWP_GP_RZCF_DENOMINATOR = 2581;
inline constexpr FwParamId FWP_GP_RB_MODE = 2582;  // ours
// Reading has a side effect: the first read takes the flag and a second one finds it cleared. Read
// it in one place and keep the result, or one reader will hide the stop from another.
inline constexpr FwParamId FWP_GP_2819 = 2819;  // read: the input-stop flag, cleared by the read
inline constexpr FwParamId FWP_GP_PATH_INDEX_STATUS = 2820;  // ours

// One row of the name table. The rows stay ordered by id, so a new constant needs its row at the
// matching position.
struct FwParamName {
  FwParamId id;
  // Views a string literal, which lives as long as the program, so the row owns nothing and a
  // returned name can be kept without copying.
  std::string_view name;
};

// Every id above, in ascending order.
inline constexpr FwParamName kFwParamNames[] = {
    {FWP_DEV_MOTION_FEATURE_FLAGS, "FWP_DEV_MOTION_FEATURE_FLAGS"},
    {FWP_DEV_AXIS_COUNT, "FWP_DEV_AXIS_COUNT"},
    {FWP_DEV_IO_FEATURE_FLAGS, "FWP_DEV_IO_FEATURE_FLAGS"},
    {FWP_DEV_4, "FWP_DEV_4"},
    {FWP_DEV_5, "FWP_DEV_5"},
    {FWP_DEV_6, "FWP_DEV_6"},
    {FWP_DEV_7, "FWP_DEV_7"},
    {FWP_DEV_8, "FWP_DEV_8"},
    {FWP_DEV_9, "FWP_DEV_9"},
    {FWP_DEV_10, "FWP_DEV_10"},
    {FWP_DEV_EMG_FEATURE_FLAGS, "FWP_DEV_EMG_FEATURE_FLAGS"},
    {FWP_DEV_50, "FWP_DEV_50"},
    {FWP_DEV_51, "FWP_DEV_51"},
    {FWP_DEV_52, "FWP_DEV_52"},
    {FWP_DEV_54, "FWP_DEV_54"},
    {FWP_DEV_55, "FWP_DEV_55"},
    {FWP_DEV_56, "FWP_DEV_56"},
    {FWP_DEV_VERSION_219, "FWP_DEV_VERSION_219"},
    {FWP_DEV_251, "FWP_DEV_251"},
    {FWP_DEV_252, "FWP_DEV_252"},
    {FWP_DEV_258, "FWP_DEV_258"},
    {FWP_DEV_FW_VERSION, "FWP_DEV_FW_VERSION"},
    {FWP_DEV_530, "FWP_DEV_530"},
    {FWP_DEV_EMG_LOGIC, "FWP_DEV_EMG_LOGIC"},
    {FWP_DEV_EMG_FILTER_TIME, "FWP_DEV_EMG_FILTER_TIME"},
    {FWP_DEV_MULTI_CMP_AXIS_ENABLE, "FWP_DEV_MULTI_CMP_AXIS_ENABLE"},
    {FWP_DEV_MULTI_CMP_OUT_CHANNEL, "FWP_DEV_MULTI_CMP_OUT_CHANNEL"},
    {FWP_DEV_MULTI_CMP_PULSE_LOGIC, "FWP_DEV_MULTI_CMP_PULSE_LOGIC"},
    {FWP_DEV_MULTI_CMP_PULSE_WIDTH, "FWP_DEV_MULTI_CMP_PULSE_WIDTH"},
    {FWP_DEV_MULTI_TRIG_AUTO_EMPTY_EN, "FWP_DEV_MULTI_TRIG_AUTO_EMPTY_EN"},
    {FWP_DEV_MULTI_TRIG_PULSE_MODE, "FWP_DEV_MULTI_TRIG_PULSE_MODE"},
    {FWP_DEV_563, "FWP_DEV_563"},
    {FWP_DEV_564, "FWP_DEV_564"},
    {FWP_DEV_565, "FWP_DEV_565"},
    {FWP_CAM_POINT, "FWP_CAM_POINT"},
    {FWP_CAM_CONFIG, "FWP_CAM_CONFIG"},
    {FWP_CAM_TABLE_INIT, "FWP_CAM_TABLE_INIT"},
    {FWP_DEV_774, "FWP_DEV_774"},
    {FWP_EVENT_ENABLE, "FWP_EVENT_ENABLE"},
    {FWP_EEPROM_WRITE, "FWP_EEPROM_WRITE"},
    {FWP_EEPROM_READ, "FWP_EEPROM_READ"},
    {FWP_MDAQ_CONFIG, "FWP_MDAQ_CONFIG"},
    {FWP_MDAQ_START, "FWP_MDAQ_START"},
    {FWP_MDAQ_STOP, "FWP_MDAQ_STOP"},
    {FWP_MDAQ_RESET, "FWP_MDAQ_RESET"},
    {FWP_MDAQ_STATUS, "FWP_MDAQ_STATUS"},
    {FWP_MDAQ_DATA, "FWP_MDAQ_DATA"},
    {FWP_DEV_785, "FWP_DEV_785"},
    {FWP_CYL_CREATE, "FWP_CYL_CREATE"},
    {FWP_CYL_FWD_INP_CFG, "FWP_CYL_FWD_INP_CFG"},
    {FWP_CYL_BWD_INP_CFG, "FWP_CYL_BWD_INP_CFG"},
    {FWP_CYL_FWD_INP_EXTRA, "FWP_CYL_FWD_INP_EXTRA"},
    {FWP_CYL_BWD_INP_EXTRA, "FWP_CYL_BWD_INP_EXTRA"},
    {FWP_CYL_MOVE, "FWP_CYL_MOVE"},
    {FWP_CYL_STOP, "FWP_CYL_STOP"},
    {FWP_CYL_STATUS, "FWP_CYL_STATUS"},
    {FWP_DEV_812, "FWP_DEV_812"},
    {FWP_DEV_813, "FWP_DEV_813"},
    {FWP_DEV_814, "FWP_DEV_814"},
    {FWP_AX_FEATURE_FLAGS, "FWP_AX_FEATURE_FLAGS"},
    {FWP_AX_FEATURE_MAX_VEL, "FWP_AX_FEATURE_MAX_VEL"},
    {FWP_AX_FEATURE_MAX_ACC, "FWP_AX_FEATURE_MAX_ACC"},
    {FWP_AX_FEATURE_MAX_DEC, "FWP_AX_FEATURE_MAX_DEC"},
    {FWP_AX_1029, "FWP_AX_1029"},
    {FWP_AX_1030, "FWP_AX_1030"},
    {FWP_AX_1031, "FWP_AX_1031"},
    {FWP_AX_1032, "FWP_AX_1032"},
    {FWP_AX_1033, "FWP_AX_1033"},
    {FWP_AX_1034, "FWP_AX_1034"},
    {FWP_AX_1035, "FWP_AX_1035"},
    {FWP_AX_1036, "FWP_AX_1036"},
    {FWP_AX_1037, "FWP_AX_1037"},
    {FWP_AX_1040, "FWP_AX_1040"},
    {FWP_AX_1041, "FWP_AX_1041"},
    {FWP_AX_1042, "FWP_AX_1042"},
    {FWP_AX_1043, "FWP_AX_1043"},
    {FWP_AX_1044, "FWP_AX_1044"},
    {FWP_AX_1045, "FWP_AX_1045"},
    {FWP_AX_1046, "FWP_AX_1046"},
    {FWP_AX_1047, "FWP_AX_1047"},
    {FWP_AX_1048, "FWP_AX_1048"},
    {FWP_AX_1049, "FWP_AX_1049"},
    {FWP_AX_1050, "FWP_AX_1050"},
    {FWP_AX_1051, "FWP_AX_1051"},
    {FWP_AX_1052, "FWP_AX_1052"},
    {FWP_AX_1053, "FWP_AX_1053"},
    {FWP_AX_1054, "FWP_AX_1054"},
    {FWP_AX_1055, "FWP_AX_1055"},
    {FWP_AX_1056, "FWP_AX_1056"},
    {FWP_AX_1057, "FWP_AX_1057"},
    {FWP_AX_1058, "FWP_AX_1058"},
    {FWP_AX_1059, "FWP_AX_1059"},
    {FWP_AX_1060, "FWP_AX_1060"},
    {FWP_AX_1061, "FWP_AX_1061"},
    {FWP_AX_VEL_LOW, "FWP_AX_VEL_LOW"},
    {FWP_AX_VEL_HIGH, "FWP_AX_VEL_HIGH"},
    {FWP_AX_ACC, "FWP_AX_ACC"},
    {FWP_AX_DEC, "FWP_AX_DEC"},
    {FWP_AX_JERK, "FWP_AX_JERK"},
    {FWP_AX_HOME_MODE_EX, "FWP_AX_HOME_MODE_EX"},
    {FWP_AX_HOME_EX_SWITCH_MODE, "FWP_AX_HOME_EX_SWITCH_MODE"},
    {FWP_AX_HOME_CROSS_DIS, "FWP_AX_HOME_CROSS_DIS"},
    {FWP_AX_HOME_VEL_LOW, "FWP_AX_HOME_VEL_LOW"},
    {FWP_AX_HOME_VEL_HIGH, "FWP_AX_HOME_VEL_HIGH"},
    {FWP_AX_HOME_ACC, "FWP_AX_HOME_ACC"},
    {FWP_AX_HOME_DEC, "FWP_AX_HOME_DEC"},
    {FWP_AX_HOME_JERK, "FWP_AX_HOME_JERK"},
    {FWP_AX_JERK_PERCENT, "FWP_AX_JERK_PERCENT"},
    {FWP_AX_HOME_JERK_PERCENT, "FWP_AX_HOME_JERK_PERCENT"},
    {FWP_AX_PLS_PER_UNIT, "FWP_AX_PLS_PER_UNIT"},
    {FWP_AX_1588, "FWP_AX_1588"},
    {FWP_AX_MAX_VEL, "FWP_AX_MAX_VEL"},
    {FWP_AX_MAX_ACC, "FWP_AX_MAX_ACC"},
    {FWP_AX_MAX_DEC, "FWP_AX_MAX_DEC"},
    {FWP_AX_MAX_JERK, "FWP_AX_MAX_JERK"},
    {FWP_AX_PLS_IN_MDE, "FWP_AX_PLS_IN_MDE"},
    {FWP_AX_PLS_IN_LOGIC, "FWP_AX_PLS_IN_LOGIC"},
    {FWP_AX_PLS_OUT_MDE, "FWP_AX_PLS_OUT_MDE"},
    {FWP_AX_ALM_ENABLE, "FWP_AX_ALM_ENABLE"},
    {FWP_AX_ALM_LOGIC, "FWP_AX_ALM_LOGIC"},
    {FWP_AX_ALM_REACT, "FWP_AX_ALM_REACT"},
    {FWP_AX_INP_ENABLE, "FWP_AX_INP_ENABLE"},
    {FWP_AX_INP_LOGIC, "FWP_AX_INP_LOGIC"},
    {FWP_AX_ERC_LOGIC, "FWP_AX_ERC_LOGIC"},
    {FWP_AX_ERC_EN_MDE, "FWP_AX_ERC_EN_MDE"},
    {FWP_AX_EL_ENABLE, "FWP_AX_EL_ENABLE"},
    {FWP_AX_EL_LOGIC, "FWP_AX_EL_LOGIC"},
    {FWP_AX_EL_REACT, "FWP_AX_EL_REACT"},
    {FWP_AX_SW_MEL_ENABLE, "FWP_AX_SW_MEL_ENABLE"},
    {FWP_AX_SW_PEL_ENABLE, "FWP_AX_SW_PEL_ENABLE"},
    {FWP_AX_SW_MEL_REACT, "FWP_AX_SW_MEL_REACT"},
    {FWP_AX_SW_PEL_REACT, "FWP_AX_SW_PEL_REACT"},
    {FWP_AX_SW_MEL_VALUE, "FWP_AX_SW_MEL_VALUE"},
    {FWP_AX_SW_PEL_VALUE, "FWP_AX_SW_PEL_VALUE"},
    {FWP_AX_ORG_LOGIC, "FWP_AX_ORG_LOGIC"},
    {FWP_AX_EZ_LOGIC, "FWP_AX_EZ_LOGIC"},
    {FWP_AX_BACKLASH_ENABLE, "FWP_AX_BACKLASH_ENABLE"},
    {FWP_AX_BACKLASH_PULSES, "FWP_AX_BACKLASH_PULSES"},
    {FWP_AX_LATCH_LOGIC, "FWP_AX_LATCH_LOGIC"},
    {FWP_AX_HOME_RESET_ENABLE, "FWP_AX_HOME_RESET_ENABLE"},
    {FWP_AX_CMP_SRC, "FWP_AX_CMP_SRC"},
    {FWP_AX_CMP_METHOD, "FWP_AX_CMP_METHOD"},
    {FWP_AX_CMP_PULSE_MODE, "FWP_AX_CMP_PULSE_MODE"},
    {FWP_AX_CMP_PULSE_LOGIC, "FWP_AX_CMP_PULSE_LOGIC"},
    {FWP_AX_CMP_PULSE_WIDTH, "FWP_AX_CMP_PULSE_WIDTH"},
    {FWP_AX_CMP_ENABLE, "FWP_AX_CMP_ENABLE"},
    {FWP_AX_GEN_DO_ENABLE, "FWP_AX_GEN_DO_ENABLE"},
    {FWP_AX_EXT_MASTER_SRC, "FWP_AX_EXT_MASTER_SRC"},
    {FWP_AX_EXT_SEL_ENABLE, "FWP_AX_EXT_SEL_ENABLE"},
    {FWP_AX_EXT_PULSE_NUM, "FWP_AX_EXT_PULSE_NUM"},
    {FWP_AX_EXT_PULSE_IN_MODE, "FWP_AX_EXT_PULSE_IN_MODE"},
    {FWP_AX_EXT_PRESET_NUM, "FWP_AX_EXT_PRESET_NUM"},
    {FWP_AX_MODULE_RANGE, "FWP_AX_MODULE_RANGE"},
    {FWP_AX_CAM_DO_ENABLE, "FWP_AX_CAM_DO_ENABLE"},
    {FWP_AX_CAM_DO_LO_LIMIT, "FWP_AX_CAM_DO_LO_LIMIT"},
    {FWP_AX_CAM_DO_HI_LIMIT, "FWP_AX_CAM_DO_HI_LIMIT"},
    {FWP_AX_1663, "FWP_AX_1663"},
    {FWP_AX_1664, "FWP_AX_1664"},
    {FWP_AX_CAM_DO_CMP_SRC, "FWP_AX_CAM_DO_CMP_SRC"},
    {FWP_AX_CAM_DO_LOGIC, "FWP_AX_CAM_DO_LOGIC"},
    {FWP_AX_BACKLASH_VEL, "FWP_AX_BACKLASH_VEL"},
    {FWP_AX_1668, "FWP_AX_1668"},
    {FWP_AX_LATCH_EN, "FWP_AX_LATCH_EN"},
    {FWP_AX_PLS_IN_MAX_FREQ, "FWP_AX_PLS_IN_MAX_FREQ"},
    {FWP_AX_SIM_START_SOURCE, "FWP_AX_SIM_START_SOURCE"},
    {FWP_AX_ORG_REACT, "FWP_AX_ORG_REACT"},
    {FWP_AX_IN1_STOP_ENABLE, "FWP_AX_IN1_STOP_ENABLE"},
    {FWP_AX_IN1_STOP_REACT, "FWP_AX_IN1_STOP_REACT"},
    {FWP_AX_IN1_STOP_LOGIC, "FWP_AX_IN1_STOP_LOGIC"},
    {FWP_AX_IN2_STOP_ENABLE, "FWP_AX_IN2_STOP_ENABLE"},
    {FWP_AX_IN2_STOP_REACT, "FWP_AX_IN2_STOP_REACT"},
    {FWP_AX_IN2_STOP_LOGIC, "FWP_AX_IN2_STOP_LOGIC"},
    {FWP_AX_IN4_STOP_ENABLE, "FWP_AX_IN4_STOP_ENABLE"},
    {FWP_AX_IN4_STOP_REACT, "FWP_AX_IN4_STOP_REACT"},
    {FWP_AX_IN4_STOP_LOGIC, "FWP_AX_IN4_STOP_LOGIC"},
    {FWP_AX_IN5_STOP_ENABLE, "FWP_AX_IN5_STOP_ENABLE"},
    {FWP_AX_IN5_STOP_REACT, "FWP_AX_IN5_STOP_REACT"},
    {FWP_AX_IN5_STOP_LOGIC, "FWP_AX_IN5_STOP_LOGIC"},
    {FWP_AX_LATCH_BUF_ENABLE, "FWP_AX_LATCH_BUF_ENABLE"},
    {FWP_AX_LATCH_BUF_MIN_DIST, "FWP_AX_LATCH_BUF_MIN_DIST"},
    {FWP_AX_LATCH_BUF_EVENT_NUM, "FWP_AX_LATCH_BUF_EVENT_NUM"},
    {FWP_AX_LATCH_BUF_SOURCE, "FWP_AX_LATCH_BUF_SOURCE"},
    {FWP_AX_LATCH_BUF_AXIS_ID, "FWP_AX_LATCH_BUF_AXIS_ID"},
    {FWP_AX_LATCH_BUF_EDGE, "FWP_AX_LATCH_BUF_EDGE"},
    {FWP_AX_HOME_OFFSET_DISTANCE, "FWP_AX_HOME_OFFSET_DISTANCE"},
    {FWP_AX_HOME_OFFSET_VEL, "FWP_AX_HOME_OFFSET_VEL"},
    {FWP_AX_1697, "FWP_AX_1697"},
    {FWP_AX_1698, "FWP_AX_1698"},
    {FWP_AX_PEL_TOLERANCE_ENABLE, "FWP_AX_PEL_TOLERANCE_ENABLE"},
    {FWP_AX_PEL_TOLERANCE_VALUE, "FWP_AX_PEL_TOLERANCE_VALUE"},
    {FWP_AX_SW_PEL_TOLERANCE_ENABLE, "FWP_AX_SW_PEL_TOLERANCE_ENABLE"},
    {FWP_AX_SW_PEL_TOLERANCE_VALUE, "FWP_AX_SW_PEL_TOLERANCE_VALUE"},
    {FWP_AX_CMP_PULSE_WIDTH_EX, "FWP_AX_CMP_PULSE_WIDTH_EX"},
    {FWP_AX_FEEDBACK_RATIO, "FWP_AX_FEEDBACK_RATIO"},
    {FWP_AX_1707, "FWP_AX_1707"},
    {FWP_AX_1708, "FWP_AX_1708"},
    {FWP_AX_1709, "FWP_AX_1709"},
    {FWP_AX_MEL_TOLERANCE_ENABLE, "FWP_AX_MEL_TOLERANCE_ENABLE"},
    {FWP_AX_MEL_TOLERANCE_VALUE, "FWP_AX_MEL_TOLERANCE_VALUE"},
    {FWP_AX_SW_MEL_TOLERANCE_ENABLE, "FWP_AX_SW_MEL_TOLERANCE_ENABLE"},
    {FWP_AX_SW_MEL_TOLERANCE_VALUE, "FWP_AX_SW_MEL_TOLERANCE_VALUE"},
    {FWP_AX_FILTER_TIME, "FWP_AX_FILTER_TIME"},
    {FWP_AX_MULTI_CMP_DEVIATION, "FWP_AX_MULTI_CMP_DEVIATION"},
    {FWP_AX_JOG_VL_TIME, "FWP_AX_JOG_VL_TIME"},
    {FWP_AX_1717, "FWP_AX_1717"},
    {FWP_AX_PULSE_OUT_REVERSE, "FWP_AX_PULSE_OUT_REVERSE"},
    {FWP_AX_KILL_DEC, "FWP_AX_KILL_DEC"},
    {FWP_AX_PPU_DENOMINATOR, "FWP_AX_PPU_DENOMINATOR"},
    {FWP_AX_JOG_VEL_LOW, "FWP_AX_JOG_VEL_LOW"},
    {FWP_AX_JOG_VEL_HIGH, "FWP_AX_JOG_VEL_HIGH"},
    {FWP_AX_JOG_ACC, "FWP_AX_JOG_ACC"},
    {FWP_AX_JOG_DEC, "FWP_AX_JOG_DEC"},
    {FWP_AX_JOG_JERK, "FWP_AX_JOG_JERK"},
    {FWP_AX_1728, "FWP_AX_1728"},
    {FWP_AX_1731, "FWP_AX_1731"},
    {FWP_AX_PEL_LOGIC, "FWP_AX_PEL_LOGIC"},
    {FWP_AX_MEL_LOGIC, "FWP_AX_MEL_LOGIC"},
    {FWP_AX_IN1_STOP_EDGE, "FWP_AX_IN1_STOP_EDGE"},
    {FWP_AX_IN2_STOP_EDGE, "FWP_AX_IN2_STOP_EDGE"},
    {FWP_AX_IN4_STOP_EDGE, "FWP_AX_IN4_STOP_EDGE"},
    {FWP_AX_IN5_STOP_EDGE, "FWP_AX_IN5_STOP_EDGE"},
    {FWP_AX_IN1_OFFSET, "FWP_AX_IN1_OFFSET"},
    {FWP_AX_IN2_OFFSET, "FWP_AX_IN2_OFFSET"},
    {FWP_AX_IN4_OFFSET, "FWP_AX_IN4_OFFSET"},
    {FWP_AX_IN5_OFFSET, "FWP_AX_IN5_OFFSET"},
    {FWP_AX_1743, "FWP_AX_1743"},
    {FWP_AX_1744, "FWP_AX_1744"},
    {FWP_AX_1745, "FWP_AX_1745"},
    {FWP_AX_JOG_JERK_PERCENT, "FWP_AX_JOG_JERK_PERCENT"},
    {FWP_AX_SPECIAL_DI_0, "FWP_AX_SPECIAL_DI_0"},
    {FWP_AX_SPECIAL_DI_1, "FWP_AX_SPECIAL_DI_1"},
    {FWP_AX_SPECIAL_DI_2, "FWP_AX_SPECIAL_DI_2"},
    {FWP_AX_SPECIAL_DI_3, "FWP_AX_SPECIAL_DI_3"},
    {FWP_AX_1752, "FWP_AX_1752"},
    {FWP_AX_1753, "FWP_AX_1753"},
    {FWP_AX_1754, "FWP_AX_1754"},
    {FWP_AX_1793, "FWP_AX_1793"},
    {FWP_AX_1794, "FWP_AX_1794"},
    {FWP_AX_LATCH_RESET, "FWP_AX_LATCH_RESET"},
    {FWP_AX_LATCH_TRIGGER, "FWP_AX_LATCH_TRIGGER"},
    {FWP_AX_CMP_TABLE, "FWP_AX_CMP_TABLE"},
    {FWP_AX_CMP_INDEX, "FWP_AX_CMP_INDEX"},
    {FWP_AX_CMP_AUTO, "FWP_AX_CMP_AUTO"},
    {FWP_AX_CMP_DATA, "FWP_AX_CMP_DATA"},
    {FWP_AX_TANGENT, "FWP_AX_TANGENT"},
    {FWP_AX_HOME_PARAMS, "FWP_AX_HOME_PARAMS"},
    {FWP_AX_LATCH_BUF_RESET, "FWP_AX_LATCH_BUF_RESET"},
    {FWP_AX_LATCH_BUF_DATA, "FWP_AX_LATCH_BUF_DATA"},
    {FWP_AX_LATCH_BUF_COUNT, "FWP_AX_LATCH_BUF_COUNT"},
    {FWP_GP_VEL_LOW, "FWP_GP_VEL_LOW"},
    {FWP_GP_VEL_HIGH, "FWP_GP_VEL_HIGH"},
    {FWP_GP_ACC, "FWP_GP_ACC"},
    {FWP_GP_DEC, "FWP_GP_DEC"},
    {FWP_GP_JERK, "FWP_GP_JERK"},
    {FWP_GP_2310, "FWP_GP_2310"},
    {FWP_GP_REF_PLANE, "FWP_GP_REF_PLANE"},
    {FWP_GP_2313, "FWP_GP_2313"},
    {FWP_GP_JERK_PERCENT, "FWP_GP_JERK_PERCENT"},
    {FWP_GP_2565, "FWP_GP_2565"},
    {FWP_GP_2567, "FWP_GP_2567"},
    {FWP_GP_SF_ENABLE, "FWP_GP_SF_ENABLE"},
    {FWP_GP_HAND_MODE, "FWP_GP_HAND_MODE"},
    {FWP_GP_LENGTH_ARM1, "FWP_GP_LENGTH_ARM1"},
    {FWP_GP_LENGTH_ARM2, "FWP_GP_LENGTH_ARM2"},
    {FWP_GP_LENGTH_ARM3, "FWP_GP_LENGTH_ARM3"},
    {FWP_GP_CSYS, "FWP_GP_CSYS"},
    {FWP_GP_JOG_AXIS, "FWP_GP_JOG_AXIS"},
    {FWP_GP_RZ_COUPLING, "FWP_GP_RZ_COUPLING"},
    {FWP_GP_RZCF_NUMERATOR, "FWP_GP_RZCF_NUMERATOR"},
    {FWP_GP_RZCF_DENOMINATOR, "FWP_GP_RZCF_DENOMINATOR"},
    {FWP_GP_RB_MODE, "FWP_GP_RB_MODE"},
    {FWP_GP_2819, "FWP_GP_2819"},
    {FWP_GP_PATH_INDEX_STATUS, "FWP_GP_PATH_INDEX_STATUS"},
};

// The name of an id, or an empty view for a number that is no id.
constexpr std::string_view FwParamNameOf(std::uint32_t id) {
  // A linear scan that makes no use of the ascending order, so a lookup for an unknown number
  // visits every row. Being constexpr, it can also run at compile time.
  for (const auto& p : kFwParamNames) {
    // The comparison is made at 32 bits, so 65537 does not match id 1. Casting the argument to
    // FwParamId first would cut it to 1 and return a wrong name. Ids are unique, so the first
    // match is the only one.
    if (p.id == id) return p.name;
  }
  // The empty view has a null data pointer, so test empty() before handing the name to code that
  // expects a C string.
  return {};
}

namespace detail {
// Compares neighbouring rows only. That is enough, because if each id is greater than the one
// before it, no two ids anywhere in the table can be equal.
constexpr bool FwParamIdsAscendAndUnique() {
  // Starts at 1 since each step looks back one row. Taking the size from the array keeps the check
  // complete when rows are added.
  for (std::size_t i = 1; i < std::size(kFwParamNames); ++i) {
    // Using >= catches both mistakes: a repeated id, such as 1705 after 1705, and a row out of
    // place, such as 1706 before 1705. A gap such as 1037 then 1040 passes.
    if (kFwParamNames[i - 1].id >= kFwParamNames[i].id) return false;
  }
  return true;
}
}  // namespace detail
// This also fails for unique ids in the wrong order, so look for a misplaced row as well as a
// duplicate. It sees only what is in the table: a constant declared without a row still compiles
// and its name comes back empty, so add the two together.
static_assert(detail::FwParamIdsAscendAndUnique(), "firmware parameter ids must be unique");
// From here on, each id marked "ours" is held to its class. An id moved out of the axis range
// would have its index byte read as something other than an axis; 1323 is 0x52B, class 0x500, and
// passes. Add a line here for any new private id.
static_assert(IsAxisParam(FWP_AX_JERK_PERCENT));
static_assert(IsAxisParam(FWP_AX_HOME_JERK_PERCENT));
static_assert(IsAxisParam(FWP_AX_EXT_SEL_ENABLE));
static_assert(IsAxisParam(FWP_AX_JOG_JERK_PERCENT));
static_assert(IsAxisParam(FWP_AX_LATCH_RESET));
static_assert(IsAxisParam(FWP_AX_LATCH_TRIGGER));
static_assert(IsAxisParam(FWP_AX_CMP_TABLE));
static_assert(IsAxisParam(FWP_AX_CMP_INDEX));
static_assert(IsAxisParam(FWP_AX_CMP_AUTO));
static_assert(IsAxisParam(FWP_AX_CMP_DATA));
static_assert(IsAxisParam(FWP_AX_TANGENT));
static_assert(IsAxisParam(FWP_AX_HOME_PARAMS));
// The private group ids get the matching check: 2582 is 0xA16 and 2820 is 0xB04, both within 0x800
// to 0xB00.
static_assert(IsGroupParam(FWP_GP_RB_MODE));
static_assert(IsGroupParam(FWP_GP_PATH_INDEX_STATUS));

}  // namespace simcard
