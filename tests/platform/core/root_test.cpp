/*
 * Puts two temporary roots in force one after the other and checks that the root path and its
 * eight-character tag follow the current one.
 */
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

TEST(Root, FollowsTheEnvironmentAndTagsDiffer) {
  std::string first_tag;
  {
    mvxtest::TempRoot root;
    EXPECT_EQ(platform::Root(), root.path());
    EXPECT_TRUE(std::filesystem::is_directory(platform::RootSubdir("log")));
    first_tag = platform::RootTag();
    EXPECT_EQ(first_tag.size(), 8u);
  }
  mvxtest::TempRoot other;
  EXPECT_NE(platform::RootTag(), first_tag);
}

}  // namespace
