// The protocol's numbers: code formula, the code table against the records,
// and the byte layout of the mailbox message.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"

namespace {

using namespace simcard;

// The expected values hold 0x9C41 in the upper 16 bits and the function number shifted left by two
// in the lower: 0x900 becomes 0x2400 and 0xB0B becomes 0x2C2C. In the Windows control code layout
// the zero low bits mean buffered transfer, and zero bits 14 and 15 mean any access.
TEST(ControlCodes, FormulaAtBothEndsOfBothRanges) {
  EXPECT_EQ(IoctlCodeOf(0x900), 0x9C412400u);
  EXPECT_EQ(IoctlCodeOf(0x9C5), 0x9C412714u);
  EXPECT_EQ(IoctlCodeOf(0xB01), 0x9C412C04u);
  EXPECT_EQ(IoctlCodeOf(0xB0B), 0x9C412C2Cu);
  EXPECT_EQ(IOCTL_DEV_OPEN, 0x9C412400u);
  EXPECT_EQ(IOCTL_DEV_READ_MAILBOX, 0x9C41264Cu);
  EXPECT_EQ(IOCTL_RB_MOVE_ARC, 0x9C412C2Cu);
  // The way back from code to number: the low half 0x2708 shifted right by two is 0x9C2.
  EXPECT_EQ(IoctlFunctionOf(IOCTL_AX_READ_PARAMS), 0x9C2u);
}

// Walks the whole table once for the rules every entry must keep, then pins the totals and a few
// entries whose sizes are special.
TEST(ControlCodes, TableIsConsistent) {
  std::set<IoctlCode> codes;
  std::set<std::string> names;
  int not_sent = 0;
  for (const ControlCodeInfo& info : kControlCodes) {
    SCOPED_TRACE(info.name);
    // The insert reports false on a duplicate, so two entries with one code, which a lookup could
    // not tell apart, fail here.
    EXPECT_TRUE(codes.insert(info.code).second);
    EXPECT_TRUE(names.insert(info.name).second);
    EXPECT_EQ(info.code, IoctlCodeOf(info.function));
    EXPECT_TRUE((info.function >= 0x900 && info.function <= 0x9C5) ||
                (info.function >= 0xB01 && info.function <= 0xB0B));
    // Compares addresses, not contents: the lookup must return the table's own element. The loop
    // therefore has to bind info by reference, as a copy would never match.
    EXPECT_EQ(FindControlCode(info.code), &info);
    // An entry without a status word carries a marker instead of an offset, so the arithmetic
    // below must not see it. For the others the four bytes must be aligned and lie wholly inside
    // the reply: with a 24-byte reply the last offset allowed is 20.
    if (info.status_offset != kNoStatus) {
      EXPECT_EQ(info.status_offset % 4, 0);
      EXPECT_LE(static_cast<std::uint32_t>(info.status_offset) + 4, info.reply_size);
    }
    if (info.kind == RequestSize::kNotSent) ++not_sent;
    // A reply is as long as its request, which lets one record serve both directions.
    if (info.code != IOCTL_DEV_CLOSE) {
      EXPECT_EQ(info.reply_size, info.request_size);
    }
    EXPECT_LE(info.reply_size, kMaxReplySize);
  }
  // The two ranges have room for 198 + 11 = 209 numbers, so 133 entries leave gaps. Adding or
  // removing an entry means changing this total, and the one below if its kind is kNotSent.
  EXPECT_EQ(codes.size(), 133u);
  EXPECT_EQ(not_sent, 7);
  // 0x906 lies inside the first range but has no entry: the lookup answers null for a gap, so
  // callers have to test the result.
  EXPECT_EQ(FindControlCode(IoctlCodeOf(0x906)), nullptr);

  const ControlCodeInfo* close = FindControlCode(IOCTL_DEV_CLOSE);
  EXPECT_EQ(close->request_size, 0u);
  EXPECT_EQ(close->reply_size, 0u);
  EXPECT_EQ(close->status_offset, kNoStatus);
  const ControlCodeInfo* table = FindControlCode(IOCTL_AX_SET_CMP_TABLE);
  // The size sent for this code depends on the number of points: 24 + 4 * 32 = 152 bytes here. The
  // table's own request_size cannot express that, and the reply brings back only the head.
  EXPECT_EQ(DriverRequestSize(*table, kCmpTableChunkPoints), 24u + 4u * 32u);
  EXPECT_EQ(table->reply_size, kCmpTableHeadSize);
  // The sizes the driver sends where the service's own reading demanded more.
  EXPECT_EQ(FindControlCode(IOCTL_DAQ_DO_SET_BYTE)->request_size, 16u);
  EXPECT_EQ(FindControlCode(IOCTL_RB_SET_MODE)->request_size, 56u);
}

// Each record is as long as its codes' requests and has its status word
// where the table says.
TEST(ControlCodes, RecordsMatchTheTable) {
  // Pairs a code with the record its request is laid out as. Several codes share one record, so
  // resizing GpCmdRequest, for example, breaks more than one row. Not every code of the table is
  // listed, so a new record is covered only once its row is added here.
  struct Row {
    IoctlCode code;
    std::size_t size;
  } rows[] = {
      {IOCTL_DEV_OPEN, sizeof(DevOpenInfo)},
      {IOCTL_GET_LAST_ERROR, sizeof(LastErrorRequest)},
      {IOCTL_DEV_READ_EEPROM, sizeof(EepromBlock)},
      {IOCTL_DEV_WRITE_EEPROM, sizeof(EepromBlock)},
      {IOCTL_ENABLE_MOTION_EVENT, sizeof(MotionEventBlock)},
      {IOCTL_CHECK_MOTION_EVENT, sizeof(MotionEventBlock)},
      {IOCTL_CANCEL_CHECK_EVENT, sizeof(CancelEventRequest)},
      {IOCTL_CYL_ENABLE_EVENT, sizeof(CylEventBlock)},
      {IOCTL_CYL_CHECK_EVENT, sizeof(CylEventBlock)},
      {IOCTL_DEV_CAM_TABLE_INIT, sizeof(CamTableHead)},
      {IOCTL_DEV_CONFIG_CAM_TABLE, sizeof(CamConfigRequest)},
      {IOCTL_DEV_CAM_POINT, sizeof(CamSegmentRequest)},
      {IOCTL_DEV_MDAQ_CONFIG, sizeof(MDaqConfigRequest)},
      {IOCTL_DEV_MDAQ_GET_CONFIG, sizeof(MDaqConfigRequest)},
      {IOCTL_DEV_MDAQ_START, sizeof(MDaqCmdRequest)},
      {IOCTL_DEV_MDAQ_RESET, sizeof(MDaqCmdRequest)},
      {IOCTL_DEV_MDAQ_GET_STATUS, sizeof(MDaqStatusRequest)},
      {IOCTL_DEV_MDAQ_GET_DATA, sizeof(MDaqDataBlock)},
      {IOCTL_DEV_READ_MAILBOX, sizeof(MailboxMessage)},
      {IOCTL_DEV_WRITE_MAILBOX, sizeof(MailboxMessage)},
      {IOCTL_DAQ_DI_GET_BYTE, sizeof(DaqByteRequest)},
      {IOCTL_DAQ_DO_SET_BYTE, sizeof(DaqByteRequest)},
      {IOCTL_DAQ_AI_GET_RAW_DATA, sizeof(DaqByteRequest)},
      {IOCTL_DAQ_DI_GET_BIT, sizeof(DaqBitRequest)},
      {IOCTL_DAQ_DO_SET_BIT, sizeof(DaqBitRequest)},
      {IOCTL_AX_CLOSE, sizeof(AxCmdRequest)},
      {IOCTL_AX_GET_STATE, sizeof(AxCmdRequest)},
      {IOCTL_AX_GET_LATCH_FLAG, sizeof(AxCmdRequest)},
      {IOCTL_AX_GET_CMD_POSITION, sizeof(AxValueRequest)},
      {IOCTL_AX_GET_MACH_POSITION, sizeof(AxValueRequest)},
      {IOCTL_AX_DO_SET_BIT, sizeof(AxValueRequest)},
      {IOCTL_AX_STOP_DEC_EX, sizeof(AxValueRequest)},
      {IOCTL_AX_GET_CMP_DATA, sizeof(AxCmpDataRequest)},
      {IOCTL_AX_OPEN, sizeof(AxOpenRequest)},
      {IOCTL_AX_SET_PROPERTY, sizeof(AxPropRequest)},
      {IOCTL_AX_READ_PARAMS, sizeof(AxParamSnapshot)},
      {IOCTL_AX_MOVE_REL, sizeof(AxMoveRequest)},
      {IOCTL_AX_SIM_START_SUSPEND_VEL, sizeof(AxMoveRequest)},
      {IOCTL_AX_MOVE_CMD28, sizeof(AxMoveRequest)},
      {IOCTL_AX_MOVE_VEL, sizeof(AxVelRequest)},
      {IOCTL_AX_JOG, sizeof(AxVelRequest)},
      {IOCTL_AX_MOVE_IMPOSE, sizeof(AxImposeRequest)},
      {IOCTL_AX_HOME, sizeof(AxHomeRequest)},
      {IOCTL_AX_SET_HOME_PARAMS, sizeof(AxHomeRequest)},
      {IOCTL_AX_HOME_EX, sizeof(AxHomeExRequest)},
      {IOCTL_AX_CHANGE_VEL, sizeof(AxChangeVelRequest)},
      {IOCTL_AX_CHANGE_VEL_EX, sizeof(AxChangeVelRequest)},
      {IOCTL_AX_SET_EXT_DRIVE, sizeof(AxExtDriveRequest)},
      {IOCTL_AX_GEAR_IN_AX, sizeof(AxGearRequest)},
      {IOCTL_AX_GANTRY_IN_AX, sizeof(AxGantryRequest)},
      {IOCTL_AX_TANGENT_IN_GP, sizeof(AxTangentRequest)},
      {IOCTL_AX_CAM_IN_AX, sizeof(AxCamRequest)},
      {IOCTL_AX_PHASE_AX, sizeof(AxPhaseRequest)},
      {IOCTL_AX_SET_CMP_AUTO, sizeof(AxCmpAutoRequest)},
      {IOCTL_AX_CHANGE_CMP_INDEX, sizeof(AxCmpIndexRequest)},
      {IOCTL_AX_GET_LATCH_DATA, sizeof(AxLatchDataRequest)},
      {IOCTL_GP_ADD_AXIS, sizeof(GpAddAxisRequest)},
      {IOCTL_GP_REM_AXIS, sizeof(GpCmdRequest)},
      {IOCTL_GP_GET_STATE, sizeof(GpCmdRequest)},
      {IOCTL_RB_OPEN, sizeof(GpCmdRequest)},
      {IOCTL_GP_STOP_DEC, sizeof(GpStopRequest)},
      {IOCTL_GP_CHANGE_VEL, sizeof(GpVelRequest)},
      {IOCTL_GP_OPEN, sizeof(GpOpenRequest)},
      {IOCTL_GP_MOVE_LINEAR_REL, sizeof(GpMoveRequest)},
      {IOCTL_GP_MOVE_DIRECT_ALT, sizeof(GpMoveRequest)},
      {IOCTL_RB_MOVE_LINEAR_ABS, sizeof(GpMoveRequest)},
      {IOCTL_GP_MOVE_CIRCULAR_ABS, sizeof(GpArcRequest)},
      {IOCTL_RB_MOVE_ARC, sizeof(GpArcRequest)},
      {IOCTL_GP_MOVE_HELIX, sizeof(GpHelixRequest)},
      {IOCTL_GP_MOVE_HELIX_ALT, sizeof(GpHelixRequest)},
      {IOCTL_GP_MOVE_3D_ARC_REL_V, sizeof(Gp3DArcRequest)},
      {IOCTL_GP_GET_CMD_POSITIONS, sizeof(GpCmdPositionsRequest)},
      {IOCTL_GP_GET_PATH_STATUS, sizeof(GpPathStatusRequest)},
      {IOCTL_GP_GET_PATH_INDEX_STATUS, sizeof(GpPathIndexStatusRequest)},
      {IOCTL_GP_MOVE_SEL_PATH, sizeof(GpSelPathRequest)},
      {IOCTL_GP_ADD_PATH, sizeof(PathBatch)},
      {IOCTL_RB_SET_MODE, sizeof(RbModeRequest)},
      {IOCTL_RB_SET_EXT_DRIVE, sizeof(RbExtDriveRequest)},
      {IOCTL_RB_JOG, sizeof(RbJogRequest)},
  };
  for (const Row& row : rows) {
    const ControlCodeInfo* info = FindControlCode(row.code);
    // Ends the test on a code the table lacks, since the next line reads through the pointer. A
    // wrong size is only an EXPECT, so the remaining rows are still compared.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->request_size, row.size) << info->name;
  }
  // The walk over the table only proves that an offset fits in the reply; these checks tie it to
  // the real field, so moving a member ahead of the status shows up even when the record's size
  // stays the same. The cast matches the table's signed offsets.
  EXPECT_EQ(FindControlCode(IOCTL_DEV_OPEN)->status_offset,
            static_cast<std::int32_t>(offsetof(DevOpenInfo, status)));
  EXPECT_EQ(FindControlCode(IOCTL_GP_ADD_PATH)->status_offset,
            static_cast<std::int32_t>(offsetof(PathBatch, status)));
  // In this record the status word that counts is answer_status.
  EXPECT_EQ(FindControlCode(IOCTL_GP_GET_STATE)->status_offset,
            static_cast<std::int32_t>(offsetof(GpCmdRequest, answer_status)));
  EXPECT_EQ(FindControlCode(IOCTL_GP_MOVE_3D_ARC_ABS)->status_offset,
            static_cast<std::int32_t>(offsetof(Gp3DArcRequest, status)));
}

// Gives each field a value whose bytes differ, so that a swapped order or a shifted field changes
// the image.
TEST(MailboxMessage, BytesAreLittleEndianAtTheirOffsets) {
  MailboxMessage m{};
  m.id = 0x0604;
  m.index = 3;
  m.sub_index = 0x11223344;
  m.word_count = 2;
  m.data[0] = 0xA1B2C3D4;
  // The last word checked, at 20 + 127 * 4 = 528 = 0x210, directly ahead of the status.
  m.data[127] = 0x01020304;
  m.status = 0x80000009;
  unsigned char bytes[sizeof m];
  // Copies the record as it lies in memory, so the expected order holds on a little-endian host
  // only; nothing converts the bytes.
  std::memcpy(bytes, &m, sizeof m);
  // The first four bytes belong to no field set above and stay zero from the initializer. After
  // them come id at 4, index at 8, sub_index at 12, word_count at 16 and the data from 20.
  const unsigned char expect_head[] = {0, 0, 0, 0, 0x04, 0x06, 0, 0, 3, 0, 0, 0,
                                       0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(bytes, expect_head, sizeof expect_head), 0);
  // Four bytes of data[127], then the status at 0x214, its top bit showing in the last byte.
  const unsigned char expect_tail[] = {0x04, 0x03, 0x02, 0x01, 0x09, 0, 0, 0x80};
  EXPECT_EQ(std::memcmp(bytes + 0x210, expect_tail, sizeof expect_tail), 0);
}

// Named objects are found by their exact text, so both sides must build the same string from the
// card's number. The pipe name writes it with a 0x prefix, the event names without one, all in
// lowercase hex.
TEST(Names, PipeAndEventNamesOfACard) {
  EXPECT_EQ(CardPipeName(0xA7000000), "\\\\.\\pipe\\KrvTessa\\0xa7000000");
  EXPECT_EQ(CardPipeName(0xA8003000), "\\\\.\\pipe\\KrvTessa\\0xa8003000");
  // On Windows the Global prefix puts the event in the namespace shared by all sessions, so a
  // process in another session can open it.
  EXPECT_EQ(MotionEventName(0xA7000000), "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_EVENTa7000000");
  EXPECT_EQ(IoUnitEventName(0xA9001000), "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_IOUNIT_EVENTa9001000");
}

}  // namespace
