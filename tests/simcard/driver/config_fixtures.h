/*
 * Builds configuration text by walking ordered key tables and writing one section per table, with
 * the axis table repeated for each axis. A list of edits travels down to every section and is
 * matched there by section and key name, so one test can alter a single axis and leave its
 * neighbours as they are. The tables are shared and handed out as const, so a test varies the text
 * through edits and not through the tables. Edits replace or drop keys that a table already has;
 * they can't add one.
 */
#pragma once
// INI text of a whole card configuration for the configuration-load tests:
// every key of "Device Config", of each axis section and of "SCARA Config",
// with values that every property setter and the simulated firmware take
// (user units at 1000 pulses per 4 units, a unit factor of 250). A test
// changes or removes single keys.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace configtest {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The table is built on the first call and the same object is returned from then on, so the
// reference stays valid for the rest of the run.
inline const Keys& DeviceKeys() {
  static const Keys k = {{"EmgLogic", "0"}, {"EmgFilterTime", "0"}, {"MultiCmpAxisEnable", "0"},
                         {"MultiCmpOutChannel", "0"}, {"MultiCmpPulseLogic", "0"}, {"MultiCmpPulseWidth", "0"},
                         {"MultiTrigPulseMode", "0"}, {"MultiTrigAutoEmptyEn", "0"}};
  return k;
}

inline const Keys& AxisKeys() {
  // Some values depend on each other in the load tests. BacklashVel has to stay above 0, since a 0
  // stops the load at its axis, and without PelLogic the reader sets both PelLogic and MelLogic to
  // -1.
  static const Keys k = {
      {"PlsPerUnit", "1000"}, {"PPUDenominator", "4"}, {"MaxVel", "4000"}, {"MaxAcc", "100000"},
      {"MaxDec", "100000"}, {"KillDec", "400"}, {"VelHigh", "40"}, {"VelLow", "4"}, {"Dec", "400"},
      {"Acc", "400"}, {"HomeVelHigh", "20"}, {"HomeVelLow", "2"}, {"HomeDec", "200"}, {"HomeAcc", "200"},
      {"HomeJerk", "1"}, {"JogVelHigh", "20"}, {"JogVelLow", "2"}, {"JogDec", "200"}, {"JogAcc", "200"},
      {"JogJerk", "0"}, {"PlsInMde", "1"}, {"PlsInLogic", "1"}, {"PlsInMaxFreq", "2"}, {"PlsOutMde", "4"},
      {"AlmEnable", "1"}, {"AlmLogic", "1"}, {"AlmReact", "0"}, {"InpEnable", "1"}, {"InpLogic", "0"},
      {"ErcLogic", "0"}, {"ErcEnMde", "1"}, {"ElEnable", "0"}, {"ElLogic", "1"}, {"PelLogic", "1"},
      {"MelLogic", "1"}, {"ElReact", "1"}, {"SwMelEnable", "0"}, {"SwPelEnable", "0"}, {"SwMelReact", "0"},
      {"SwPelReact", "0"}, {"SwMelValue", "-5000"}, {"SwPelValue", "7000"}, {"OrgLogic", "1"},
      {"OrgReact", "0"}, {"EzLogic", "1"}, {"HomeModeEx", "2"}, {"HomeExSwitchMode", "2"},
      {"HomeCrossDis", "8"}, {"HomeResetEnable", "0"}, {"BacklashEnable", "0"}, {"BacklashPulses", "20"},
      {"BacklashVel", "2000"}, {"HomeOffsetDistance", "-2"}, {"HomeOffsetVel", "4"}, {"CmpSrc", "1"},
      {"CmpMethod", "1"}, {"CmpPulseLogic", "0"}, {"CmpPulseWidth", "5"}, {"CmpEnable", "1"},
      {"CmpPulseMode", "1"}, {"PelToleranceEnable", "1"}, {"MelToleranceEnable", "1"},
      {"PelToleranceValue", "300"}, {"MelToleranceValue", "302"}, {"SwPelToleranceEnable", "1"},
      {"SwMelToleranceEnable", "1"}, {"SwPelToleranceValue", "301"}, {"SwMelToleranceValue", "303"},
      {"CmpPulseWidthEx", "3"}, {"LatchLogic", "1"}, {"LatchEn", "1"}, {"GenDoEnable", "1"},
      {"ExtPulseNum", "500"}, {"ExtPulseInMode", "1"}, {"ExtPresetNum", "300"}, {"CamDoEnable", "1"},
      {"CamDOLoLimit", "-100"}, {"CamDOHiLimit", "900"}, {"CamDoCmpSrc", "1"}, {"CamDoLogic", "0"},
      {"ModuleRange", "4000"}, {"SimStartSource", "256"}, {"IN1StopEnable", "1"}, {"IN2StopEnable", "1"},
      {"IN4StopEnable", "1"}, {"IN5StopEnable", "1"}, {"IN1StopLogic", "1"}, {"IN2StopLogic", "1"},
      {"IN4StopLogic", "1"}, {"IN5StopLogic", "1"}, {"IN1StopReact", "0"}, {"IN2StopReact", "0"},
      {"IN4StopReact", "0"}, {"IN5StopReact", "0"}, {"LatchBufEnable", "1"}, {"LatchBufMinDist", "500"},
      {"LatchBufEventNum", "64"}, {"LatchBufSource", "1"}, {"LatchBufAxisID", "3"}, {"LatchBufEdge", "2"},
      {"ALMFilterTime", "1"}, {"LMTPFilterTime", "2"}, {"LMTNFilterTime", "3"}, {"IN1FilterTime", "1"},
      {"IN2FilterTime", "2"}, {"ORGFilterTime", "3"}, {"IN4FilterTime", "1"}, {"IN5FilterTime", "2"},
      {"MultiCmpDeviation", "12"}, {"JogVLTime", "250"}, {"PulseOutReverse", "1"},
  };
  return k;
}

inline const Keys& ScaraKeys() {
  // VelLow, VelHigh, Acc and Dec are also keys of the axis sections, so an edit needs its section
  // name to tell them apart.
  static const Keys k = {{"HandMode", "0"}, {"CSys", "0"}, {"JogAxis", "0"}, {"VectorEnable", "0"},
                         {"RefPlane", "0"}, {"SFEnable", "0"}, {"RZCoupling", "0"}, {"RZCFNumerator", "1"},
                         {"RZCFDenominator", "1"}, {"LengthArm1", "300"}, {"LengthArm2", "200"},
                         {"LengthArm3", "0"}, {"VelLow", "1"}, {"VelHigh", "10"}, {"Acc", "100"},
                         {"Dec", "100"}, {"Jerk", "0"}};
  return k;
}

// One change of the text: a key's value in a section, or (value nullptr)
// the key left out.
struct Edit {
  // The bare name without brackets, such as "Axis 2 Config". Section and key are compared exactly,
  // case included, and an edit that matches nothing is ignored without notice.
  std::string section;
  std::string key;
  // Not owned: the characters have to live until the text is built. String literals do.
  const char* value;
};

inline std::string SectionText(const std::string& name, const Keys& keys, const std::vector<Edit>& edits) {
  std::string text = "[" + name + "]\r\n";
  for (const auto& [key, value] : keys) {
    const char* v = value.c_str();
    bool dropped = false;
    // The loop runs to its end, so the last matching edit wins: a key set to "9" and then to
    // nullptr is dropped, and in the opposite order it is kept with "9".
    for (const Edit& e : edits) {
      if (e.section == name && e.key == key) {
        dropped = e.value == nullptr;
        v = e.value;
      }
    }
    // v is null for a dropped key, so the test of dropped has to come before the string is joined.
    if (!dropped) text += key + "=" + v + "\r\n";
  }
  return text;
}

// The whole text for a card of `axes` axes.
inline std::string FullIni(std::uint32_t axes, const std::vector<Edit>& edits = {}) {
  // Four axes give six sections: the device, "Axis 0 Config" to "Axis 3 Config", and the robot arm
  // last.
  std::string text = SectionText("Device Config", DeviceKeys(), edits);
  for (std::uint32_t n = 0; n < axes; ++n)
    text += SectionText("Axis " + std::to_string(n) + " Config", AxisKeys(), edits);
  return text + SectionText("SCARA Config", ScaraKeys(), edits);
}

}  // namespace configtest
