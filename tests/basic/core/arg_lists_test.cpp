// The variadic argument lists of the statements and the range check of
// their parameters.
#include <gtest/gtest.h>

#include <cstdarg>

#include "basic/core/arg_lists.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"

namespace {

// Variadic arguments narrower than int arrive as int, so a short list has to cut each one down to
// 16 bits. The count includes first, and the caller must pass at least count - 1 more values,
// since reading past the last one is undefined.
std::vector<std::int16_t> Shorts(std::uint32_t count, std::int16_t first, ...) {
  va_list ap;
  va_start(ap, first);
  auto list = zeb::MakeShortList(first, ap, count);
  va_end(ap);
  return list;
}
std::vector<std::int32_t> Ints(std::uint32_t count, std::int32_t first, ...) {
  va_list ap;
  va_start(ap, first);
  auto list = zeb::MakeIntList(first, ap, count);
  va_end(ap);
  return list;
}
// The variadic values must be written as doubles, such as -3.0: an int literal would not be
// converted and would be read as the wrong type.
std::vector<double> Doubles(std::uint32_t count, double first, ...) {
  va_list ap;
  va_start(ap, first);
  auto list = zeb::MakeDoubleList(first, ap, count);
  va_end(ap);
  return list;
}

TEST(ZebArgLists, ListsTakeTheFirstValueAndThenTheVariadicOnes) {
  EXPECT_EQ(Shorts(3, 4, 5, 0x10006), (std::vector<std::int16_t>{4, 5, 6})) << "the low 16 bits";
  EXPECT_EQ(Shorts(1, 7, 99), (std::vector<std::int16_t>{7})) << "count 1: only the first";
  EXPECT_TRUE(Shorts(0, 7).empty());
  EXPECT_EQ(Ints(3, -1, 2, -3), (std::vector<std::int32_t>{-1, 2, -3}));
  EXPECT_EQ(Doubles(3, 1.5, 2.25, -3.0), (std::vector<double>{1.5, 2.25, -3.0}));
}

TEST(ZebArgLists, DistinctValuesAndTheParameterRange) {
  EXPECT_TRUE(zeb::IsListDistinct({}));
  EXPECT_TRUE(zeb::IsListDistinct({3, 5, 7}));
  EXPECT_FALSE(zeb::IsListDistinct({3, 5, 3}));
  // The message is emptied first so that the check after the accepted list cannot see an older
  // report.
  zeb::ReportMessage("");
  EXPECT_TRUE(zeb::CheckParamRange({0, 85899000}));
  EXPECT_EQ(zeb::LastMessage(), "");
  // One value out of range fails the whole list; 85899000 is the largest accepted.
  EXPECT_FALSE(zeb::CheckParamRange({1, 85899001}));
  EXPECT_EQ(zeb::LastMessage(), "the value of Parameter is out of Range");
  EXPECT_FALSE(zeb::CheckParamRange({-1})) << "negative values fail as large unsigned ones";
}

}  // namespace
