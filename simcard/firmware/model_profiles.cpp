/*
 * Holds the feature table of the card's models as compile-time data and looks it up in two ways.
 * Each row of the table goes through a builder that puts the device words in order and expands a
 * small set of limits into the full axis feature block. One lookup finds a row by board type; the
 * other turns a parameter id into a word index of that block, which callers use to read a row's
 * axis features. Nothing here changes at run time, so the pointers handed out stay valid for the
 * life of the program.
 */
#include "simcard/firmware/model_profiles.h"

#include <array>

namespace simcard::fw {
namespace {

// The axis feature words that differ between models; the rest are common.
struct AxisLimits {
  std::uint32_t flags;
  std::uint32_t max_vel;
  std::uint32_t min_acc_dec;
  std::uint32_t max_acc_dec;
  std::uint32_t w1047, w1048, w1049, w1054;
};

// The position in this list is the word index of AxisFeatureWord, so an entry added or moved here
// must be matched in that enum and in AxisFeatureWordOf. Each acceleration limit appears twice,
// once for acceleration (words 3 and 4) and once for deceleration (words 5 and 6).
constexpr std::array<std::uint32_t, kAxisFeatureWords> AxisFeatures(const AxisLimits& l) {
  return {l.flags, 1, l.max_vel, l.min_acc_dec, l.max_acc_dec, l.min_acc_dec, l.max_acc_dec, 0,
          // 1029 to 1036
          1, 0xB, 0xF, 3, 0x3F, 7, 3, 3,
          // 1040 to 1045
          0, 0xF, 0xF, 0xF, 0x7F, 7,
          // 1047 to 1055
          l.w1047, l.w1048, l.w1049, 0x1D, 1, 0xF, 0xF, l.w1054, 0xFFFF,
          // 1060, 1061
          0xFF, 7};
}

constexpr ModelProfile Make(std::uint8_t type, const char* model, std::uint32_t axes, std::uint32_t groups,
                            std::uint32_t per_group, std::uint16_t chip, std::uint8_t variant,
                            std::uint32_t extra, std::uint32_t dev1, std::uint32_t dev2, std::uint32_t dev3,
                            std::uint32_t dev4, std::uint32_t dev5, std::uint32_t dev6, std::uint32_t dev9,
                            const AxisLimits& limits) {
  // The axis count fills both axis_count and device information word 0, so the two cannot
  // disagree.
  ModelProfile p{type, model, axes, groups, per_group, chip, variant, extra,
                 {axes, dev1, dev2, dev3, dev4, dev5, dev6, dev9}, {}};
  const auto words = AxisFeatures(limits);
  for (std::size_t i = 0; i < kAxisFeatureWords; ++i) p.axis_features[i] = words[i];
  return p;
}

constexpr std::uint32_t kFlagsFull = 0x37FDF7;
// Against kFlagsFull this lacks 0x800, 0x1000, 0x2000, 0x4000 and 0x10000, which closes the gates
// built on those bits, compare and latch buffer among them.
constexpr std::uint32_t kFlagsReduced = 0x3685F7;
constexpr AxisLimits kLimitsA7{kFlagsFull, 5000000, 125, 500000000, 0x3F, 0x3F, 0x1F, 0xF0F01};
constexpr AxisLimits kLimitsA8{kFlagsFull, 5000000, 1000, 500000000, 0x3F, 0x3F, 0x1F, 0x3F3F01};
constexpr AxisLimits kLimitsAA{kFlagsFull, 5000000, 125, 500000000, 0x3F, 0xFF, 0x1F, 0xFFFF01};
constexpr AxisLimits kLimitsAE{kFlagsFull, 5000000, 125, 500000000, 0x3F, 3, 0x1F, 0xF0F01};
constexpr AxisLimits kLimitsAD{0x3785F7, 1000000, 125, 100000000, 0, 0, 0, 0xF0001};
constexpr AxisLimits kLimitsReduced{kFlagsReduced, 5000000, 125, 500000000, 0, 0, 0, 0};

constexpr std::uint32_t kMax = 0x7FFFFFFF;

constexpr std::array<ModelProfile, 11> kProfiles{
    Make(0xA7, "VRN-9641", 4, 2, 4, 0x9641, 0, 0, 0x1B87, 3, 0x090F3D07, kMax, 0xF, 0xB, 0x80, kLimitsA7),
    Make(0xA8, "VRN-9661", 6, 3, 6, 0x9661, 1, 0, 0x1B87, 3, 0x390F3D1F, kMax, 0xF, 0xB, 0x80, kLimitsA8),
    Make(0xA9, "VRN-9641R", 4, 2, 2, 0x9641, 1, 0, 0x1807, 3, 0x01012001, kMax, 0xF, 0xB, 0, kLimitsReduced),
    Make(0xAA, "VRN-9681", 8, 4, 8, 0x9681, 0, 0, 0x807, 3, 0xF90D3F7F, kMax, 0, 0, 0x80, kLimitsAA),
    Make(0xAB, "VRN-9681R", 8, 4, 2, 0x9681, 1, 0, 0x807, 3, 0x01012001, kMax, 0, 0, 0, kLimitsReduced),
    Make(0xAC, "VRN-9641T", 4, 2, 2, 0x9641, 2, 0, 0x1807, 3, 0x01012101, kMax, 0xF, 0xB, 0, kLimitsReduced),
    Make(0xAD, "VRN-9641D", 4, 2, 2, 0x9641, 1, 0, 0x807, 3, 0x00000001, kMax, 0, 0, 0, kLimitsAD),
    Make(0xAE, "VRN-9641K", 4, 1, 4, 0x9641, 2, 0, 0x1807, 3, 0x03003907, kMax, 0xF, 0xB, 0, kLimitsAE),
    Make(0xAF, "VRN-9681T", 8, 4, 8, 0x9681, 3, 0, 0x807, 3, 0x01052003, kMax, 0, 0, 0, kLimitsReduced),
    Make(0xB4, "GEW-794Y", 4, 2, 4, 0x7941, 3, 16, 0x1B87, 3, 0x090F3D07, kMax, 0xF, 0xB, 0x80, kLimitsA7),
    Make(0xB5, "GEW-798Y", 8, 4, 8, 0x7981, 3, 32, 0x1B87, 3, 0x090F3D07, kMax, 0xF, 0xB, 0x80, kLimitsA7),
};

}  // namespace

std::span<const ModelProfile> ModelProfiles() { return kProfiles; }

const ModelProfile* FindModelProfile(std::uint8_t board_type) {
  for (const auto& p : kProfiles)
    if (p.board_type == board_type) return &p;
  return nullptr;
}

// The blocks of ids are not contiguous: 1043 gives 16 + 3 = 19, while 1037, 1046 and 1056 to 1059
// fall in the gaps and give -1, so check the result before using it as an index.
int AxisFeatureWordOf(std::uint32_t id) {
  switch (id) {
    case 1025: return kAxFeatFlags;
    case 1026: return kAxFeatMaxVel;
    case 1027: return kAxFeatMaxAcc;
    case 1028: return kAxFeatMaxDec;
    default: break;
  }
  if (id >= 1029 && id <= 1036) return static_cast<int>(kAxFeat1029 + (id - 1029));
  if (id >= 1040 && id <= 1045) return static_cast<int>(kAxFeat1040 + (id - 1040));
  if (id >= 1047 && id <= 1055) return static_cast<int>(kAxFeat1047 + (id - 1047));
  if (id == 1060) return kAxFeat1060;
  if (id == 1061) return kAxFeat1061;
  return -1;
}

}  // namespace simcard::fw
