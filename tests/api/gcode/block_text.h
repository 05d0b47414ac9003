/*
 * Flattens a parsed block into one line of space-separated words, so that a table row can be
 * compared as a single string. The fields come out in a fixed order, whatever their order on the
 * line, and absent ones are left out, so a block without words gives an empty string. Expected
 * strings in the tests depend on this order and on the number formats.
 */
#pragma once
// A compact text of a parsed block's words, for comparing in table tests:
// "skip N10 g1=10 X0=5 I2=1 U0=3 F=300 M[3,4] mark=3101 DO[ff010001]".
#include <cstdio>
#include <string>

#include "api/gcode/gm_code_block.h"

namespace gcodetest {

inline std::string BlockWords(const mvx::gcode::CGMCodeBlock& b) {
  std::string s;
  char buf[64];
  auto add = [&](const char* text) {
    if (!s.empty()) s += ' ';
    s += text;
  };
  if (b.m_blockSkip) add("skip");
  if (b.m_lineLabel != -1) {
    std::snprintf(buf, sizeof buf, "N%d", b.m_lineLabel);
    add(buf);
  }
  for (int i = 0; i < mvx::gcode::kSlotCount; ++i) {
    // Empty is -1, not 0, because G0 is stored as 0 and must show as g1=0.
    if (b.m_slots[i] == -1) continue;
    std::snprintf(buf, sizeof buf, "g%d=%d", i, b.m_slots[i]);
    add(buf);
  }
  auto perAxis = [&](char letter, const std::vector<mvx::gcode::GMWord<double>>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The flag decides, not the value, since a word keeps its old value after a reset.
      if (!words[i].present) continue;
      // Ten significant digits print 5.0 as 5, and differences beyond them do not show.
      std::snprintf(buf, sizeof buf, "%c%zu=%.10g", letter, i, words[i].value);
      add(buf);
    }
  };
  perAxis('X', b.m_axisWords);
  perAxis('I', b.m_centreWords);
  perAxis('U', b.m_auxWords);
  auto real = [&](const char* name, const mvx::gcode::GMWord<double>& w) {
    if (!w.present) return;
    std::snprintf(buf, sizeof buf, "%s=%.10g", name, w.value);
    add(buf);
  };
  auto integer = [&](const char* name, const mvx::gcode::GMWord<std::int32_t>& w) {
    if (!w.present) return;
    std::snprintf(buf, sizeof buf, "%s=%d", name, w.value);
    add(buf);
  };
  integer("O", b.m_O);
  real("F", b.m_F);
  real("S", b.m_S);
  // Nw is an N after the start of the line, as in M98N5, apart from the line label N10.
  integer("Nw", b.m_N);
  integer("L", b.m_L);
  integer("P", b.m_P);
  real("R", b.m_R);
  real("Q", b.m_Q);
  real("E", b.m_E);
  real("T", b.m_T);
  real("H", b.m_H);
  real("D", b.m_D);
  real("AC", b.m_AC);
  real("DC", b.m_DC);
  real("HF", b.m_HF);
  real("LF", b.m_LF);
  real("JERK", b.m_JERK);
  if (!b.m_customMList.empty()) {
    std::string m = "M[";
    for (std::size_t i = 0; i < b.m_customMList.size(); ++i) {
      if (i) m += ',';
      m += std::to_string(b.m_customMList[i]);
    }
    add((m + "]").c_str());
  }
  if (b.m_customMMarker != -1) {
    std::snprintf(buf, sizeof buf, "mark=%d", b.m_customMMarker);
    add(buf);
  }
  auto list = [&](const char* name, const std::vector<mvx::gcode::GMIoWord>& items) {
    if (items.empty()) return;
    std::string t = std::string(name) + "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Eight digits keep the fields aligned: DOIO1=1 shows as ff010001, with ff for no axis,
      // channel 01 and value 0001.
      std::snprintf(buf, sizeof buf, "%s%08x", i ? "," : "", items[i]);
      t += buf;
    }
    add((t + "]").c_str());
  };
  list("DO", b.m_outputList);
  list("WDI", b.m_waitList);
  return s;
}

}  // namespace gcodetest
