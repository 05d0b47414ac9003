#pragma once
// Reads what the public headers say of their declarations, for the tests
// that hold the headers to their documentation rules and to the tables
// behind them: each export of mvx/exports.h with the comment above it and
// its parameters, and each property id of mvx/properties.h with its
// "TYPE[, ACCESS][, UNIT]: what it holds" comment.
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace mvx::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string TrimText(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

struct ExportDoc {
  std::string name;                  // without Mvx_
  std::string comment;               // the // lines right above the type, joined
  std::vector<std::string> params;   // as written, "type name"
  std::vector<std::string> unnamed;  // parameters without a name
  bool declared = false;             // an MVX_EXPORT of the same name follows
};

// Every "typedef R MvxFn_Name(...);" of the header, in order.
inline std::vector<ExportDoc> ReadExportDocs(const std::string& path) {
  static const std::regex kStart(R"(^typedef\s+\w+\s+MvxFn_(\w+)\s*\((.*)$)");
  static const std::regex kParam(R"(^.*[\w*]\s*\b[A-Za-z_]\w*$)");
  const std::vector<std::string> lines = Lines(ReadText(path));
  std::vector<ExportDoc> docs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, kStart)) continue;
    ExportDoc d;
    d.name = m[1];
    std::string params = m[2];
    std::size_t j = i;
    while (params.find(");") == std::string::npos && j + 1 < lines.size()) params += " " + lines[++j];
    params = params.substr(0, params.find(");"));
    std::stringstream ps(params);
    for (std::string p; std::getline(ps, p, ',');) {
      p = std::regex_replace(TrimText(p), std::regex(R"(\s+)"), " ");
      if (p.empty() || p == "void") continue;
      d.params.push_back(p);
      const std::string type = p.substr(0, p.rfind(' ') == std::string::npos ? 0 : p.rfind(' '));
      if (!std::regex_match(p, kParam) || type.empty() || type == "const" || type == "unsigned")
        d.unnamed.push_back(p);
    }
    std::vector<std::string> above;
    for (std::size_t k = i; k > 0 && TrimText(lines[k - 1]).rfind("//", 0) == 0; --k) {
      const std::string c = TrimText(lines[k - 1]);
      if (c.rfind("// ----", 0) == 0 || c == "//") break;
      above.insert(above.begin(), TrimText(c.substr(2)));
    }
    for (const std::string& c : above) d.comment += (d.comment.empty() ? "" : " ") + c;
    const std::string decl = "MVX_EXPORT MvxFn_" + d.name + " Mvx_" + d.name + ";";
    for (std::size_t k = j + 1; k < lines.size() && k <= j + 2; ++k)
      if (lines[k].rfind(decl, 0) == 0) d.declared = true;
    docs.push_back(d);
  }
  return docs;
}

struct PropertyDoc {
  std::string name;
  std::uint32_t id = 0;
  std::string comment;  // the whole comment, "" when there is none
  bool parsed = false;  // the comment follows "TYPE[, ACCESS][, UNIT]: text"
  std::string type;     // u32, i32, u64, f64, text, u32[16]
  std::string access;   // "", "read-only", "write-only"
  std::string unit;     // "" or the unit
  std::string text;
};

inline bool InUserUnits(const std::string& unit) { return unit.rfind("units", 0) == 0; }

// Every "#define MVX_PROP_NAME <n>u" with the comment on its line or the
// comment block right above it.
inline std::vector<PropertyDoc> ReadPropertyDocs(const std::string& path) {
  static const std::regex kDefine(R"(^#define (MVX_PROP_\w+)\s+(\d+)u\s*(?:/\*\s*(.*?)\s*\*/)?\s*$)");
  static const std::regex kTag(R"(^(u32|i32|u64|f64|text|u32\[16\])((?:, (?:read-only|write-only))?)((?:, [^:,]+)?): (.+)$)");
  const std::vector<std::string> lines = Lines(ReadText(path));
  std::vector<PropertyDoc> docs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, kDefine)) continue;
    PropertyDoc d;
    d.name = m[1];
    d.id = static_cast<std::uint32_t>(std::stoul(m[2]));
    d.comment = m[3];
    if (d.comment.empty() && i > 0 && TrimText(lines[i - 1]).size() >= 2 &&
        TrimText(lines[i - 1]).substr(TrimText(lines[i - 1]).size() - 2) == "*/") {
      std::vector<std::string> block;
      std::size_t k = i;
      while (k > 0) {
        const std::string c = TrimText(lines[--k]);
        block.insert(block.begin(), c);
        if (c.rfind("/*", 0) == 0) break;
      }
      for (std::string c : block) {
        if (c.rfind("/*", 0) == 0) c = c.substr(2);
        if (c.rfind("*", 0) == 0 && c.rfind("*/", 0) != 0) c = c.substr(1);
        if (c.size() >= 2 && c.substr(c.size() - 2) == "*/") c = c.substr(0, c.size() - 2);
        c = TrimText(c);
        if (!c.empty()) d.comment += (d.comment.empty() ? "" : " ") + c;
      }
    }
    std::smatch t;
    if (std::regex_match(d.comment, t, kTag)) {
      d.parsed = true;
      d.type = t[1];
      d.access = t[2].length() > 0 ? t[2].str().substr(2) : "";
      d.unit = t[3].length() > 0 ? t[3].str().substr(2) : "";
      d.text = t[4];
    }
    docs.push_back(d);
  }
  return docs;
}

}  // namespace mvx::test
