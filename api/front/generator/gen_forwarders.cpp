// Makes api/front/forwarders.cpp from forwarders.table and the function
// types of mvx/exports.h.
//
//   mvx_gen_forwarders TABLE EXPORTS_H OUTPUT           writes OUTPUT
//   mvx_gen_forwarders TABLE EXPORTS_H OUTPUT --check   compares OUTPUT with what it would write
//
// Exit 0 on success (for --check: the file is current), 1 when the file
// differs, 2 when the table or the header cannot be used.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The two vectors run in parallel: types[i] and names[i] describe argument i + 1. Table positions
// count from 1, so every lookup by position subtracts one.
struct Signature {
  std::string result;
  std::vector<std::string> types;  // of each parameter
  std::vector<std::string> names;  // of each parameter
};

// One export of the table, already checked for form but not yet against its signature. Either
// kinds or the two pair_kinds are filled, as pair says, and they hold finished C++ expressions.
// The line number stays with the row so that Generate can still name the place of an error.
struct Row {
  int line = 0;
  std::string name;
  bool by_pointer = false;     // the first argument points to the handle
  std::string kinds;           // "kD | kM"
  bool pair = false;           // two handles, kinds in pair_kinds
  std::string pair_kinds[2];
  // Argument numbers counted from 1, where 1 is the handle itself. Generate accepts 2 up to the
  // argument count, and pointers only.
  std::vector<int> early, plain, late;
  bool no_entry_unsupported = false;
};

// Titles and rows share one list so that the output keeps the table's order.
struct Item {
  std::string section;  // a section title, or empty for a row
  Row row;
};

// Never returns, so code after a check may rely on it: Generate dereferences its lookup right
// after testing it. The output file is opened only once the whole text exists, so a failure in the
// inputs leaves the old file as it was.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::cerr << "mvx_gen_forwarders: " << where << ": " << what << "\n";
  std::exit(2);
}

// Strips the carriage return too, because files are read in binary and a CRLF line would otherwise
// keep it. A line of blanks gives an empty string.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// An empty string gives no parts and a trailing separator adds none, but an empty part in the
// middle is kept: "2,,3" gives "2", "" and "3". Positions and KindExpr then reject the empty one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(Trim(part));
  return parts;
}

// Binary mode keeps the bytes as they are, which --check needs for its exact comparison. With
// required false an unreadable file counts as empty, so a missing output is reported as different
// (exit 1), not as an error (exit 2).
std::string ReadFile(const std::string& path, bool required) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (required) Fail(path, "cannot be read");
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every "typedef R MvxFn_Name(type name, ...);" of the header, a
// declaration over one or more lines. Every parameter must be named: the
// names are the header's documentation and the forwarders' own names.
std::map<std::string, Signature> ReadSignatures(const std::string& path) {
  // The result must be a single word and the parameter list may hold no parentheses. A typedef of
  // another shape is passed over here, and a row that names it fails later in Generate as
  // undeclared.
  static const std::regex kTypedef(R"(typedef\s+(\w+)\s+MvxFn_(\w+)\s*\(([^()]*)\)\s*;)");
  // Takes the last word as the name and all before it as the type: "const double* pos" gives
  // "const double*" and "pos". A lone word or a text ending in * does not match.
  static const std::regex kParam(R"(^(.*[\w*])\s*\b([A-Za-z_]\w*)$)");
  // Comments go first, so that a comment's text is never taken for code.
  const std::string text = std::regex_replace(ReadFile(path, true), std::regex(R"(//[^\n]*)"), "");
  std::map<std::string, Signature> sigs;
  // The matches point into text, so text must stay a named variable that outlives the loop.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kTypedef); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string where = path + ": MvxFn_" + m[2].str();
    Signature sig;
    sig.result = m[1];
    // A declaration may span lines; folding each run of white space to one blank lets kParam
    // match, since its dot does not cross a newline.
    const std::string params = Trim(std::regex_replace(m[3].str(), std::regex(R"(\s+)"), " "));
    if (params != "void" && !params.empty()) {
      for (const std::string& p : Split(params, ',')) {
        std::smatch pm;
        const std::string type = std::regex_match(p, pm, kParam) ? Trim(pm[1]) : "";
        // An unnamed "const MvxHandle" does match kParam, as type const with the name MvxHandle. A
        // type of const or unsigned alone therefore means that the real type was taken for the
        // name.
        if (type.empty() || type == "const" || type == "unsigned")
          Fail(where, "parameter '" + p + "' has no name");
        // The generated lambda calls its own parameter fn; an argument of that name would be
        // hidden by it.
        if (pm[2] == "fn") Fail(where, "a parameter may not be named fn");
        // "MvxHandle *" becomes "MvxHandle*", the spelling that Generate compares with.
        sig.types.push_back(std::regex_replace(type, std::regex(R"(\s+\*)"), "*"));
        sig.names.push_back(pm[2]);
      }
    }
    if (sigs.count(m[2])) Fail(where, "declared twice");
    sigs[m[2]] = sig;
  }
  return sigs;
}

// Turns the table's letters into the C++ expression for the kinds: "D|M" becomes "kD | kM". The
// size test comes first because find alone would accept a run such as "DM", or an empty part.
std::string KindExpr(const std::string& letters, const std::string& where) {
  if (letters == "any") return "kAny";
  std::string expr;
  for (const std::string& k : Split(letters, '|')) {
    if (k.size() != 1 || std::string("DMAGC").find(k) == std::string::npos) Fail(where, "unknown handle kind '" + k + "'");
    if (!expr.empty()) expr += " | ";
    expr += "k" + k;
  }
  return expr;
}

// Digits only, so a sign is refused before stoi sees it. The range is left to Generate, which
// knows the argument count.
std::vector<int> Positions(const std::string& list, const std::string& where) {
  std::vector<int> out;
  for (const std::string& p : Split(list, ',')) {
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) Fail(where, "bad position '" + p + "'");
    out.push_back(std::stoi(p));
  }
  return out;
}

std::vector<Item> ReadTable(const std::string& path) {
  std::vector<Item> items;
  std::istringstream in(ReadFile(path, true));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and # lines are skipped, so that messages give the line number an
    // editor shows.
    ++n;
    const std::string where = path + ":" + std::to_string(n);
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') Fail(where, "a section title ends with ]");
      items.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    std::istringstream fields(line);
    Row row;
    row.line = n;
    std::string kinds, field;
    if (!(fields >> row.name >> kinds)) Fail(where, "a row needs a name and its kinds");
    // "pair:G,A" means a first handle of kind kG and a second of kind kA.
    if (kinds.rfind("pair:", 0) == 0) {
      const std::vector<std::string> two = Split(kinds.substr(5), ',');
      if (two.size() != 2) Fail(where, "pair: takes two kinds");
      row.pair = true;
      row.pair_kinds[0] = KindExpr(two[0], where);
      row.pair_kinds[1] = KindExpr(two[1], where);
    } else {
      // A leading * as in "*D|M" marks an export whose first argument points to the handle; it
      // must go before KindExpr reads the letters.
      if (kinds[0] == '*') {
        row.by_pointer = true;
        kinds.erase(0, 1);
      }
      row.kinds = KindExpr(kinds, where);
    }
    while (fields >> field) {
      const auto eq = field.find('=');
      // Without an equals sign the whole field is the key and the value is empty, so a bare
      // "noentry" ends as an unknown field.
      const std::string key = field.substr(0, eq), value = eq == std::string::npos ? "" : field.substr(eq + 1);
      if (key == "early") row.early = Positions(value, where);
      else if (key == "plain") row.plain = Positions(value, where);
      else if (key == "late") row.late = Positions(value, where);
      else if (key == "noentry" && value == "unsupported") row.no_entry_unsupported = true;
      else Fail(where, "unknown field '" + field + "'");
    }
    // The code written for a pair passes on the late list alone, so the other fields would be
    // dropped without a word if they were let through.
    if (row.pair && (!row.early.empty() || !row.plain.empty() || row.no_entry_unsupported)) {
      Fail(where, "a pair row takes late= only");
    }
    items.push_back({"", row});
  }
  return items;
}

// The positions must have passed Generate's range check, as they index names directly. For names
// h, a, b the list 2, 3 gives "a, b"; an empty list gives nothing, which leaves {} in the output.
std::string ArgList(const std::vector<int>& positions, const Signature& sig) {
  std::string s;
  for (int p : positions) {
    if (!s.empty()) s += ", ";
    s += sig.names[p - 1];
  }
  return s;
}

// Builds the whole file in memory, in table order. The same inputs must give the same bytes, since
// --check compares the text exactly.
std::string Generate(const std::vector<Item>& items, const std::map<std::string, Signature>& sigs,
                     const std::string& table_path) {
  std::ostringstream out;
  out << "// Generated by api/front/generator/gen_forwarders.cpp from\n"
         "// api/front/generator/forwarders.table and the function types of\n"
         "// mvx/exports.h: edit those, then run\n"
         "//   cmake --build build --target regenerate_forwarders\n"
         "// (a test checks that this file is the generator's output).\n"
         "//\n"
         "// The forwarding exports: each checks its handle and pointer arguments in\n"
         "// the order of the forwarding rule and calls the driver's function of the\n"
         "// same name with its arguments unchanged. Each definition is checked\n"
         "// against its declaration in mvx/exports.h.\n"
         "#include \"api/front/forward.h\"\n"
         "#include \"mvx/exports.h\"\n"
         "\n"
         "using namespace mvx::front;\n"
         "\n"
         "MVX_BEGIN_C\n";
  std::set<std::string> seen;
  for (const Item& item : items) {
    if (!item.section.empty()) {
      out << "\n// ---- " << item.section << "\n";
      continue;
    }
    const Row& r = item.row;
    const std::string where = table_path + ":" + std::to_string(r.line);
    if (!seen.insert(r.name).second) Fail(where, "Mvx_" + r.name + " is listed twice");
    const auto it = sigs.find(r.name);
    if (it == sigs.end()) Fail(where, "mvx/exports.h declares no MvxFn_" + r.name);
    const Signature& sig = it->second;
    const int argc = static_cast<int>(sig.types.size());
    // Must precede the read of types[0] below.
    if (argc < 1) Fail(where, "Mvx_" + r.name + " takes no handle");
    for (const auto* list : {&r.early, &r.plain, &r.late}) {
      for (int p : *list) {
        // Position 1 is the handle, so 2 is the lowest. This test also guards the index p - 1 on
        // the next line and in ArgList.
        if (p < 2 || p > argc) Fail(where, "position " + std::to_string(p) + " is not a pointer argument after the handle");
        if (sig.types[p - 1].find('*') == std::string::npos) Fail(where, "argument " + std::to_string(p) + " is not a pointer");
      }
    }
    const std::string first = r.by_pointer ? "MvxHandle*" : "MvxHandle";
    // Compares the type's text, so a const or a typedef in its place fails.
    if (sig.types[0] != first) Fail(where, "the first argument of Mvx_" + r.name + " is not " + first);
    if (r.pair && (argc < 2 || sig.types[1] != "MvxHandle")) Fail(where, "the second argument of Mvx_" + r.name + " is not MvxHandle");

    std::string params, args;
    for (int i = 0; i < argc; ++i) {
      if (i > 0) {
        params += ", ";
        args += ", ";
      }
      params += sig.types[i] + " " + sig.names[i];
      args += sig.names[i];
    }
    // Naming the function type ties the call to the header: the arguments are compiled against
    // MvxFn_ of the same export.
    const std::string call = "[&](MvxFn_" + r.name + "* fn) { return fn(" + args + "); }";
    out << "\n" << sig.result << " Mvx_" << r.name << "(" << params << ") {\n";
    if (r.pair) {
      const std::string& a1 = sig.names[0];
      const std::string& a2 = sig.names[1];
      // Both null tests are written ahead of the HasKind calls, and the first handle picks the
      // route.
      out << "  if (" << a1 << " == nullptr || " << a2 << " == nullptr) return MVX_ERR_INVALID_HANDLE;\n"
          << "  if (!HasKind(" << a1 << ", " << r.pair_kinds[0] << ") || !HasKind(" << a2 << ", " << r.pair_kinds[1]
          << ")) return MVX_ERR_INVALID_HANDLE;\n"
          << "  return ForwardTo<kSlot_" << r.name << ">(" << a1 << ", {" << ArgList(r.late, sig) << "}, " << call
          << ");\n";
    } else {
      const std::string& a1 = sig.names[0];
      // The null test has to come first in the generated body, because the Forward call below it
      // dereferences the pointer to pass the handle.
      if (r.by_pointer) out << "  if (" << a1 << " == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;\n";
      out << "  return Forward<kSlot_" << r.name << ">(" << (r.by_pointer ? "*" : "") << a1 << ", " << r.kinds
          << ", {" << ArgList(r.early, sig) << "}, {" << ArgList(r.plain, sig) << "}, {" << ArgList(r.late, sig)
          << "},\n"
          << "      " << call << (r.no_entry_unsupported ? ", MVX_ERR_FUNCTION_NOT_SUPPORTED" : "") << ");\n";
    }
    out << "}\n";
  }
  out << "\nMVX_END_C\n";
  return out.str();
}

// The first line where two texts differ, 1-based.
int FirstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string lx, ly;
  for (int n = 1;; ++n) {
    // Both streams are read on each turn, even if one has ended, so that they stay on the same
    // line.
    const bool gx = static_cast<bool>(std::getline(x, lx)), gy = static_cast<bool>(std::getline(y, ly));
    // Returns 0 when no line differs, as for texts that differ only in a final newline.
    if (!gx && !gy) return 0;
    // If one text ends early, its first absent line is the difference: "a" against "a\nb" gives 2.
    if (gx != gy || lx != ly) return n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 5 && std::string(argv[4]) == "--check";
  if (argc != 4 && !check) {
    std::cerr << "usage: mvx_gen_forwarders TABLE EXPORTS_H OUTPUT [--check]\n";
    return 2;
  }
  const std::string table = argv[1], header = argv[2], output = argv[3];
  // The two readers run in no fixed order, so with errors in both files either may be reported.
  const std::string text = Generate(ReadTable(table), ReadSignatures(header), table);
  if (check) {
    const std::string current = ReadFile(output, false);
    if (current == text) return 0;
    std::cerr << output << " is not what " << table << " and " << header << " give (first difference at line "
              << FirstDifferentLine(current, text)
              << "); run: cmake --build <build> --target regenerate_forwarders\n";
    return 1;
  }
  // Binary keeps plain newlines on each platform, matching the binary read of --check.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test so that a failure to flush the last bytes is seen as well.
  out.close();
  if (!out) Fail(output, "cannot be written");
  return 0;
}
