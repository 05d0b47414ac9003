#pragma once
// A keyword table built in storage of the test's own, as the runtime
// builds it, destroyed with the holder.
#include <cstddef>
#include <memory>

#include "basic/terminal/terminal_keywords.h"

namespace zebterminaltest {

struct KeywordTable {
  KeywordTable() : storage(new std::byte[sizeof(zeb::TerminalKeywordMap)]) {
    map = zeb::BuildTerminalKeywordMap(storage.get());
  }
  ~KeywordTable() { std::destroy_at(map); }
  KeywordTable(const KeywordTable&) = delete;
  KeywordTable& operator=(const KeywordTable&) = delete;
  std::unique_ptr<std::byte[]> storage;
  zeb::TerminalKeywordMap* map;
};

}  // namespace zebterminaltest
