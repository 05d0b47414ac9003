/*
 * Turns function numbers into 32-bit control codes and pairs each code with one row of sizes, so
 * that a sender and a receiver built from the same header agree on the shape of every message. A
 * code goes into FindControlCode, which scans the table and hands back its row. DriverRequestSize
 * then turns that row, and for the variable case a point count, into the number of bytes to send,
 * while the row's status offset tells where to look in the reply. The data is constant and the
 * functions are constexpr, so lookups can run at compile time and share no changing state.
 */
#pragma once
// Control codes of the card's pipe protocol, and the table of what each one
// carries: the request the driver library sends, the reply it expects and
// where the reply holds its status word. The driver library sends and sizes
// its requests from this table, and the card service builds its dispatch
// table from it at compile time (names, minimum request and reply, status
// offset; it adds only the handlers), so the two sides cannot disagree on a
// size. The one code the service serves with less than the announced reply,
// IOCTL_DEV_CAM_POINT, is marked in that dispatch table.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace simcard {

using IoctlCode = std::uint32_t;

// Device type 0x9C41, buffered, any access: the code of function f is
// 0x9C412400 + 4 * (f - 0x900).
constexpr IoctlCode IoctlCodeOf(std::uint32_t function) { return 0x9C410000u | (function << 2); }
// Undoes the shift of IoctlCodeOf: 0x9C412410 >> 2 is 0x27104904, and the 12-bit mask leaves
// 0x904. The mask drops the device type and the shift drops the two low bits, so neither is
// checked, and a code of another device type can give the same number. The way back holds only for
// functions up to 0xFFF: 0x1000 would spill past the field, giving code 0x9C414000, which comes
// back as 0.
constexpr std::uint32_t IoctlFunctionOf(IoctlCode code) { return (code >> 2) & 0xFFFu; }

// The function number is what fixes a code's value on the wire, so renumbering a constant breaks
// any peer built with the old value. The hex value at the end of each line is a plain comment that
// the compiler does not compare with the result. A new code needs a constant here, a row in
// kControlCodes and a higher count in the static_assert below the table.
inline constexpr IoctlCode IOCTL_DEV_OPEN = IoctlCodeOf(0x900);  // 0x9C412400
// The one code with an empty payload in both directions. Its row holds kNoStatus, so a caller must
// test for that before reading a status word, as there are no reply bytes to read it from.
inline constexpr IoctlCode IOCTL_DEV_CLOSE = IoctlCodeOf(0x901);  // 0x9C412404
inline constexpr IoctlCode IOCTL_AX_OPEN = IoctlCodeOf(0x902);  // 0x9C412408
inline constexpr IoctlCode IOCTL_AX_CLOSE = IoctlCodeOf(0x903);  // 0x9C41240C
inline constexpr IoctlCode IOCTL_AX_SET_PROPERTY = IoctlCodeOf(0x904);  // 0x9C412410
inline constexpr IoctlCode IOCTL_AX_GET_PROPERTY = IoctlCodeOf(0x905);  // 0x9C412414
// The numbering has gaps: 0x906 is skipped here, and 0x91D, 0x920 and others further down.
// FindControlCode returns null for the code of such a number, so a loop over the whole number
// range must expect nulls.
inline constexpr IoctlCode IOCTL_AX_GET_STATE = IoctlCodeOf(0x907);  // 0x9C41241C
inline constexpr IoctlCode IOCTL_AX_GET_CMD_POSITION = IoctlCodeOf(0x908);  // 0x9C412420
inline constexpr IoctlCode IOCTL_AX_SET_CMD_POSITION = IoctlCodeOf(0x909);  // 0x9C412424
inline constexpr IoctlCode IOCTL_AX_GET_ACTUAL_POSITION = IoctlCodeOf(0x90A);  // 0x9C412428
inline constexpr IoctlCode IOCTL_AX_SET_ACTUAL_POSITION = IoctlCodeOf(0x90B);  // 0x9C41242C
inline constexpr IoctlCode IOCTL_AX_GET_CMD_VELOCITY = IoctlCodeOf(0x90C);  // 0x9C412430
inline constexpr IoctlCode IOCTL_AX_GET_MOTION_IO = IoctlCodeOf(0x90D);  // 0x9C412434
inline constexpr IoctlCode IOCTL_AX_GET_MOTION_STATUS = IoctlCodeOf(0x90E);  // 0x9C412438
inline constexpr IoctlCode IOCTL_GET_LAST_ERROR = IoctlCodeOf(0x90F);  // 0x9C41243C
inline constexpr IoctlCode IOCTL_AX_MOVE_REL = IoctlCodeOf(0x910);  // 0x9C412440
// The status word is not the last word of this reply: it sits at offset 36 of 44 bytes, so 4 more
// bytes follow it. IOCTL_AX_JOG and IOCTL_RB_JOG share this layout, while IOCTL_AX_MOVE_REL ends
// with its status, at 44 of 48.
inline constexpr IoctlCode IOCTL_AX_MOVE_VEL = IoctlCodeOf(0x911);  // 0x9C412444
inline constexpr IoctlCode IOCTL_AX_STOP_DEC = IoctlCodeOf(0x912);  // 0x9C412448
inline constexpr IoctlCode IOCTL_AX_STOP_EMG = IoctlCodeOf(0x913);  // 0x9C41244C
// Takes 64 bytes where IOCTL_AX_HOME takes 52, though both keep the status word at offset 48. For
// the shorter message that is the last word; here 12 bytes come after it. An equal status offset
// therefore does not mean that two codes have equal sizes.
inline constexpr IoctlCode IOCTL_AX_HOME_EX = IoctlCodeOf(0x914);  // 0x9C412450
inline constexpr IoctlCode IOCTL_AX_RESET_ERROR = IoctlCodeOf(0x915);  // 0x9C412454
// The status word comes early, at offset 12 of 32, with 16 bytes behind it. IOCTL_GP_REM_AXIS has
// it at 16 of 24, so the two need separate layouts.
inline constexpr IoctlCode IOCTL_GP_ADD_AXIS = IoctlCodeOf(0x916);  // 0x9C412458
inline constexpr IoctlCode IOCTL_GP_REM_AXIS = IoctlCodeOf(0x917);  // 0x9C41245C
inline constexpr IoctlCode IOCTL_GP_CLOSE = IoctlCodeOf(0x918);  // 0x9C412460
inline constexpr IoctlCode IOCTL_GP_MOVE_LINEAR_REL = IoctlCodeOf(0x919);  // 0x9C412464
// The circular moves are 208 bytes with the status at 144, which leaves 60 bytes after it; the
// linear ones are 160 bytes with the status at 152. The relative and absolute forms of each kind
// agree in size and offset.
inline constexpr IoctlCode IOCTL_GP_MOVE_CIRCULAR_REL = IoctlCodeOf(0x91A);  // 0x9C412468
inline constexpr IoctlCode IOCTL_GP_MOVE_DIRECT = IoctlCodeOf(0x91B);  // 0x9C41246C
inline constexpr IoctlCode IOCTL_GP_GET_STATE = IoctlCodeOf(0x91C);  // 0x9C412470
inline constexpr IoctlCode IOCTL_GP_STOP_DEC = IoctlCodeOf(0x91E);  // 0x9C412478
inline constexpr IoctlCode IOCTL_GP_STOP_EMG = IoctlCodeOf(0x91F);  // 0x9C41247C
inline constexpr IoctlCode IOCTL_GP_RESET_ERROR = IoctlCodeOf(0x921);  // 0x9C412484
inline constexpr IoctlCode IOCTL_CHECK_MOTION_EVENT = IoctlCodeOf(0x922);  // 0x9C412488
inline constexpr IoctlCode IOCTL_ENABLE_MOTION_EVENT = IoctlCodeOf(0x923);  // 0x9C41248C
// The one code whose request grows with its content. The reply does not grow with it: it stays at
// 24 bytes with the status at 20, however many points were sent.
inline constexpr IoctlCode IOCTL_AX_SET_CMP_TABLE = IoctlCodeOf(0x924);  // 0x9C412490
inline constexpr IoctlCode IOCTL_AX_GET_CMP_DATA = IoctlCodeOf(0x925);  // 0x9C412494
inline constexpr IoctlCode IOCTL_GP_MOVE_LINEAR_ABS = IoctlCodeOf(0x926);  // 0x9C412498
inline constexpr IoctlCode IOCTL_GP_MOVE_CIRCULAR_ABS = IoctlCodeOf(0x927);  // 0x9C41249C
// Shares its layout with IOCTL_AX_CHANGE_VEL_EX, 32 bytes with the status at 12, so the two differ
// on the wire by their code alone as far as sizes go. A change to one row does not carry over to
// the other.
inline constexpr IoctlCode IOCTL_AX_CHANGE_VEL = IoctlCodeOf(0x928);  // 0x9C4124A0
inline constexpr IoctlCode IOCTL_AX_MOVE_ABS = IoctlCodeOf(0x929);  // 0x9C4124A4
// Has the sizes of IOCTL_GP_MOVE_DIRECT but is marked kNotSent. DriverRequestSize therefore gives
// 0 for this code and 160 for IOCTL_GP_MOVE_DIRECT, although both rows say 160.
inline constexpr IoctlCode IOCTL_GP_MOVE_DIRECT_ALT = IoctlCodeOf(0x933);  // 0x9C4124CC
inline constexpr IoctlCode IOCTL_CANCEL_CHECK_EVENT = IoctlCodeOf(0x934);  // 0x9C4124D0
// By far the largest message, at 81632 bytes each way; no other row goes above 536. Buffers that
// hold any code of the table must be sized for this one, and its sizes do not fit in 16 bits. The
// status word starts at 81624, so the reply has to arrive nearly whole before it can be read.
inline constexpr IoctlCode IOCTL_GP_ADD_PATH = IoctlCodeOf(0x936);  // 0x9C4124D8
inline constexpr IoctlCode IOCTL_GP_RESET_PATH = IoctlCodeOf(0x937);  // 0x9C4124DC
inline constexpr IoctlCode IOCTL_GP_GET_PATH_STATUS = IoctlCodeOf(0x938);  // 0x9C4124E0
inline constexpr IoctlCode IOCTL_AX_CHANGE_POS = IoctlCodeOf(0x939);  // 0x9C4124E4
inline constexpr IoctlCode IOCTL_GP_CHANGE_VEL = IoctlCodeOf(0x93A);  // 0x9C4124E8
inline constexpr IoctlCode IOCTL_AX_SET_EXT_DRIVE = IoctlCodeOf(0x93D);  // 0x9C4124F4
inline constexpr IoctlCode IOCTL_AX_DO_SET_BIT = IoctlCodeOf(0x93E);  // 0x9C4124F8
inline constexpr IoctlCode IOCTL_AX_DO_GET_BIT = IoctlCodeOf(0x93F);  // 0x9C4124FC
inline constexpr IoctlCode IOCTL_AX_DI_GET_BIT = IoctlCodeOf(0x940);  // 0x9C412500
inline constexpr IoctlCode IOCTL_DEV_READ_EEPROM = IoctlCodeOf(0x945);  // 0x9C412514
inline constexpr IoctlCode IOCTL_DEV_WRITE_EEPROM = IoctlCodeOf(0x946);  // 0x9C412518
// This code and its ABS and VEL counterparts all use 48 bytes with the status at 44. For the VEL
// form that differs from IOCTL_AX_MOVE_VEL, which is 44 bytes with the status at 36, so the layout
// of the plain velocity move cannot be reused for it.
inline constexpr IoctlCode IOCTL_AX_SIM_START_SUSPEND_REL = IoctlCodeOf(0x947);  // 0x9C41251C
inline constexpr IoctlCode IOCTL_AX_SIM_START = IoctlCodeOf(0x948);  // 0x9C412520
inline constexpr IoctlCode IOCTL_AX_SIM_STOP = IoctlCodeOf(0x949);  // 0x9C412524
inline constexpr IoctlCode IOCTL_AX_SIM_START_SUSPEND_ABS = IoctlCodeOf(0x94A);  // 0x9C412528
inline constexpr IoctlCode IOCTL_DAQ_DO_GET_BYTE = IoctlCodeOf(0x94B);  // 0x9C41252C
inline constexpr IoctlCode IOCTL_DAQ_DO_SET_BYTE = IoctlCodeOf(0x94C);  // 0x9C412530
// The DAQ bit codes, for reading and setting alike, take 20 bytes with the status at 16. The AX
// bit codes take 16 with the status at 12, so a request built for one family is 4 bytes off for
// the other.
inline constexpr IoctlCode IOCTL_DAQ_DO_GET_BIT = IoctlCodeOf(0x94D);  // 0x9C412534
inline constexpr IoctlCode IOCTL_DAQ_DO_SET_BIT = IoctlCodeOf(0x950);  // 0x9C412540
inline constexpr IoctlCode IOCTL_AX_GET_LATCH_DATA = IoctlCodeOf(0x954);  // 0x9C412550
inline constexpr IoctlCode IOCTL_AX_SET_CMP_DATA = IoctlCodeOf(0x958);  // 0x9C412560
inline constexpr IoctlCode IOCTL_AX_SET_CMP_AUTO = IoctlCodeOf(0x960);  // 0x9C412580
inline constexpr IoctlCode IOCTL_AX_MOVE_IMPOSE = IoctlCodeOf(0x967);  // 0x9C41259C
inline constexpr IoctlCode IOCTL_GP_GET_CMD_POSITIONS = IoctlCodeOf(0x968);  // 0x9C4125A0
inline constexpr IoctlCode IOCTL_AX_SIM_START_SUSPEND_VEL = IoctlCodeOf(0x969);  // 0x9C4125A4
inline constexpr IoctlCode IOCTL_AX_RESET_LATCH = IoctlCodeOf(0x96A);  // 0x9C4125A8
inline constexpr IoctlCode IOCTL_AX_GET_LATCH_FLAG = IoctlCodeOf(0x96B);  // 0x9C4125AC
inline constexpr IoctlCode IOCTL_AX_HOME = IoctlCodeOf(0x96C);  // 0x9C4125B0
inline constexpr IoctlCode IOCTL_GP_MOVE_PATH = IoctlCodeOf(0x96D);  // 0x9C4125B4
inline constexpr IoctlCode IOCTL_AX_TRIGGER_LATCH = IoctlCodeOf(0x96E);  // 0x9C4125B8
inline constexpr IoctlCode IOCTL_DAQ_DI_GET_BYTE = IoctlCodeOf(0x96F);  // 0x9C4125BC
inline constexpr IoctlCode IOCTL_DAQ_DI_GET_BIT = IoctlCodeOf(0x970);  // 0x9C4125C0
inline constexpr IoctlCode IOCTL_GP_GET_CMD_VEL = IoctlCodeOf(0x971);  // 0x9C4125C4
// Listed with the same 176 bytes and status offset 112 as IOCTL_GP_MOVE_HELIX, but as kNotSent, so
// the service still has a minimum to demand while the driver's request size comes out as 0.
inline constexpr IoctlCode IOCTL_GP_MOVE_HELIX_ALT = IoctlCodeOf(0x972);  // 0x9C4125C8
inline constexpr IoctlCode IOCTL_GP_MOVE_HELIX = IoctlCodeOf(0x973);  // 0x9C4125CC
inline constexpr IoctlCode IOCTL_GP_MOVE_SEL_PATH = IoctlCodeOf(0x974);  // 0x9C4125D0
inline constexpr IoctlCode IOCTL_GP_GET_PATH_INDEX_STATUS = IoctlCodeOf(0x975);  // 0x9C4125D4
inline constexpr IoctlCode IOCTL_DEV_CAM_TABLE_INIT = IoctlCodeOf(0x976);  // 0x9C4125D8
inline constexpr IoctlCode IOCTL_DEV_CONFIG_CAM_TABLE = IoctlCodeOf(0x977);  // 0x9C4125DC
inline constexpr IoctlCode IOCTL_AX_CAM_IN_AX = IoctlCodeOf(0x978);  // 0x9C4125E0
inline constexpr IoctlCode IOCTL_AX_GEAR_IN_AX = IoctlCodeOf(0x979);  // 0x9C4125E4
inline constexpr IoctlCode IOCTL_AX_GANTRY_IN_AX = IoctlCodeOf(0x97A);  // 0x9C4125E8
inline constexpr IoctlCode IOCTL_AX_TANGENT_IN_GP = IoctlCodeOf(0x97B);  // 0x9C4125EC
inline constexpr IoctlCode IOCTL_AX_SET_HOME_PARAMS = IoctlCodeOf(0x981);  // 0x9C412604
inline constexpr IoctlCode IOCTL_DAQ_AI_GET_RAW_DATA = IoctlCodeOf(0x982);  // 0x9C412608
inline constexpr IoctlCode IOCTL_DAQ_AI_GET_DATA_ALT = IoctlCodeOf(0x983);  // 0x9C41260C
inline constexpr IoctlCode IOCTL_DAQ_AI_GET_CURR_DATA = IoctlCodeOf(0x984);  // 0x9C412610
// The status word sits at offset 12 of the announced 88 bytes, so the first 16 bytes of the reply
// are enough to read it. That matters because this reply may be shorter than the announced size.
inline constexpr IoctlCode IOCTL_DEV_CAM_POINT = IoctlCodeOf(0x985);  // 0x9C412614
inline constexpr IoctlCode IOCTL_DEV_MDAQ_CONFIG = IoctlCodeOf(0x98B);  // 0x9C41262C
inline constexpr IoctlCode IOCTL_DEV_MDAQ_START = IoctlCodeOf(0x98C);  // 0x9C412630
inline constexpr IoctlCode IOCTL_DEV_MDAQ_STOP = IoctlCodeOf(0x98D);  // 0x9C412634
inline constexpr IoctlCode IOCTL_DEV_MDAQ_RESET = IoctlCodeOf(0x98E);  // 0x9C412638
// The status word comes before the bulk of the reply: it occupies bytes 16 to 19, and 512 of the
// 532 bytes follow it. The mailbox codes are the other way round, with the status as the last word
// at 532 of 536.
inline constexpr IoctlCode IOCTL_DEV_MDAQ_GET_DATA = IoctlCodeOf(0x98F);  // 0x9C41263C
inline constexpr IoctlCode IOCTL_DEV_MDAQ_GET_STATUS = IoctlCodeOf(0x990);  // 0x9C412640
inline constexpr IoctlCode IOCTL_DEV_MDAQ_GET_CONFIG = IoctlCodeOf(0x991);  // 0x9C412644
inline constexpr IoctlCode IOCTL_DEV_WRITE_MAILBOX = IoctlCodeOf(0x992);  // 0x9C412648
inline constexpr IoctlCode IOCTL_DEV_READ_MAILBOX = IoctlCodeOf(0x993);  // 0x9C41264C
inline constexpr IoctlCode IOCTL_GP_PAUSE_MOTION = IoctlCodeOf(0x994);  // 0x9C412650
inline constexpr IoctlCode IOCTL_GP_RESUME_MOTION = IoctlCodeOf(0x995);  // 0x9C412654
inline constexpr IoctlCode IOCTL_AX_PHASE_AX = IoctlCodeOf(0x996);  // 0x9C412658
inline constexpr IoctlCode IOCTL_AX_CHANGE_VEL_EX = IoctlCodeOf(0x997);  // 0x9C41265C
inline constexpr IoctlCode IOCTL_AX_STOP_DEC_EX = IoctlCodeOf(0x998);  // 0x9C412660
inline constexpr IoctlCode IOCTL_AX_GET_MACH_POSITION = IoctlCodeOf(0x999);  // 0x9C412664
inline constexpr IoctlCode IOCTL_AX_MOVE_CMD28 = IoctlCodeOf(0x99A);  // 0x9C412668
// The four 3D arc codes share one layout, 168 bytes with the status at 104. It is not that of the
// circular moves, which take 208 bytes with the status at 144.
inline constexpr IoctlCode IOCTL_GP_MOVE_3D_ARC_ABS = IoctlCodeOf(0x99B);  // 0x9C41266C
inline constexpr IoctlCode IOCTL_GP_MOVE_3D_ARC_REL = IoctlCodeOf(0x99C);  // 0x9C412670
inline constexpr IoctlCode IOCTL_GP_MOVE_3D_ARC_ABS_V = IoctlCodeOf(0x99D);  // 0x9C412674
inline constexpr IoctlCode IOCTL_GP_MOVE_3D_ARC_REL_V = IoctlCodeOf(0x99E);  // 0x9C412678
inline constexpr IoctlCode IOCTL_AX_JOG = IoctlCodeOf(0x9A1);  // 0x9C412684
inline constexpr IoctlCode IOCTL_RB_SET_EXT_DRIVE = IoctlCodeOf(0x9A2);  // 0x9C412688
inline constexpr IoctlCode IOCTL_RB_JOG = IoctlCodeOf(0x9A3);  // 0x9C41268C
inline constexpr IoctlCode IOCTL_AX_CHANGE_CMP_INDEX = IoctlCodeOf(0x9A4);  // 0x9C412690
inline constexpr IoctlCode IOCTL_GP_OPEN = IoctlCodeOf(0x9B6);  // 0x9C4126D8
// This code and the two after it are kNotSent rows of 16 bytes. The DAQ byte codes have the same
// sizes but are kFixed, so the driver does send those.
inline constexpr IoctlCode IOCTL_AX_DI_GET_BYTE = IoctlCodeOf(0x9BA);  // 0x9C4126E8
inline constexpr IoctlCode IOCTL_AX_DO_GET_BYTE = IoctlCodeOf(0x9BB);  // 0x9C4126EC
inline constexpr IoctlCode IOCTL_AX_DO_SET_BYTE = IoctlCodeOf(0x9BC);  // 0x9C4126F0
inline constexpr IoctlCode IOCTL_CYL_ENABLE_EVENT = IoctlCodeOf(0x9C0);  // 0x9C412700
inline constexpr IoctlCode IOCTL_CYL_CHECK_EVENT = IoctlCodeOf(0x9C1);  // 0x9C412704
inline constexpr IoctlCode IOCTL_AX_READ_PARAMS = IoctlCodeOf(0x9C2);  // 0x9C412708
inline constexpr IoctlCode IOCTL_DAQ_DI_SET_BIT = IoctlCodeOf(0x9C4);  // 0x9C412710
inline constexpr IoctlCode IOCTL_AX_DI_SET_BIT = IoctlCodeOf(0x9C5);  // 0x9C412714
// The RB codes from here on start at 0xB01, well above the rest, yet stay within the 12 bits of
// the function field. IOCTL_RB_SET_EXT_DRIVE and IOCTL_RB_JOG lie outside this block, at 0x9A2 and
// 0x9A3, so a number range is no test for an RB code.
inline constexpr IoctlCode IOCTL_RB_SET_MODE = IoctlCodeOf(0xB01);  // 0x9C412C04
inline constexpr IoctlCode IOCTL_RB_OPEN = IoctlCodeOf(0xB02);  // 0x9C412C08
inline constexpr IoctlCode IOCTL_RB_CLOSE = IoctlCodeOf(0xB03);  // 0x9C412C0C
inline constexpr IoctlCode IOCTL_RB_MOVE_REL = IoctlCodeOf(0xB04);  // 0x9C412C10
inline constexpr IoctlCode IOCTL_RB_MOVE_ABS = IoctlCodeOf(0xB05);  // 0x9C412C14
inline constexpr IoctlCode IOCTL_RB_MOVE_DIRECT_REL = IoctlCodeOf(0xB06);  // 0x9C412C18
inline constexpr IoctlCode IOCTL_RB_MOVE_DIRECT_ABS = IoctlCodeOf(0xB07);  // 0x9C412C1C
inline constexpr IoctlCode IOCTL_RB_MOVE_LINEAR_REL = IoctlCodeOf(0xB08);  // 0x9C412C20
inline constexpr IoctlCode IOCTL_RB_MOVE_LINEAR_ABS = IoctlCodeOf(0xB09);  // 0x9C412C24
// Both RB arc moves use 208 bytes with the status at 144, like the GP circular moves; the six RB
// moves before them use 160 and 152, like the GP linear moves.
inline constexpr IoctlCode IOCTL_RB_MOVE_ARC_ABS = IoctlCodeOf(0xB0A);  // 0x9C412C28
inline constexpr IoctlCode IOCTL_RB_MOVE_ARC = IoctlCodeOf(0xB0B);  // 0x9C412C2C

// No status word in the reply (IOCTL_DEV_CLOSE, whose reply is empty).
inline constexpr std::int32_t kNoStatus = -1;

// The most compare points in one IOCTL_AX_SET_CMP_TABLE request.
inline constexpr std::uint32_t kCmpTableChunkPoints = 32;

// Tells how request_size is to be read, since the number alone does not say whether it is the
// whole request, its head or merely a minimum. A new kind also needs a case in DriverRequestSize,
// or it falls through to the 0 at the end.
enum class RequestSize : std::uint8_t {
  kFixed,     // the driver sends exactly request_size bytes
  // With a head of 24 bytes, a full chunk of 32 points makes 24 + 4 * 32 = 152 bytes. A table of
  // 100 points takes four requests, of 32, 32, 32 and 4 points: three of 152 bytes and one of 40.
  kVariable,  // a head of request_size bytes and 4 bytes per point, at most
              // kCmpTableChunkPoints of them (IOCTL_AX_SET_CMP_TABLE)
  kNotSent,   // the driver never sends the code; request_size is what the
              // service demands of anyone who does
};

// One row of the table, a plain aggregate filled by position. The order of the members is
// therefore part of every row: inserting or moving one means editing all of them, and swapping two
// members of the same type would still compile.
struct ControlCodeInfo {
  IoctlCode code;
  // Repeats the number already contained in code. Nothing here compares the two, and the lookup
  // uses code alone, so a mismatch would go unnoticed; keep it equal to IoctlFunctionOf(code).
  std::uint16_t function;
  // Points to a string literal, which lives as long as the program, so the pointer may be kept and
  // must not be freed.
  const char* name;
  // Leaves out the frame header: a request with 48 here occupies 56 bytes once framed. What the
  // number means depends on kind, so use DriverRequestSize for the size to send rather than this
  // field.
  std::uint32_t request_size;  // payload bytes after the 8-byte frame header
  // Equal to request_size in every row at present, but kept apart because the two are used for
  // different directions. For the variable request it equals only the head, not the head with its
  // points.
  std::uint32_t reply_size;    // the nOutBufferSize the driver announces
  // Signed so that it can hold kNoStatus; converted to an unsigned type, that -1 would become a
  // huge offset, so compare first. The place cannot be worked out from reply_size, as it is the
  // last word in some replies and near the front in others. In every row with a status, the offset
  // is a multiple of 4 and the four bytes end within reply_size.
  std::int32_t status_offset;  // offset of the u32 status word in the reply, or kNoStatus
  RequestSize kind;
};

// Reading a row: IOCTL_AX_MOVE_REL has 48, 48, 44, so 48 payload bytes go each way and the status
// fills bytes 44 to 47 of the reply. The rows follow ascending codes, which helps in finding a
// gap, but the lookup does not rely on it. Being inline, the table is one object for the whole
// program, so a row has the same address wherever it is looked up.
inline constexpr ControlCodeInfo kControlCodes[] = {
    {IOCTL_DEV_OPEN, 0x900, "IOCTL_DEV_OPEN", 72, 72, 64, RequestSize::kFixed},
    {IOCTL_DEV_CLOSE, 0x901, "IOCTL_DEV_CLOSE", 0, 0, kNoStatus, RequestSize::kFixed},
    {IOCTL_AX_OPEN, 0x902, "IOCTL_AX_OPEN", 32, 32, 24, RequestSize::kFixed},
    {IOCTL_AX_CLOSE, 0x903, "IOCTL_AX_CLOSE", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_SET_PROPERTY, 0x904, "IOCTL_AX_SET_PROPERTY", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_AX_GET_PROPERTY, 0x905, "IOCTL_AX_GET_PROPERTY", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_AX_GET_STATE, 0x907, "IOCTL_AX_GET_STATE", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_GET_CMD_POSITION, 0x908, "IOCTL_AX_GET_CMD_POSITION", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_SET_CMD_POSITION, 0x909, "IOCTL_AX_SET_CMD_POSITION", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_GET_ACTUAL_POSITION, 0x90A, "IOCTL_AX_GET_ACTUAL_POSITION", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_SET_ACTUAL_POSITION, 0x90B, "IOCTL_AX_SET_ACTUAL_POSITION", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_GET_CMD_VELOCITY, 0x90C, "IOCTL_AX_GET_CMD_VELOCITY", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_GET_MOTION_IO, 0x90D, "IOCTL_AX_GET_MOTION_IO", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_GET_MOTION_STATUS, 0x90E, "IOCTL_AX_GET_MOTION_STATUS", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_GET_LAST_ERROR, 0x90F, "IOCTL_GET_LAST_ERROR", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_AX_MOVE_REL, 0x910, "IOCTL_AX_MOVE_REL", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_MOVE_VEL, 0x911, "IOCTL_AX_MOVE_VEL", 44, 44, 36, RequestSize::kFixed},
    {IOCTL_AX_STOP_DEC, 0x912, "IOCTL_AX_STOP_DEC", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_STOP_EMG, 0x913, "IOCTL_AX_STOP_EMG", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_HOME_EX, 0x914, "IOCTL_AX_HOME_EX", 64, 64, 48, RequestSize::kFixed},
    {IOCTL_AX_RESET_ERROR, 0x915, "IOCTL_AX_RESET_ERROR", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_GP_ADD_AXIS, 0x916, "IOCTL_GP_ADD_AXIS", 32, 32, 12, RequestSize::kFixed},
    {IOCTL_GP_REM_AXIS, 0x917, "IOCTL_GP_REM_AXIS", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_GP_CLOSE, 0x918, "IOCTL_GP_CLOSE", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_GP_MOVE_LINEAR_REL, 0x919, "IOCTL_GP_MOVE_LINEAR_REL", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_GP_MOVE_CIRCULAR_REL, 0x91A, "IOCTL_GP_MOVE_CIRCULAR_REL", 208, 208, 144, RequestSize::kFixed},
    {IOCTL_GP_MOVE_DIRECT, 0x91B, "IOCTL_GP_MOVE_DIRECT", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_GP_GET_STATE, 0x91C, "IOCTL_GP_GET_STATE", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_GP_STOP_DEC, 0x91E, "IOCTL_GP_STOP_DEC", 56, 56, 48, RequestSize::kFixed},
    {IOCTL_GP_STOP_EMG, 0x91F, "IOCTL_GP_STOP_EMG", 56, 56, 48, RequestSize::kFixed},
    {IOCTL_GP_RESET_ERROR, 0x921, "IOCTL_GP_RESET_ERROR", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_CHECK_MOTION_EVENT, 0x922, "IOCTL_CHECK_MOTION_EVENT", 64, 64, 56, RequestSize::kFixed},
    {IOCTL_ENABLE_MOTION_EVENT, 0x923, "IOCTL_ENABLE_MOTION_EVENT", 64, 64, 56, RequestSize::kFixed},
    {IOCTL_AX_SET_CMP_TABLE, 0x924, "IOCTL_AX_SET_CMP_TABLE", 24, 24, 20, RequestSize::kVariable},
    {IOCTL_AX_GET_CMP_DATA, 0x925, "IOCTL_AX_GET_CMP_DATA", 16, 16, 8, RequestSize::kFixed},
    {IOCTL_GP_MOVE_LINEAR_ABS, 0x926, "IOCTL_GP_MOVE_LINEAR_ABS", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_GP_MOVE_CIRCULAR_ABS, 0x927, "IOCTL_GP_MOVE_CIRCULAR_ABS", 208, 208, 144, RequestSize::kFixed},
    {IOCTL_AX_CHANGE_VEL, 0x928, "IOCTL_AX_CHANGE_VEL", 32, 32, 12, RequestSize::kFixed},
    {IOCTL_AX_MOVE_ABS, 0x929, "IOCTL_AX_MOVE_ABS", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_GP_MOVE_DIRECT_ALT, 0x933, "IOCTL_GP_MOVE_DIRECT_ALT", 160, 160, 152, RequestSize::kNotSent},
    {IOCTL_CANCEL_CHECK_EVENT, 0x934, "IOCTL_CANCEL_CHECK_EVENT", 16, 16, 8, RequestSize::kFixed},
    {IOCTL_GP_ADD_PATH, 0x936, "IOCTL_GP_ADD_PATH", 81632, 81632, 81624, RequestSize::kFixed},
    {IOCTL_GP_RESET_PATH, 0x937, "IOCTL_GP_RESET_PATH", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_GP_GET_PATH_STATUS, 0x938, "IOCTL_GP_GET_PATH_STATUS", 48, 48, 40, RequestSize::kFixed},
    {IOCTL_AX_CHANGE_POS, 0x939, "IOCTL_AX_CHANGE_POS", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_GP_CHANGE_VEL, 0x93A, "IOCTL_GP_CHANGE_VEL", 72, 72, 64, RequestSize::kFixed},
    {IOCTL_AX_SET_EXT_DRIVE, 0x93D, "IOCTL_AX_SET_EXT_DRIVE", 40, 40, 8, RequestSize::kFixed},
    {IOCTL_AX_DO_SET_BIT, 0x93E, "IOCTL_AX_DO_SET_BIT", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_DO_GET_BIT, 0x93F, "IOCTL_AX_DO_GET_BIT", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_DI_GET_BIT, 0x940, "IOCTL_AX_DI_GET_BIT", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DEV_READ_EEPROM, 0x945, "IOCTL_DEV_READ_EEPROM", 160, 160, 156, RequestSize::kFixed},
    {IOCTL_DEV_WRITE_EEPROM, 0x946, "IOCTL_DEV_WRITE_EEPROM", 160, 160, 156, RequestSize::kFixed},
    {IOCTL_AX_SIM_START_SUSPEND_REL, 0x947, "IOCTL_AX_SIM_START_SUSPEND_REL", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_SIM_START, 0x948, "IOCTL_AX_SIM_START", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_SIM_STOP, 0x949, "IOCTL_AX_SIM_STOP", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_SIM_START_SUSPEND_ABS, 0x94A, "IOCTL_AX_SIM_START_SUSPEND_ABS", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_DAQ_DO_GET_BYTE, 0x94B, "IOCTL_DAQ_DO_GET_BYTE", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DAQ_DO_SET_BYTE, 0x94C, "IOCTL_DAQ_DO_SET_BYTE", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DAQ_DO_GET_BIT, 0x94D, "IOCTL_DAQ_DO_GET_BIT", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_DAQ_DO_SET_BIT, 0x950, "IOCTL_DAQ_DO_SET_BIT", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_AX_GET_LATCH_DATA, 0x954, "IOCTL_AX_GET_LATCH_DATA", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_AX_SET_CMP_DATA, 0x958, "IOCTL_AX_SET_CMP_DATA", 16, 16, 8, RequestSize::kFixed},
    {IOCTL_AX_SET_CMP_AUTO, 0x960, "IOCTL_AX_SET_CMP_AUTO", 28, 28, 24, RequestSize::kFixed},
    {IOCTL_AX_MOVE_IMPOSE, 0x967, "IOCTL_AX_MOVE_IMPOSE", 44, 44, 40, RequestSize::kFixed},
    {IOCTL_GP_GET_CMD_POSITIONS, 0x968, "IOCTL_GP_GET_CMD_POSITIONS", 56, 56, 52, RequestSize::kFixed},
    {IOCTL_AX_SIM_START_SUSPEND_VEL, 0x969, "IOCTL_AX_SIM_START_SUSPEND_VEL", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_RESET_LATCH, 0x96A, "IOCTL_AX_RESET_LATCH", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_GET_LATCH_FLAG, 0x96B, "IOCTL_AX_GET_LATCH_FLAG", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_AX_HOME, 0x96C, "IOCTL_AX_HOME", 52, 52, 48, RequestSize::kFixed},
    {IOCTL_GP_MOVE_PATH, 0x96D, "IOCTL_GP_MOVE_PATH", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_AX_TRIGGER_LATCH, 0x96E, "IOCTL_AX_TRIGGER_LATCH", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_DAQ_DI_GET_BYTE, 0x96F, "IOCTL_DAQ_DI_GET_BYTE", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DAQ_DI_GET_BIT, 0x970, "IOCTL_DAQ_DI_GET_BIT", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_GP_GET_CMD_VEL, 0x971, "IOCTL_GP_GET_CMD_VEL", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_GP_MOVE_HELIX_ALT, 0x972, "IOCTL_GP_MOVE_HELIX_ALT", 176, 176, 112, RequestSize::kNotSent},
    {IOCTL_GP_MOVE_HELIX, 0x973, "IOCTL_GP_MOVE_HELIX", 176, 176, 112, RequestSize::kFixed},
    {IOCTL_GP_MOVE_SEL_PATH, 0x974, "IOCTL_GP_MOVE_SEL_PATH", 32, 32, 28, RequestSize::kFixed},
    {IOCTL_GP_GET_PATH_INDEX_STATUS, 0x975, "IOCTL_GP_GET_PATH_INDEX_STATUS", 80, 80, 76, RequestSize::kFixed},
    {IOCTL_DEV_CAM_TABLE_INIT, 0x976, "IOCTL_DEV_CAM_TABLE_INIT", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_DEV_CONFIG_CAM_TABLE, 0x977, "IOCTL_DEV_CONFIG_CAM_TABLE", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_CAM_IN_AX, 0x978, "IOCTL_AX_CAM_IN_AX", 64, 64, 60, RequestSize::kFixed},
    {IOCTL_AX_GEAR_IN_AX, 0x979, "IOCTL_AX_GEAR_IN_AX", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_GANTRY_IN_AX, 0x97A, "IOCTL_AX_GANTRY_IN_AX", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_TANGENT_IN_GP, 0x97B, "IOCTL_AX_TANGENT_IN_GP", 32, 32, 28, RequestSize::kFixed},
    {IOCTL_AX_SET_HOME_PARAMS, 0x981, "IOCTL_AX_SET_HOME_PARAMS", 52, 52, 48, RequestSize::kFixed},
    {IOCTL_DAQ_AI_GET_RAW_DATA, 0x982, "IOCTL_DAQ_AI_GET_RAW_DATA", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DAQ_AI_GET_DATA_ALT, 0x983, "IOCTL_DAQ_AI_GET_DATA_ALT", 16, 16, 12, RequestSize::kNotSent},
    {IOCTL_DAQ_AI_GET_CURR_DATA, 0x984, "IOCTL_DAQ_AI_GET_CURR_DATA", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_DEV_CAM_POINT, 0x985, "IOCTL_DEV_CAM_POINT", 88, 88, 12, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_CONFIG, 0x98B, "IOCTL_DEV_MDAQ_CONFIG", 32, 32, 28, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_START, 0x98C, "IOCTL_DEV_MDAQ_START", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_STOP, 0x98D, "IOCTL_DEV_MDAQ_STOP", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_RESET, 0x98E, "IOCTL_DEV_MDAQ_RESET", 12, 12, 8, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_GET_DATA, 0x98F, "IOCTL_DEV_MDAQ_GET_DATA", 532, 532, 16, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_GET_STATUS, 0x990, "IOCTL_DEV_MDAQ_GET_STATUS", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_DEV_MDAQ_GET_CONFIG, 0x991, "IOCTL_DEV_MDAQ_GET_CONFIG", 32, 32, 28, RequestSize::kFixed},
    {IOCTL_DEV_WRITE_MAILBOX, 0x992, "IOCTL_DEV_WRITE_MAILBOX", 536, 536, 532, RequestSize::kFixed},
    {IOCTL_DEV_READ_MAILBOX, 0x993, "IOCTL_DEV_READ_MAILBOX", 536, 536, 532, RequestSize::kFixed},
    {IOCTL_GP_PAUSE_MOTION, 0x994, "IOCTL_GP_PAUSE_MOTION", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_GP_RESUME_MOTION, 0x995, "IOCTL_GP_RESUME_MOTION", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_AX_PHASE_AX, 0x996, "IOCTL_AX_PHASE_AX", 48, 48, 44, RequestSize::kFixed},
    {IOCTL_AX_CHANGE_VEL_EX, 0x997, "IOCTL_AX_CHANGE_VEL_EX", 32, 32, 12, RequestSize::kFixed},
    {IOCTL_AX_STOP_DEC_EX, 0x998, "IOCTL_AX_STOP_DEC_EX", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_GET_MACH_POSITION, 0x999, "IOCTL_AX_GET_MACH_POSITION", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_AX_MOVE_CMD28, 0x99A, "IOCTL_AX_MOVE_CMD28", 48, 48, 44, RequestSize::kNotSent},
    {IOCTL_GP_MOVE_3D_ARC_ABS, 0x99B, "IOCTL_GP_MOVE_3D_ARC_ABS", 168, 168, 104, RequestSize::kFixed},
    {IOCTL_GP_MOVE_3D_ARC_REL, 0x99C, "IOCTL_GP_MOVE_3D_ARC_REL", 168, 168, 104, RequestSize::kFixed},
    {IOCTL_GP_MOVE_3D_ARC_ABS_V, 0x99D, "IOCTL_GP_MOVE_3D_ARC_ABS_V", 168, 168, 104, RequestSize::kFixed},
    {IOCTL_GP_MOVE_3D_ARC_REL_V, 0x99E, "IOCTL_GP_MOVE_3D_ARC_REL_V", 168, 168, 104, RequestSize::kFixed},
    {IOCTL_AX_JOG, 0x9A1, "IOCTL_AX_JOG", 44, 44, 36, RequestSize::kFixed},
    {IOCTL_RB_SET_EXT_DRIVE, 0x9A2, "IOCTL_RB_SET_EXT_DRIVE", 40, 40, 8, RequestSize::kFixed},
    {IOCTL_RB_JOG, 0x9A3, "IOCTL_RB_JOG", 44, 44, 36, RequestSize::kFixed},
    {IOCTL_AX_CHANGE_CMP_INDEX, 0x9A4, "IOCTL_AX_CHANGE_CMP_INDEX", 24, 24, 20, RequestSize::kFixed},
    {IOCTL_GP_OPEN, 0x9B6, "IOCTL_GP_OPEN", 32, 32, 28, RequestSize::kFixed},
    {IOCTL_AX_DI_GET_BYTE, 0x9BA, "IOCTL_AX_DI_GET_BYTE", 16, 16, 12, RequestSize::kNotSent},
    {IOCTL_AX_DO_GET_BYTE, 0x9BB, "IOCTL_AX_DO_GET_BYTE", 16, 16, 12, RequestSize::kNotSent},
    {IOCTL_AX_DO_SET_BYTE, 0x9BC, "IOCTL_AX_DO_SET_BYTE", 16, 16, 12, RequestSize::kNotSent},
    {IOCTL_CYL_ENABLE_EVENT, 0x9C0, "IOCTL_CYL_ENABLE_EVENT", 152, 152, 144, RequestSize::kFixed},
    {IOCTL_CYL_CHECK_EVENT, 0x9C1, "IOCTL_CYL_CHECK_EVENT", 152, 152, 144, RequestSize::kFixed},
    {IOCTL_AX_READ_PARAMS, 0x9C2, "IOCTL_AX_READ_PARAMS", 108, 108, 104, RequestSize::kFixed},
    {IOCTL_DAQ_DI_SET_BIT, 0x9C4, "IOCTL_DAQ_DI_SET_BIT", 20, 20, 16, RequestSize::kFixed},
    {IOCTL_AX_DI_SET_BIT, 0x9C5, "IOCTL_AX_DI_SET_BIT", 16, 16, 12, RequestSize::kFixed},
    {IOCTL_RB_SET_MODE, 0xB01, "IOCTL_RB_SET_MODE", 56, 56, 52, RequestSize::kFixed},
    {IOCTL_RB_OPEN, 0xB02, "IOCTL_RB_OPEN", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_RB_CLOSE, 0xB03, "IOCTL_RB_CLOSE", 24, 24, 16, RequestSize::kFixed},
    {IOCTL_RB_MOVE_REL, 0xB04, "IOCTL_RB_MOVE_REL", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_ABS, 0xB05, "IOCTL_RB_MOVE_ABS", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_DIRECT_REL, 0xB06, "IOCTL_RB_MOVE_DIRECT_REL", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_DIRECT_ABS, 0xB07, "IOCTL_RB_MOVE_DIRECT_ABS", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_LINEAR_REL, 0xB08, "IOCTL_RB_MOVE_LINEAR_REL", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_LINEAR_ABS, 0xB09, "IOCTL_RB_MOVE_LINEAR_ABS", 160, 160, 152, RequestSize::kFixed},
    {IOCTL_RB_MOVE_ARC_ABS, 0xB0A, "IOCTL_RB_MOVE_ARC_ABS", 208, 208, 144, RequestSize::kFixed},
    {IOCTL_RB_MOVE_ARC, 0xB0B, "IOCTL_RB_MOVE_ARC", 208, 208, 144, RequestSize::kFixed},
};

// Taken from the array itself, so it follows the rows and can size other compile-time tables that
// need one slot per code.
inline constexpr std::size_t kControlCodeCount = std::size(kControlCodes);
// Stops the build when a row is added or dropped without a matching change here; one more row
// means 134. It counts rows only: a constant defined without a row, or the same code entered twice
// in place of another, still passes.
static_assert(kControlCodeCount == 133);

// The table entry of a code, or null for a code the protocol does not know.
constexpr const ControlCodeInfo* FindControlCode(IoctlCode code) {
  // Compares the full 32 bits, so the device type and the low bits must match too: 0x9C412411
  // finds nothing, although IoctlFunctionOf would give 0x904 for it. The scan takes up to 133
  // comparisons and stops at the first match, so a duplicate further down would never be returned.
  // The loop variable must stay a reference, because the address returned has to be that of the
  // table's row and not of a local copy.
  for (const ControlCodeInfo& info : kControlCodes)
    if (info.code == code) return &info;
  // Reached for unused numbers and foreign codes alike. Callers must test for null before using
  // the row, since DriverRequestSize takes a reference and cannot express a missing one.
  return nullptr;
}

// The request size the driver sends for a code (for IOCTL_AX_SET_CMP_TABLE,
// with the given number of points); 0 for a code it never sends.
constexpr std::uint32_t DriverRequestSize(const ControlCodeInfo& info, std::uint32_t points = 0) {
  // Has no default case, so compilers that check switches over enums can warn when a new
  // RequestSize value is left out.
  switch (info.kind) {
    // The points argument is ignored here. The result may itself be 0, as for IOCTL_DEV_CLOSE,
    // which is sent with an empty payload; to tell that from a code that is not sent, look at
    // kind.
    case RequestSize::kFixed: return info.request_size;
    // The count is used as given, with no cap at kCmpTableChunkPoints, so the caller must split a
    // longer table first. With points left at its default of 0 the result is the head alone, 24
    // bytes; 10 points give 64.
    case RequestSize::kVariable: return info.request_size + 4u * points;
    // Returns 0 even though the row has a nonzero request_size, because that number is the
    // service's demand and not something the driver sends.
    case RequestSize::kNotSent: return 0;
  }
  // Reached only when kind holds a value that is none of the cases above, which an enum with a
  // fixed underlying type can do after a cast. It also gives every path a return value.
  return 0;
}

}  // namespace simcard
