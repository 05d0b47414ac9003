/*
 * Turns the Cards element of a parsed XML document into the fixed-layout motion and DAQ card
 * records of the shared memory segment. ReadDeviceCfgXml settles the card counts, and a Reader
 * walks the containers, looks each device up among the installed ones and fills a CardImage sized
 * for those counts. The first failure stops the walk and travels up as a Failure, which is
 * reported in one place. Only after a full pass is the image copied into the segment, followed by
 * the DAQ offset and the counts.
 */
#include "basic/core/device_cfg_xml.h"

#include <locale.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "basic/core/device_lookup.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"

namespace zeb {

namespace {

// Offsets inside the records of the card area.
namespace mci {
// Byte offsets from the start of one motion card record. The four groups of 16 bytes fill 84 to
// 147, which is why kEmgLogic stands at 148.
constexpr std::size_t kModel = 0, kDeviceNumber = 20, kBoardId = 24, kAxisCount = 28, kGroupCount = 32;
constexpr std::size_t kOwnInStart = 36, kOwnInSize = 40, kOwnInFlag = 44;
constexpr std::size_t kOwnOutStart = 48, kOwnOutSize = 52, kOwnOutFlag = 56;
constexpr std::size_t kAxisInStart = 60, kAxisInSize = 64, kAxisInFlag = 68;
constexpr std::size_t kAxisOutStart = 72, kAxisOutSize = 76, kAxisOutFlag = 80;
constexpr std::size_t kGroups = 84, kGroupSize = 16, kGroupMask = 8, kGroupAxes = 10;
constexpr std::size_t kEmgLogic = 148, kEmgFilterTime = 152;
// The axis array starts at 160, not 156, so the 8-byte doubles inside each 552-byte axis record
// fall on multiples of 8; kCyls is likewise 5688 rather than 5684.
constexpr std::size_t kAxes = 160, kAxisSize = 552;
constexpr std::size_t kCylCount = 5680, kCyls = 5688, kCylSize = 80;
constexpr std::size_t kCams = 8248, kCamSize = 8;
// These tie the arrays to what follows them: 160 + 10 * 552 = 5680, 5688 + 32 * 80 = 8248, and
// 8248 + 2 * 8 + 16 = 8280 for the whole record. Changing one size or capacity without moving the
// later offsets stops the build.
static_assert(kAxes + 10 * kAxisSize == kCylCount);
static_assert(kCyls + 32 * kCylSize == kCams);
static_assert(kCams + 2 * kCamSize + 16 == layout::kMotionCardSize);
}  // namespace mci
namespace dci {
constexpr std::size_t kModel = 0, kBoardId = 20, kDeviceNumber = 24;
constexpr std::size_t kInStart = 28, kInSize = 32, kInFlag = 36, kOutStart = 40, kOutSize = 44, kOutFlag = 48;
static_assert(kOutFlag + 4 == layout::kDaqCardSize);
}  // namespace dci
namespace cyl {
// Two output ids of 4 bytes sit at 8 and 12, directly before their count at 16.
constexpr std::size_t kId = 0, kIndex = 4, kDo = 8, kDoCount = 16;
// Each direction block uses 28 bytes, the last 8 for the position. Forward covers 20 to 47 and
// backward 52 to 79, which puts the two positions at 40 and 72, both multiples of 8.
constexpr std::size_t kForward = 20, kBackward = 52;  // blocks of: DI, delay, warn, mode, axis, position
constexpr std::size_t kDi = 0, kDelay = 4, kWarn = 8, kMode = 12, kAxis = 16, kPosition = 20;
static_assert(kBackward + kPosition + 8 == mci::kCylSize);
}  // namespace cyl

// Capacities of the arrays inside a motion record. They size the scratch buffers and bound the
// parse loops, so they must agree with the literal 10 and 32 in the asserts above and with the
// group space between kGroups and kEmgLogic.
constexpr int kMaxAxes = 10;
constexpr int kMaxGroups = 4;
constexpr int kMaxCyls = 32;
// Includes the terminating NUL, so a model name has at most 19 characters.
constexpr std::size_t kModelField = 20;

// How a key's text is converted.
enum class Conv { kDec, kAny, kDecSigned, kAnySigned, kF64 };

// One row maps a section and key name pair to a byte offset inside the axis record. The conversion
// also decides the width: kF64 writes 8 bytes, the others write 4. MaxVel at 16 thus fills 16 to
// 23, and KillDec at 544 ends exactly at the record size of 552.
struct AxisKey {
  const char* section;
  const char* key;
  std::uint16_t offset;
  Conv conv;
};

// The keys of an axis element, each inside its own section.
constexpr AxisKey kAxisKeys[] = {
    {"Speed", "MaxVel", 16, Conv::kF64},
    {"Speed", "MaxAcc", 24, Conv::kF64},
    {"Speed", "MaxDec", 32, Conv::kF64},
    {"PulseIn", "PulseInMode", 48, Conv::kDec},
    {"PulseIn", "PulseInLogic", 52, Conv::kDec},
    {"PulseIn", "PulseInMaxFreq", 56, Conv::kDec},
    {"PulseOut", "PulseOutMode", 60, Conv::kDec},
    {"Alarm", "AlarmEnable", 64, Conv::kDec},
    {"Alarm", "AlarmLogic", 68, Conv::kDec},
    {"Alarm", "AlarmReact", 72, Conv::kDec},
    {"InPosition", "InpEnable", 76, Conv::kDec},
    {"InPosition", "InpLogic", 80, Conv::kDec},
    {"ERC", "ErcLogic", 84, Conv::kDec},
    {"ERC", "ErcEnableMode", 88, Conv::kDec},
    {"HLMT", "ElEnable", 92, Conv::kDec},
    {"HLMT", "ElLogic", 96, Conv::kDec},
    {"HLMT", "ElReact", 100, Conv::kDec},
    {"HLMT", "MelToleranceEnable", 104, Conv::kAny},
    {"HLMT", "MelToleranceValue", 108, Conv::kAny},
    {"HLMT", "PelToleranceEnable", 112, Conv::kAny},
    {"HLMT", "PelToleranceValue", 116, Conv::kAny},
    {"SLMT", "SwMelEnable", 120, Conv::kDec},
    {"SLMT", "SwPelEnable", 124, Conv::kDec},
    {"SLMT", "SwMelReact", 128, Conv::kDec},
    {"SLMT", "SwPelReact", 132, Conv::kDec},
    {"SLMT", "SwMelValue", 136, Conv::kDecSigned},
    {"SLMT", "SwPelValue", 140, Conv::kDecSigned},
    {"SLMT", "SwMelToleranceEnable", 144, Conv::kAnySigned},
    {"SLMT", "SwPelToleranceEnable", 148, Conv::kAnySigned},
    {"SLMT", "SwMelToleranceValue", 152, Conv::kAnySigned},
    {"SLMT", "SwPelToleranceValue", 156, Conv::kAnySigned},
    {"Home", "OrgLogic", 160, Conv::kDec},
    {"Home", "OrgReact", 164, Conv::kDec},
    {"Home", "EzLogic", 168, Conv::kDec},
    {"Home", "HomeMode", 176, Conv::kDec},
    {"Home", "HomeSwitchMode", 180, Conv::kDec},
    {"Home", "HomeResetEnable", 184, Conv::kDec},
    {"Home", "HomeCrossDistance", 192, Conv::kF64},
    {"Home", "HomeOffsetDistance", 200, Conv::kF64},
    {"Home", "HomeOffsetVel", 208, Conv::kF64},
    {"Backlash", "BacklashEnable", 216, Conv::kDec},
    {"Backlash", "BacklashPulses", 220, Conv::kDec},
    {"Backlash", "BacklashVel", 224, Conv::kDec},
    {"Compare", "CmpSource", 228, Conv::kDec},
    {"Compare", "CmpMethod", 232, Conv::kDec},
    {"Compare", "CmpPulseLogic", 236, Conv::kDec},
    {"Compare", "CmpPulseWidth", 240, Conv::kDec},
    {"Compare", "CmpEnable", 244, Conv::kDec},
    {"Compare", "CmpPulseMode", 248, Conv::kDec},
    {"Latch", "LatchLogic", 252, Conv::kDec},
    {"Latch", "LatchEnable", 256, Conv::kDec},
    {"GenDO", "GenDOEnable", 260, Conv::kDec},
    {"ExtDrive", "ExtMasterSrc", 264, Conv::kDec},
    {"ExtDrive", "ExtSelEnable", 268, Conv::kDec},
    {"ExtDrive", "ExtPulseNum", 272, Conv::kDec},
    {"ExtDrive", "ExtPulseInMode", 276, Conv::kDec},
    {"ExtDrive", "ExtPresetNum", 280, Conv::kDec},
    {"CAMDO", "CamDOEnable", 284, Conv::kDec},
    {"CAMDO", "CamDOLoLimit", 288, Conv::kDecSigned},
    {"CAMDO", "CamDOHiLimit", 292, Conv::kDecSigned},
    {"CAMDO", "CamDOCmpSrc", 296, Conv::kDec},
    {"CAMDO", "CamDOLogic", 300, Conv::kDec},
    {"SimulateStart", "SimulateStartSource", 308, Conv::kDec},
    {"IN1Stop", "IN1StopEnable", 312, Conv::kDec},
    {"IN2Stop", "IN2StopEnable", 316, Conv::kDec},
    {"IN4Stop", "IN4StopEnable", 320, Conv::kDec},
    {"IN5Stop", "IN5StopEnable", 324, Conv::kDec},
    {"IN1Stop", "IN1StopReact", 328, Conv::kDec},
    {"IN2Stop", "IN2StopReact", 332, Conv::kDec},
    {"IN4Stop", "IN4StopReact", 336, Conv::kDec},
    {"IN5Stop", "IN5StopReact", 340, Conv::kDec},
    {"IN1Stop", "IN1StopLogic", 344, Conv::kDec},
    {"IN2Stop", "IN2StopLogic", 348, Conv::kDec},
    {"IN4Stop", "IN4StopLogic", 352, Conv::kDec},
    {"IN5Stop", "IN5StopLogic", 356, Conv::kDec},
    {"IN1Stop", "IN1StopEdge", 360, Conv::kAny},
    {"IN2Stop", "IN2StopEdge", 364, Conv::kAny},
    {"IN4Stop", "IN4StopEdge", 368, Conv::kAny},
    {"IN5Stop", "IN5StopEdge", 372, Conv::kAny},
    {"IN1Stop", "IN1StopOffset", 376, Conv::kF64},
    {"IN2Stop", "IN2StopOffset", 384, Conv::kF64},
    {"IN4Stop", "IN4StopOffset", 392, Conv::kF64},
    {"IN5Stop", "IN5StopOffset", 400, Conv::kF64},
    {"Latch", "LatchBufEnable", 408, Conv::kDec},
    {"Latch", "LatchBufMinDist", 412, Conv::kDec},
    {"Latch", "LatchBufEventNum", 416, Conv::kDec},
    {"Latch", "LatchBufSource", 420, Conv::kDec},
    {"Latch", "LatchBufAxisID", 424, Conv::kDec},
    {"Latch", "LatchBufEdge", 428, Conv::kDec},
    {"PulseOut", "PulseOutReverse", 432, Conv::kDec},
    {"Jog", "JogVLTime", 436, Conv::kAny},
    {"Jog", "JogVelLow", 440, Conv::kF64},
    {"Jog", "JogVelHigh", 448, Conv::kF64},
    {"Jog", "JogAcc", 456, Conv::kF64},
    {"Jog", "JogDec", 464, Conv::kF64},
    {"DIFilter", "ALMFilterTime", 472, Conv::kAny},
    {"DIFilter", "ORGFilterTime", 476, Conv::kAny},
    {"DIFilter", "LMTPFilterTime", 480, Conv::kAny},
    {"DIFilter", "LMTNFilterTime", 484, Conv::kAny},
    {"DIFilter", "IN1FilterTime", 488, Conv::kAny},
    {"DIFilter", "IN2FilterTime", 492, Conv::kAny},
    {"DIFilter", "IN4FilterTime", 496, Conv::kAny},
    {"DIFilter", "IN5FilterTime", 500, Conv::kAny},
    {"HomeSpeed", "HomeVelLow", 504, Conv::kF64},
    {"HomeSpeed", "HomeVelHigh", 512, Conv::kF64},
    {"HomeSpeed", "HomeAcc", 520, Conv::kF64},
    {"HomeSpeed", "HomeDec", 528, Conv::kF64},
    {"HomeSpeed", "HomeJerk", 536, Conv::kF64},
    {"Speed", "KillDec", 544, Conv::kF64},
};
// Axis fields filled from attributes of the axis element itself and not through the key table. The
// two ids are 16 bits wide, the others 32.
constexpr std::size_t kAxisIdOffset = 0, kPhyIdOffset = 2, kPpu = 8, kPpuDen = 12, kModuleRange = 304;

// The records being built: every motion and DAQ record of the counts, in a
// buffer of the card area's shape, copied into the segment at the end.
class CardImage {
 public:
  // All motion records come first and the DAQ records follow directly. With two motion cards and
  // one DAQ card the DAQ record starts at 2 * 8280 = 16560 and the buffer has 16612 bytes. The
  // zero fill is what gives fields the file does not mention their value.
  CardImage(std::int32_t motion, std::int32_t daq)
      : motion_(motion), bytes_(layout::kMotionCardSize * motion + layout::kDaqCardSize * daq, 0) {}
  // Neither accessor checks its index; Reader keeps it below the count the image was built with.
  std::uint8_t* Motion(int i) { return bytes_.data() + layout::kMotionCardSize * i; }
  std::uint8_t* Daq(int j) { return bytes_.data() + layout::kMotionCardSize * motion_ + layout::kDaqCardSize * j; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::int32_t motion_;
  std::vector<std::uint8_t> bytes_;
};

// The records are plain byte buffers, so values go in and out by memcpy, in the byte order of the
// machine, without relying on the alignment or type of the target.
void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void PutF64(std::uint8_t* p, double v) { std::memcpy(p, &v, 8); }
// Clears the whole field first, so no bytes of a longer earlier text remain and the result ends in
// a NUL. A 25-character text in a 20-byte field would keep its first 19. The size must be at least
// 1.
void PutText(std::uint8_t* p, const std::string& text, std::size_t size) {
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), text.size() < size ? text.size() : size - 1);
}
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Numbers in the C locale, whatever the process's locale.
locale_t CLocale() {
  // Created once, on the first call, and kept for the life of the process. Under a locale with a
  // decimal comma, "1.5" would otherwise be read as 1.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Converts the text by the row's rule and stores it at the row's offset. Text that does not start
// with a number gives 0, since the end pointer is not asked for. Base 0 accepts prefixes: "0x10"
// is 16 under kAny but 0 under kDec, and "010" is 8 against 10. A signed -5 is stored as the bit
// pattern 0xFFFFFFFB.
void PutKey(std::uint8_t* axis, const AxisKey& k, const char* text) {
  std::uint8_t* p = axis + k.offset;
  switch (k.conv) {
    case Conv::kDec: Put32(p, static_cast<std::uint32_t>(strtoul_l(text, nullptr, 10, CLocale()))); break;
    case Conv::kAny: Put32(p, static_cast<std::uint32_t>(strtoul_l(text, nullptr, 0, CLocale()))); break;
    case Conv::kDecSigned: Put32(p, static_cast<std::uint32_t>(strtol_l(text, nullptr, 10, CLocale()))); break;
    case Conv::kAnySigned: Put32(p, static_cast<std::uint32_t>(strtol_l(text, nullptr, 0, CLocale()))); break;
    case Conv::kF64: PutF64(p, strtod_l(text, nullptr, CLocale())); break;
  }
}

// Matches any part of the element name, so numbered names such as Axis0 are found too. A name
// holding several of the searched words matches each of them.
bool Contains(const TiXmlElement* e, const char* part) { return std::strstr(e->Value(), part) != nullptr; }

// Typed attribute reads: true when present and numeric.
bool U32(const TiXmlElement* e, const char* name, std::uint32_t* v) {
  // On failure the caller's value stays untouched; U32Or depends on this to keep its fallback.
  unsigned x = 0;
  if (e->QueryUnsignedAttribute(name, &x) != TIXML_SUCCESS) return false;
  *v = x;
  return true;
}
bool U16(const TiXmlElement* e, const char* name, std::uint16_t* v) {
  unsigned x = 0;
  if (e->QueryUnsignedAttribute(name, &x) != TIXML_SUCCESS) return false;
  *v = static_cast<std::uint16_t>(x);
  return true;
}
// A missing and a non-numeric attribute both give the fallback, so callers cannot tell them apart.
// Required attributes go through U32 or U16 instead.
std::uint32_t U32Or(const TiXmlElement* e, const char* name, std::uint32_t fallback) {
  std::uint32_t v = fallback;
  U32(e, name, &v);
  return v;
}

// Carries the error code and its text from the depth of the walk to ReadDeviceCfgXml, which does
// the reporting.
struct Failure {
  std::uint32_t code;
  std::string detail;
};

// Good for one Read: the record counters and the set of used axis numbers start empty and are not
// reset. After a failed Read the image may be half filled and must not be used.
class Reader {
 public:
  Reader(std::int32_t motion_total, std::int32_t daq_total)
      : motion_total_(motion_total), daq_total_(daq_total), image_(motion_total, daq_total) {}

  // Empty when the whole document passed; else the first failure.
  bool Read(const TiXmlElement& cards, Failure* failure) {
    // Must be set before anything below runs, because Fail writes through this pointer.
    failure_ = failure;
    for (const TiXmlElement* c = cards.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
      const char* type = c->Attribute("CardType");
      // Containers without a CardType are passed over, and so are those of an unknown type, since
      // ok stays true for them.
      if (type == nullptr) continue;
      const std::string t = type;
      bool ok = true;
      if (t == "Motion") ok = ReadMotionContainer(*c);
      else if (t == "Input") ok = ReadIoContainer(*c, true);
      else if (t == "Output") ok = ReadIoContainer(*c, false);
      if (!ok) return false;
    }
    // More records than counted are already refused when a record is taken, so this catches too
    // few. With a MotionCount of 2 and one of the two cards not installed, m_ ends at 1 and the
    // file is refused.
    if (m_ != motion_total_ || d_ != daq_total_) {
      return Fail(ZEB_ERR_CFG_DEVICE_COUNT, "The actual device count is not equal to device count in CFG file!");
    }
    return true;
  }
  const CardImage& image() const { return image_; }

 private:
  // Returns false in every case, so a caller can leave with the call itself. As each caller stops
  // there, the first failure is the one that stands.
  bool Fail(std::uint32_t code, const std::string& detail) {
    *failure_ = {code, detail};
    return false;
  }
  bool Refuse(const std::string& detail) { return Fail(ZEB_ERR_INVALID_PARAM, detail); }

  // DeviceType of a device element: present and fitting its 20-byte field.
  bool Model(const TiXmlElement& e, std::string* model) {
    const char* type = e.Attribute("DeviceType");
    if (type == nullptr || type[0] == '\0') {
      return Refuse(std::string("Element ") + e.Value() + ": Can't find key word \"DeviceType\"! ");
    }
    *model = type;
    // Refusing long names here keeps the record lookups exact: they compare 20 bytes, and a name
    // cut to 19 characters on storing would no longer equal its full text.
    if (model->size() >= kModelField) {
      return Refuse(*model + ": the model name has more than 19 characters! ");
    }
    return true;
  }

  // Index of the motion record of this card, taking a new one when the card
  // was not met before.
  bool MotionRecord(const std::string& model, std::uint32_t board, std::uint32_t code, const std::string& text,
                    int* index) {
    // A card is identified by model name and board id together. This lets a Motion, an Input and
    // an Output element for the same card fill one record, in whatever order they come. The caller
    // has to write both values into a newly taken record, or the next lookup will miss it.
    for (int i = 0; i < m_; ++i) {
      const std::uint8_t* r = image_.Motion(i);
      if (std::strncmp(reinterpret_cast<const char*>(r + mci::kModel), model.c_str(), kModelField) == 0 &&
          Get32(r + mci::kBoardId) == board) {
        *index = i;
        return true;
      }
    }
    // Tested before the counter moves, so an index handed out lies inside the image. With a total
    // of 2, the third distinct card fails here with the code chosen by the caller.
    if (m_ + 1 > motion_total_) return Fail(code, text);
    *index = m_++;
    return true;
  }

  bool ReadMotionContainer(const TiXmlElement& container) {
    for (const TiXmlElement* dev = container.FirstChildElement(); dev != nullptr; dev = dev->NextSiblingElement()) {
      if (!ReadMotionDevice(*dev)) return false;
    }
    return true;
  }

  // Works in three phases: parse into scratch buffers, check, then take a record and write it. The
  // BoardID is demanded before the lookup, so an element without one fails the file even if its
  // card is not installed.
  bool ReadMotionDevice(const TiXmlElement& dev) {
    std::string model;
    if (!Model(dev, &model)) return false;
    std::uint32_t board = 0;
    if (!U32(&dev, "BoardID", &board)) {
      return Fail(ZEB_ERR_CFG_NO_BOARD_ID, model + ": Can't find key word \"BoardID\" of motion device! ");
    }
    std::uint32_t number = 0;
    // This return comes before the axis and address checks, so such a card reserves no axis
    // numbers. It also takes no record, which matters for the count comparison at the end of Read.
    if (!FindDeviceNumber(model, board, CardKind::kMotion, &number)) return true;  // not installed: left out
    const std::uint32_t in_start = U32Or(&dev, "InStartAddress", 0);
    const std::uint32_t out_start = U32Or(&dev, "OutStartAddress", 0);
    const std::uint32_t in_size = U32Or(&dev, "InSize", 0);
    const std::uint32_t out_size = U32Or(&dev, "OutSize", 0);
    const std::uint32_t start_axis = U32Or(&dev, "StartAxis", 0);
    const std::uint32_t emg_logic = U32Or(&dev, "EmgLogic", 0);
    const std::uint32_t emg_filter = U32Or(&dev, "EmgFilterTime", 0);
    std::uint32_t axes_count = 0, group_count = 0;
    if (!U32(&dev, "AxesCount", &axes_count) || !U32(&dev, "GroupCount", &group_count)) {
      return Fail(ZEB_ERR_CFG_NO_AXES_COUNT, model + "Can't find key word \"AxesCount\" or \"GroupCount\"!");
    }

    // Zeroed scratch space at full capacity; keys, groups and cylinders absent from the file
    // therefore read as 0.
    std::vector<std::uint8_t> axes(mci::kAxisSize * kMaxAxes, 0);
    std::vector<std::uint8_t> groups(mci::kGroupSize * kMaxGroups, 0);
    std::vector<std::uint8_t> cyls(mci::kCylSize * kMaxCyls, 0);
    int n_axes = 0, n_groups = 0, n_cyls = 0;
    for (const TiXmlElement* e = dev.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
      // The three name tests are independent, not alternatives, and elements matching none of them
      // are ignored.
      if (Contains(e, "Axis")) {
        std::uint16_t axis_id = 0, phy_id = 0;
        if (!U16(e, "AxisID", &axis_id) || !U16(e, "PhyID", &phy_id)) {
          return Fail(ZEB_ERR_CFG_NO_AXIS_ID,
                      model + " Axis " + std::to_string(n_axes) + "Can't find key word \"AxisID\" or \"PhyID\"!");
        }
        // Has to come before ReadAxis, which writes straight into slot n_axes; slot 10 would lie
        // past the buffer.
        if (n_axes == kMaxAxes) return Refuse(model + " Axis " + std::to_string(n_axes) + ": more than 10 axes! ");
        ReadAxis(*e, axis_id, phy_id, axes.data() + mci::kAxisSize * n_axes);
        ++n_axes;
      }
      if (Contains(e, "Group")) {
        // The children of the Group element are the groups. GroupID must be present and numeric
        // but is not stored: a group's slot follows from its order in the file, counted over all
        // Group elements of the device.
        for (const TiXmlElement* g = e->FirstChildElement(); g != nullptr; g = g->NextSiblingElement()) {
          std::uint16_t id = 0, count = 0, mask = 0;
          if (!U16(g, "GroupID", &id) || !U16(g, "AxesCount", &count) || !U16(g, "AxesInGroup", &mask)) {
            return Fail(ZEB_ERR_CFG_NO_GROUP,
                        model + " Can't find key word \"GroupID\" or \"AxesCount\" or \"AxesInGroup\"!");
          }
          if (n_groups == kMaxGroups) {
            return Refuse(model + " Group " + std::to_string(n_groups) + ": more than 4 groups! ");
          }
          std::uint8_t* slot = groups.data() + mci::kGroupSize * n_groups;
          Put16(slot + mci::kGroupMask, mask);
          Put16(slot + mci::kGroupAxes, count);
          ++n_groups;
        }
      }
      if (Contains(e, "Cyl")) {
        std::uint32_t cyl_id = 0;
        if (!U32(e, "CylID", &cyl_id)) return Fail(ZEB_ERR_CYL_ID_READ, model + "CYLs Id reads in xml failed");
        if (cyl_id >= static_cast<std::uint32_t>(layout::kCylCfgCount)) {
          return Refuse(model + " Cyl " + std::to_string(cyl_id) + ": CylID is 1024 or more! ");
        }
        // Built on the stack and copied only after the capacity test, so a 33rd cylinder does not
        // touch the buffer.
        std::uint8_t rec[mci::kCylSize] = {};
        Put32(rec + cyl::kId, cyl_id);
        ReadCylinder(*e, in_start, start_axis, rec);
        if (n_cyls == kMaxCyls) return Fail(ZEB_ERR_CYL_COUNT_LIMIT, model + " the number of Cyls is out of range ");
        std::memcpy(cyls.data() + mci::kCylSize * n_cyls, rec, sizeof rec);
        ++n_cyls;
      }
    }
    // Besides catching a wrong declaration, this bounds the two declared counts to 10 and 4,
    // because the parsed numbers cannot exceed those. The declared values are the ones stored in
    // the record.
    if (static_cast<std::uint32_t>(n_axes) != axes_count || static_cast<std::uint32_t>(n_groups) != group_count) {
      return Fail(ZEB_ERR_CFG_AXIS_NODE_COUNT, model + " Axis Info node count is not equal to Axis count attribute!");
    }
    if (!CheckAxes(model, axes.data(), n_axes)) return false;
    // The sum is taken in 64 bits, as in 32 bits a start of 0xFFFFFFFF with a size of 2 would wrap
    // to 1 and pass. A start of 1000 with a size of 24 ends at 1024 and is accepted; a size of 25
    // is refused.
    if (static_cast<std::uint64_t>(in_start) + in_size > layout::kDiImageSize) {
      return Refuse(model + ": InStartAddress and InSize pass input channel 1023! ");
    }
    if (static_cast<std::uint64_t>(out_start) + out_size > layout::kDoImageSize) {
      return Refuse(model + ": OutStartAddress and OutSize pass output channel 3071! ");
    }
    int index = 0;
    if (!MotionRecord(model, board, ZEB_ERR_CFG_MOTION_COUNT,
                      "The actual motion device count is greater than the total motion count! ", &index)) {
      return false;
    }
    for (int k = 1; k < n_cyls; ++k) {
      if (Get32(cyls.data() + mci::kCylSize * k) == Get32(cyls.data() + mci::kCylSize * (k - 1))) {
        return Fail(ZEB_ERR_CYL_ID_REPEAT, model + " Cyl Id repeat");
      }
    }
    // The index is the cylinder's position on this card in file order, starting at 0, and is
    // separate from its CylID.
    for (int k = 0; k < n_cyls; ++k) Put32(cyls.data() + mci::kCylSize * k + cyl::kIndex, static_cast<std::uint32_t>(k));

    // Nothing below can fail. The fields are written one by one instead of replacing the whole
    // record, because an Input or Output element read earlier may already have filled the card's
    // own input and output ranges.
    std::uint8_t* r = image_.Motion(index);
    Put32(r + mci::kBoardId, board);
    Put32(r + mci::kAxisCount, axes_count);
    PutText(r + mci::kModel, model, kModelField);
    Put32(r + mci::kDeviceNumber, number);
    Put32(r + mci::kGroupCount, group_count);
    Put32(r + mci::kEmgLogic, emg_logic);
    Put32(r + mci::kEmgFilterTime, emg_filter);
    std::memcpy(r + mci::kAxes, axes.data(), mci::kAxisSize * n_axes);
    std::memcpy(r + mci::kGroups, groups.data(), mci::kGroupSize * n_groups);
    Put32(r + mci::kCylCount, static_cast<std::uint32_t>(n_cyls));
    std::memcpy(r + mci::kCyls, cyls.data(), mci::kCylSize * n_cyls);
    // Cam entries start empty; on a card with fewer than two axes the ones
    // from the axis count on are marked with table number 0xFFFF.
    std::memset(r + mci::kCams, 0, 2 * mci::kCamSize);
    // With one axis only entry 1 is marked, with none both are, and with two or more the loop does
    // not run. Just the first two bytes of an entry change.
    for (int k = n_axes; k < 2; ++k) Put16(r + mci::kCams + mci::kCamSize * k, 0xFFFF);
    Put32(r + mci::kAxisInStart, in_start);
    Put32(r + mci::kAxisInSize, in_size);
    // Set even if the file gave no addresses, in which case start and size are both 0.
    Put32(r + mci::kAxisInFlag, 1);
    Put32(r + mci::kAxisOutStart, out_start);
    Put32(r + mci::kAxisOutSize, out_size);
    Put32(r + mci::kAxisOutFlag, 1);
    return true;
  }

  // Reads the attributes first, then two levels of children: sections, and keys inside them. A
  // MaxVel key with the text 1000 in section Speed stores the double 1000 at offset 16. Missing
  // keys keep the zeros of the scratch buffer, and a key given twice keeps the later value.
  void ReadAxis(const TiXmlElement& e, std::uint16_t axis_id, std::uint16_t phy_id, std::uint8_t* a) {
    Put16(a + kAxisIdOffset, axis_id);
    Put16(a + kPhyIdOffset, phy_id);
    // Both scale values default to 1 and not to the 0 used for the other attributes.
    Put32(a + kPpu, U32Or(&e, "PPU", 1));
    Put32(a + kPpuDen, U32Or(&e, "PPUDenominator", 1));
    Put32(a + kModuleRange, U32Or(&e, "ModuleRange", 0));
    for (const TiXmlElement* s = e.FirstChildElement(); s != nullptr; s = s->NextSiblingElement()) {
      for (const TiXmlElement* k = s->FirstChildElement(); k != nullptr; k = k->NextSiblingElement()) {
        // Only the first child node counts; if it is something other than text, such as an XML
        // comment, the key is skipped.
        const TiXmlNode* first = k->FirstChild();
        if (first == nullptr || first->ToText() == nullptr) continue;  // an empty key sets nothing
        // Section and key must both match exactly, including case. A pair not in the table is
        // ignored without an error.
        for (const AxisKey& row : kAxisKeys) {
          if (std::strcmp(row.section, s->Value()) == 0 && std::strcmp(row.key, k->Value()) == 0) {
            PutKey(a, row, first->Value());
          }
        }
      }
    }
  }

  // Axis numbers index the status records, caches and events (32 of each),
  // and the card's axes are found by their position on the card: first,
  // first + 1, ... with PhyID = AxisID - first.
  bool CheckAxes(const std::string& model, const std::uint8_t* axes, int n) {
    // For a card whose first axis is 4, the accepted AxisID and PhyID pairs are 4 and 0, 5 and 1,
    // 6 and 2, in that order in the file. Since the first axis is compared with itself, its PhyID
    // has to be 0.
    std::uint16_t first = 0;
    for (int k = 0; k < n; ++k) {
      std::uint16_t id, phy;
      std::memcpy(&id, axes + mci::kAxisSize * k + kAxisIdOffset, 2);
      std::memcpy(&phy, axes + mci::kAxisSize * k + kPhyIdOffset, 2);
      const std::string where = model + " Axis " + std::to_string(k) + ": ";
      if (id >= layout::kAxisRecords) return Refuse(where + "AxisID " + std::to_string(id) + " is 32 or more! ");
      // The set belongs to the Reader, not to this call, so a number already used on another card
      // is refused as well. The insertion does both the test and the reservation.
      if (!axis_ids_.insert(id).second) return Refuse(where + "AxisID " + std::to_string(id) + " is used twice! ");
      if (k == 0) first = id;
      if (id != first + k || phy != id - first) {
        return Refuse(where + "AxisID " + std::to_string(id) + " PhyID " + std::to_string(phy) +
                      " do not follow the card's first axis " + std::to_string(first) + "! ");
      }
    }
    return true;
  }

  // Fills the output ids and the two direction blocks of one zeroed cylinder record. It reports no
  // errors: incomplete parts are skipped and leave their fields at 0.
  void ReadCylinder(const TiXmlElement& e, std::uint32_t in_start, std::uint32_t start_axis, std::uint8_t* rec) {
    for (const TiXmlElement* c = e.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
      if (Contains(c, "InpDO")) {
        const std::uint32_t count = U32Or(c, "Count", 0);
        Put32(rec + cyl::kDoCount, count);
        std::uint32_t i = 0;
        for (const TiXmlElement* o = c->FirstChildElement(); o != nullptr; o = o->NextSiblingElement(), ++i) {
          std::uint32_t id = 0;
          // There is room for two ids; a third would land on the count at offset 16. The position
          // i advances for each child element, even one that is not a DO, so such a child leaves
          // its slot at 0.
          if (i < count && i < 2 && Contains(o, "DO") && U32(o, "ID", &id)) Put32(rec + cyl::kDo + 4 * i, id);
        }
      }
      if (Contains(c, "ActionMode")) {
        std::uint16_t mode = 0;
        if (!U16(c, "Mode", &mode)) continue;
        // Mode 0 selects the forward block and every other value the backward one. Without a
        // numeric Mode neither is touched.
        std::uint8_t* b = rec + (mode == 0 ? cyl::kForward : cyl::kBackward);
        // Stored before the InpMode child is examined, so the warn time is kept even when that
        // child is missing or unusable.
        Put32(b + cyl::kWarn, U32Or(c, "WarnTime", 0));
        // Only the first child element is considered; an InpMode further down is not found.
        const TiXmlElement* inp = c->FirstChildElement();
        std::uint32_t inp_mode = 0;
        if (inp == nullptr || !Contains(inp, "InpMode") || !U32(inp, "Mode", &inp_mode)) continue;
        Put32(b + cyl::kMode, inp_mode);
        // Modes 0 to 3 take an input and a delay and use the card's StartAxis. Mode 4 takes an
        // axis and a position from the element, with the card's first input address as DI. For
        // higher modes only the mode and the warn time are stored.
        if (inp_mode <= 3) {
          Put32(b + cyl::kDi, U32Or(inp, "InpDI", 0));
          Put32(b + cyl::kDelay, U32Or(inp, "DelayTime", 0));
          Put32(b + cyl::kAxis, start_axis);
        } else if (inp_mode == 4) {
          Put32(b + cyl::kAxis, U32Or(inp, "AxisID", 0));
          // Stays 0.0 if the attribute is missing, as the query writes only on success.
          double pos = 0.0;
          inp->QueryDoubleAttribute("InpEncValue", &pos);
          PutF64(b + cyl::kPosition, pos);
          Put32(b + cyl::kDi, in_start);
        }
      }
    }
  }

  // Serves input and output containers alike; the flag picks the fields, the limits and the error
  // codes. A device is looked up as a motion card first and as a DAQ card second. One found as
  // neither is left out without an error.
  bool ReadIoContainer(const TiXmlElement& container, bool input) {
    for (const TiXmlElement* dev = container.FirstChildElement(); dev != nullptr; dev = dev->NextSiblingElement()) {
      std::string model;
      if (!Model(*dev, &model)) return false;
      const std::uint32_t start = U32Or(dev, "StartAddress", 0);
      const std::uint32_t size = U32Or(dev, "Size", 0);
      std::uint32_t board = 0;
      if (!U32(dev, "BoardID", &board)) {
        return Fail(input ? ZEB_ERR_CFG_INPUT_BOARD_ID : ZEB_ERR_CFG_OUTPUT_BOARD_ID,
                    model + "Can't find key word \"BoardID\" of " + (input ? "input" : "output") + " device! ");
      }
      const std::size_t room = input ? layout::kDiImageSize : layout::kDoImageSize;
      // Stands before the lookup, so a bad range fails the file even for a card that is not
      // installed. An input start of 1020 with a size of 8 ends at 1028, past 1024, and is
      // refused.
      if (static_cast<std::uint64_t>(start) + size > room) {
        return Refuse(model + (input ? ": StartAddress and Size pass input channel 1023! "
                                     : ": StartAddress and Size pass output channel 3071! "));
      }
      std::uint32_t number = 0;
      if (FindDeviceNumber(model, board, CardKind::kMotion, &number)) {
        int index = 0;
        if (!MotionRecord(model, board, input ? ZEB_ERR_CFG_INPUT_MOTION_COUNT : ZEB_ERR_CFG_OUTPUT_MOTION_COUNT,
                          "The actual motion device count is greater than the total motion count!", &index)) {
          return false;
        }
        std::uint8_t* r = image_.Motion(index);
        // Model and board are written again even for a known record; for a new one this is what
        // lets later elements find it.
        Put32(r + mci::kBoardId, board);
        PutText(r + mci::kModel, model, kModelField);
        Put32(r + mci::kDeviceNumber, number);
        // Only the fields of one direction change, so an Input and an Output element of the same
        // card complete each other.
        Put32(r + (input ? mci::kOwnInStart : mci::kOwnOutStart), start);
        Put32(r + (input ? mci::kOwnInSize : mci::kOwnOutSize), size);
        Put32(r + (input ? mci::kOwnInFlag : mci::kOwnOutFlag), 1);
      } else if (FindDeviceNumber(model, board, CardKind::kDaq, &number)) {
        // The DAQ counterpart of MotionRecord, with the same model and board key. As a record is
        // added only when no match exists, at most one can match.
        int index = -1;
        for (int j = 0; j < d_; ++j) {
          const std::uint8_t* r = image_.Daq(j);
          if (std::strncmp(reinterpret_cast<const char*>(r + dci::kModel), model.c_str(), kModelField) == 0 &&
              Get32(r + dci::kBoardId) == board) {
            index = j;
          }
        }
        if (index < 0) {
          // Same guard as for motion cards: without it the new record would lie behind the end of
          // the image.
          if (d_ + 1 > daq_total_) {
            return Fail(input ? ZEB_ERR_CFG_INPUT_DAQ_COUNT : ZEB_ERR_CFG_OUTPUT_DAQ_COUNT,
                        "The actual DAQ device count is greater than the total DAQ count!");
          }
          index = d_++;
        }
        std::uint8_t* r = image_.Daq(index);
        Put32(r + dci::kBoardId, board);
        PutText(r + dci::kModel, model, kModelField);
        // The DAQ lookup gives no device number; nothing opens a DAQ card by one.
        Put32(r + dci::kDeviceNumber, 0);
        Put32(r + (input ? dci::kInStart : dci::kOutStart), start);
        Put32(r + (input ? dci::kInSize : dci::kOutSize), size);
        Put32(r + (input ? dci::kInFlag : dci::kOutFlag), 1);
      }
    }
    return true;
  }

  // The counts the image was sized for: upper limits during the walk, exact targets at its end.
  std::int32_t motion_total_;
  std::int32_t daq_total_;
  CardImage image_;
  // Number of motion records taken so far, and so the index of the next one; d_ does the same for
  // DAQ records.
  int m_ = 0;
  int d_ = 0;
  std::set<std::uint16_t> axis_ids_;
  // Borrowed from the caller of Read, which must keep it alive during the call.
  Failure* failure_ = nullptr;
};

// Reports to the outside, whereas the Reader's function of the same name only fills in a Failure.
// Here too the result is false, for use in a return statement.
bool Fail(std::uint32_t code, const std::string& detail) {
  SetSystemErrorWord(code);
  SetDetailText(ErrorDetail::kXml, detail);
  return false;
}

// A count attribute of Cards; a missing or non-numeric one keeps `current`.
std::int64_t ReadCount(const TiXmlElement& cards, const char* name, std::int32_t current) {
  // The 64-bit result lets oversized counts reach the fit check unchanged instead of wrapping to
  // negative ones. The fallback goes through an unsigned cast for the same reason: a current value
  // of -1 becomes 4294967295.
  unsigned value = 0;
  if (cards.QueryUnsignedAttribute(name, &value) != TIXML_SUCCESS) return static_cast<std::uint32_t>(current);
  return value;
}

}  // namespace

// Returns true once the records and counts are in the segment. On false, the error word and the
// XML detail text have been set, and neither records nor counts were changed.
bool ReadDeviceCfgXml(const TiXmlDocument& doc) {
  const TiXmlElement* cards = nullptr;
  // Looks only at the top level of the document, skipping declarations and comments, and takes the
  // first Cards element.
  for (const TiXmlNode* n = doc.FirstChild(); n != nullptr; n = n->NextSibling()) {
    if (n->ToElement() != nullptr && std::strcmp(n->Value(), "Cards") == 0) {
      cards = n->ToElement();
      break;
    }
  }
  if (cards == nullptr) return Fail(ZEB_ERR_NO_CARD, "Can't find key word \"Cards\"! ");

  unsigned card_count = 0;
  cards->QueryUnsignedAttribute("CardCount", &card_count);  // read, used for nothing
  const std::int64_t motion_total = ReadCount(*cards, "MotionCount", SharedMotionDevCount());
  const std::int64_t daq_total = ReadCount(*cards, "DAQCount", SharedDaqDevCount());

  // The records of the counted cards must fit the card area, and the
  // segment serves three motion cards; refused before anything is written.
  if (!layout::CardRecordsFit(motion_total, daq_total)) {
    return Fail(ZEB_ERR_INVALID_PARAM, "MotionCount " + std::to_string(motion_total) + " and DAQCount " +
                                           std::to_string(daq_total) +
                                           " do not fit the shared memory (at most 3 motion cards)! ");
  }
  // Narrowing keeps the values only because the fit check has already turned large counts away, so
  // it has to stay behind that check.
  const auto motion = static_cast<std::int32_t>(motion_total);
  const auto daq = static_cast<std::int32_t>(daq_total);

  // The records are built apart and written only once the whole file
  // passed: a refused file leaves the card area as it was.
  Reader reader(motion, daq);
  Failure failure;
  if (!reader.Read(*cards, &failure)) return Fail(failure.code, failure.detail);

  // Fetched after the parse; if there is no segment, the finished image is dropped and nothing is
  // written.
  std::uint8_t* p = SegmentBase();
  if (p == nullptr) return Fail(ZEB_ERR_SHM_GET_FAILED, "Get shared memory failed!");
  const std::vector<std::uint8_t>& bytes = reader.image().bytes();
  // An empty vector may have a null data pointer, which memcpy does not allow even for zero bytes.
  // Only as many bytes as the counted records take are overwritten.
  if (!bytes.empty()) std::memcpy(p + layout::kMotionCards, bytes.data(), bytes.size());
  // The DAQ records start right behind the motion records, so their offset moves with the motion
  // count and must be set anew on each load. It has to agree with the layout used by
  // CardImage::Daq.
  SetDaqRecordsOffset(layout::DaqCards(motion));
  // The counts follow the records, so they are raised only after the data they describe has been
  // copied. Each is passed to its setter and also stored in the segment header; the two have to be
  // kept equal.
  SetSharedMotionDevCount(motion);
  SetSharedDaqDevCount(daq);
  StoreWord(layout::kHeader + layout::kHeaderMotionCount, motion);
  StoreWord(layout::kHeader + layout::kHeaderDaqCount, daq);
  SetDetailText(ErrorDetail::kXml, "Success.");
  return true;
}

}  // namespace zeb
