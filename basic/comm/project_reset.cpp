/*
 * Puts VR registers and digital outputs back to the initial values stored in the project's XML
 * files. Each exported statement resolves its file from the parent of the current directory, then
 * hands the path and a start/count range to a function that walks the parsed tree and writes the
 * entries inside that range. Entries with missing or unreadable attributes are skipped one by one,
 * while a file that cannot be parsed is reported as a whole. Outputs go through the motion device
 * that owns the channel.
 */
#include "basic/comm/project_reset.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/regex.hpp>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "basic/comm/export_guard.h"
#include "basic/comm/vr_region.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

constexpr char kXmlFailed[] = "Read ZebVR.xml failed with error:";

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])) != 0) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])) != 0) --e;
  return s.substr(b, e - b);
}

std::optional<std::string> Attribute(const pt::ptree& node, const char* name) {
  // The separator is given as '/' because the default '.' would split an attribute name containing
  // a dot.
  const auto v = node.get_optional<std::string>(pt::ptree::path_type(std::string("<xmlattr>/") + name, '/'));
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// An unsigned 32-bit decimal, white space around it allowed.
std::optional<std::uint32_t> ReadU32(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string t = Trimmed(*text);
  // Ten digits are the most a 32-bit value needs, and they keep the 64-bit sum below from
  // overflowing. "4294967296" passes here and is refused by the final comparison; leading zeros
  // count towards the ten.
  if (t.empty() || t.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// A decimal floating-point number (sign, fraction, exponent), white space
// around it allowed.
std::optional<double> ReadDouble(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // strtod alone would also accept hexadecimal, "inf" and "nan"; the pattern keeps those out.
  static const boost::regex decimal(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  const std::string t = Trimmed(*text);
  if (!boost::regex_match(t, decimal)) return std::nullopt;
  // Fixes '.' as the decimal point whatever locale the process has set. Created once and kept for
  // later calls.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(t.c_str(), nullptr, c_locale);
}

// The project file beside the current directory; false (ZEB_ERR_VR_RESET
// in the system error word, no message) when it does not exist.
bool ProjectFile(const std::string& relative, fs::path* out) {
  fs::path parent = fs::current_path().parent_path();
  // A current directory of "/" has no parent, and an empty one would make the path relative.
  if (parent.empty()) parent = "/";
  *out = parent / relative;
  // With an error code the check does not throw, so a path that cannot be examined counts as
  // missing.
  boost::system::error_code ec;
  if (!fs::exists(*out, ec)) {
    SetSystemErrorWord(ZEB_ERR_VR_RESET);
    return false;
  }
  return true;
}

void VrReset(std::uint32_t start, std::uint32_t count) {
  // Summed in 64 bits: a count that wraps the sum is refused too.
  if (start > vr::kVrCells || static_cast<std::uint64_t>(start) + count > vr::kVrCells) {
    ReportError(MVX_ERR_INVALID_INPUT_PARAM, "the value of Parameter is out of Range");
    return;
  }
  fs::path path;
  if (!ProjectFile(GetVrXmlPath(), &path)) return;
  ResetVrFromXml(path.string(), start, count);
}

// Unlike the VR reset, the range is not checked here; the address limits are applied to each
// entry.
void DoReset(std::uint32_t start, std::uint32_t count) {
  fs::path path;
  if (!ProjectFile(GetVarDetailXmlPath(), &path)) return;
  ResetOutputsFromXml(path.string(), start, count);
}

}  // namespace

std::string GetVrXmlPath() { return "ZEB/ZEB_Work_Project/ZebVR.xml"; }

std::string GetVarDetailXmlPath() { return "ZEB/ZEB_Work_Project/ZebVarDetail.xml"; }

// The tree is parsed completely before the first write, so a malformed file or a missing "VRs"
// node changes no register.
void ResetVrFromXml(const std::string& path, std::uint32_t start, std::uint32_t count) {
  try {
    pt::ptree tree;
    pt::read_xml(path, tree);
    for (const auto& child : tree.get_child("VRs")) {
      const std::optional<std::uint32_t> no = ReadU32(Attribute(child.second, "No"));
      // The end is exclusive and summed in 64 bits: start 10 and count 5 take 10 to 14.
      if (!no || *no < start || static_cast<std::uint64_t>(*no) >= static_cast<std::uint64_t>(start) + count) continue;
      // Repeated here because this function can be called directly, without the range check of
      // VrReset.
      if (*no >= vr::kVrCells) continue;
      const std::optional<double> init = ReadDouble(Attribute(child.second, "Init"));
      if (!init) continue;
      vr::Write(*no, *init);
    }
  } catch (const pt::ptree_error& e) {
    ReportError(ZEB_ERR_XML_PARSE, std::string(kXmlFailed) + e.what());
  }
}

void ResetOutputsFromXml(const std::string& path, std::uint32_t start, std::uint32_t count) {
  try {
    pt::ptree tree;
    pt::read_xml(path, tree);
    for (const auto& group : tree.get_child("GlobalVariables")) {
      for (const auto& variable : group.second) {
        const std::optional<std::string> name = Attribute(variable.second, "Name");
        // The node holding the group's own attributes has no "Name" beneath it and is passed over
        // here.
        if (!name) continue;
        // Ends this group only; the loop goes on with the next one.
        if (name->find("OUT") == std::string::npos) break;
        const std::optional<std::uint32_t> address = ReadU32(Attribute(variable.second, "LogicAddress"));
        if (!address) continue;
        const std::optional<std::string> init = Attribute(variable.second, "Init");
        // Exactly one character, 0 or 1, is accepted; " 1" or "01" leaves the output as it is.
        if (!init || init->size() != 1 || ((*init)[0] != '0' && (*init)[0] != '1')) continue;
        if (*address < start || static_cast<std::uint64_t>(*address) >= static_cast<std::uint64_t>(start) + count) {
          continue;
        }
        // The output statements take 16-bit channels: a larger address
        // would switch another output.
        if (*address > 0xFFFFu) continue;
        WriteResetOutput(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>((*init)[0] - '0'));
      }
    }
  } catch (const pt::ptree_error& e) {
    ReportError(ZEB_ERR_XML_PARSE, std::string(kXmlFailed) + e.what());
  }
}

void WriteResetOutput(std::uint16_t channel, std::uint8_t value) {
  std::uint32_t kind = 3;
  std::uint16_t bit = 0;
  // A negative axis selects the card's own output, otherwise the output belongs to that axis. A
  // channel without a device is ignored silently.
  std::int16_t axis = -1;
  MotionDevice* dev = GetIoDevice(channel, &kind, &bit, &axis);
  if (dev == nullptr) return;
  const std::uint32_t st = axis < 0 ? Mvx_DaqDoSetBit(dev->handle(), bit, value)
                                    : dev->AxDoSetBit(static_cast<std::uint16_t>(axis), bit, value);
  if (st != 0) {
    SetSystemErrorWord(st);
    ReportMvxError(st);
  }
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT void ZBAS_VRReset(uint32_t start, uint32_t count) {
  zeb::GuardExport([&] { zeb::VrReset(start, count); });
}

// Returns nothing to the caller: a missing file shows in the system error word, a parse failure
// through ReportError.
ZEB_EXPORT void ZBAS_DoReset(uint32_t start, uint32_t count) {
  zeb::GuardExport([&] { zeb::DoReset(start, count); });
}

}  // extern "C"
