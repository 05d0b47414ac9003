#pragma once
// The functions a shared library exports, as `nm -D` lists them.
#include <cstdio>
#include <set>
#include <string>

namespace mvxtest {

// Names of the defined text symbols of the library's dynamic symbol table;
// *ok is false when nm could not be run.
inline std::set<std::string> ExportedFunctions(const std::string& library, bool* ok) {
  std::set<std::string> names;
  const std::string cmd = "nm -D --defined-only '" + library + "'";
  FILE* p = popen(cmd.c_str(), "r");
  *ok = p != nullptr;
  if (p == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    char addr[64], type[8], name[256];
    if (std::sscanf(line, "%63s %7s %255s", addr, type, name) == 3 && std::string(type) == "T") names.insert(name);
  }
  *ok = pclose(p) == 0;
  return names;
}

}  // namespace mvxtest
