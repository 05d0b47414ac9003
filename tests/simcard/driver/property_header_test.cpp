// mvx/properties.h says of every id its type, whether it can be read and
// set, and whether it is in user units; the driver library's property
// tables hold the same facts for the ids they serve. Every row of the three
// tables must agree with the header, and every id of the header that no
// table serves must say so.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "simcard/driver/prop_shapes.h"
#include "tests/support/header_docs.h"

namespace {

using mvx::test::PropertyDoc;
using tessa::PropKind;
using tessa::PropShape;

const char* KindName(PropKind k) {
  switch (k) {
    case PropKind::kWord: return "u32 or i32";
    case PropKind::kF64: return "f64";
    case PropKind::kU64: return "u64";
    case PropKind::kText: return "text";
  }
  return "?";
}

bool TypeFits(const std::string& type, PropKind k) {
  switch (k) {
    case PropKind::kWord: return type == "u32" || type == "i32";
    case PropKind::kF64: return type == "f64";
    case PropKind::kU64: return type == "u64";
    case PropKind::kText: return type == "text";
  }
  return false;
}

// What the header says of one row, "" when it agrees.
std::string Disagreement(const PropertyDoc& d, const PropShape& s) {
  std::string why;
  if (!TypeFits(d.type, s.kind)) why += " type " + d.type + ", table " + KindName(s.kind) + ";";
  if ((d.access == "read-only") != !s.settable) why += s.settable ? " the table sets it;" : " the table cannot set it;";
  if ((d.access == "write-only") != !s.readable) why += s.readable ? " the table reads it;" : " the table cannot read it;";
  if (mvx::test::InUserUnits(d.unit) != s.user_units)
    why += s.user_units ? " the table scales it to user units;" : " the table does not scale it;";
  return why;
}

struct Kind {
  const char* prefixes[2];
  std::vector<PropShape> shapes;
};

TEST(PropertyHeader, AgreesWithTheDriversTables) {
  const auto docs = mvx::test::ReadPropertyDocs(MVX_PROPERTIES_HEADER);
  ASSERT_FALSE(docs.empty());
  const Kind kinds[] = {
      {{"MVX_PROP_DEV_", nullptr}, tessa::DevPropShapes()},
      {{"MVX_PROP_AX_", nullptr}, tessa::AxPropShapes()},
      {{"MVX_PROP_GP_", "MVX_PROP_RB_"}, tessa::GpPropShapes()},
  };
  std::vector<std::string> problems;
  for (const Kind& kind : kinds) {
    std::map<std::uint32_t, const PropertyDoc*> named;
    for (const PropertyDoc& d : docs) {
      for (const char* p : kind.prefixes) {
        if (p != nullptr && d.name.rfind(p, 0) == 0) named[d.id] = &d;
      }
    }
    std::map<std::uint32_t, bool> served;
    for (const PropShape& s : kind.shapes) {
      served[s.id] = true;
      const auto it = named.find(s.id);
      if (it == named.end()) {
        problems.push_back(std::string(kind.prefixes[0]) + "... " + std::to_string(s.id) + ": served, not in the header");
      } else if (!it->second->parsed) {
        problems.push_back(it->second->name + ": no type comment");
      } else if (const std::string why = Disagreement(*it->second, s); !why.empty()) {
        problems.push_back(it->second->name + ":" + why);
      }
    }
    for (const auto& [id, d] : named) {
      if (served.count(id) == 0 && d->comment.find("Not served by the simulated card") == std::string::npos)
        problems.push_back(d->name + ": no table serves it, and its comment does not say so");
    }
  }
  std::string all;
  for (const std::string& p : problems) all += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << all;
}

}  // namespace
