// The public headers are the reference a user has: every export says what
// it does above its type and names every parameter, and every property id
// states its type, access and unit. Each case lists every declaration that
// breaks its rule.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/support/header_docs.h"

namespace {

const std::string kDir = MVX_PUBLIC_HEADER_DIR;

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += "\n  " + n;
  return s;
}

// Every export of the header: a comment of its own above its type, named
// parameters, its declaration right below.
void ExpectEveryExportDocumented(const std::string& header) {
  SCOPED_TRACE(header);
  const auto docs = mvx::test::ReadExportDocs(kDir + "/" + header);
  EXPECT_FALSE(docs.empty());
  std::vector<std::string> bare, unnamed, undeclared;
  for (const auto& d : docs) {
    if (d.comment.empty()) bare.push_back(d.name);
    for (const std::string& p : d.unnamed) unnamed.push_back(d.name + ": " + p);
    if (!d.declared) undeclared.push_back(d.name);
  }
  EXPECT_TRUE(bare.empty()) << "exports without a comment above their type:" << Joined(bare);
  EXPECT_TRUE(unnamed.empty()) << "parameters without a name:" << Joined(unnamed);
  EXPECT_TRUE(undeclared.empty()) << "types not followed by their MVX_EXPORT:" << Joined(undeclared);

  // Every export of the header is one of the documented types.
  std::set<std::string> typed;
  for (const auto& d : docs) typed.insert(d.name);
  const std::string text = mvx::test::ReadText(kDir + "/" + header);
  static const std::regex kExport(R"(MVX_EXPORT MvxFn_(\w+) Mvx_(\w+);)");
  std::vector<std::string> strays;
  int exports = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kExport); it != std::sregex_iterator(); ++it) {
    ++exports;
    if ((*it)[1] != (*it)[2] || typed.count((*it)[1]) == 0) strays.push_back((*it)[2]);
  }
  EXPECT_TRUE(strays.empty()) << "exports without a documented type of their own name:" << Joined(strays);
  EXPECT_EQ(exports, static_cast<int>(docs.size()));
}

TEST(PublicHeaderDocs, EveryExportHasItsCommentNamedParametersAndItsDeclaration) {
  ExpectEveryExportDocumented("exports.h");
}

TEST(PublicHeaderDocs, EveryGCodeExportHasItsCommentNamedParametersAndItsDeclaration) {
  ExpectEveryExportDocumented("gcode.h");
}

TEST(PublicHeaderDocs, EveryPropertyStatesItsTypeAccessAndUnit) {
  const auto docs = mvx::test::ReadPropertyDocs(kDir + "/properties.h");
  ASSERT_FALSE(docs.empty());
  std::vector<std::string> bad;
  for (const auto& d : docs) {
    if (!d.parsed) bad.push_back(d.name + " /* " + d.comment + " */");
  }
  EXPECT_TRUE(bad.empty()) << "ids without a \"TYPE[, ACCESS][, UNIT]: text\" comment:" << Joined(bad);
  // One name per id and kind; the group and robot names share 701 to 705
  // and 709 with axis names only.
  std::set<std::string> seen;
  std::vector<std::string> twice;
  for (const auto& d : docs) {
    const std::string kind = d.name.substr(9, d.name.find('_', 9) - 9);  // DEV, AX, GP, RB
    if (!seen.insert(kind + std::to_string(d.id)).second) twice.push_back(d.name);
  }
  EXPECT_TRUE(twice.empty()) << "ids named twice in one kind:" << Joined(twice);
}

}  // namespace
