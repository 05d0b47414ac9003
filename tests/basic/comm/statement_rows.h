#pragma once
// A table of refusals of the stream statements: each row's call answers
// its code, stores it in the system error word and leaves its message (or
// leaves the last message as it was).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "basic/core/global_mem.h"
#include "basic/core/report.h"

namespace commtest {

inline constexpr char kUnchanged[] = "(last message before the statement)";

inline void ClearReport() {
  zeb::SetSystemErrorWord(0);
  zeb::ReportMessage(kUnchanged);
}

inline std::uint32_t ErrorWord() { return static_cast<std::uint32_t>(zeb::SystemErrorWord()); }

struct Row {
  const char* what;
  std::function<std::uint32_t()> call;
  std::uint32_t code;
  std::string message;  // kUnchanged: the statement leaves none
};

inline void CheckRows(std::span<const Row> rows) {
  for (const Row& r : rows) {
    ClearReport();
    EXPECT_EQ(r.call(), r.code) << r.what;
    EXPECT_EQ(ErrorWord(), r.code) << r.what;
    EXPECT_EQ(zeb::LastMessage(), r.message) << r.what;
  }
}

}  // namespace commtest
