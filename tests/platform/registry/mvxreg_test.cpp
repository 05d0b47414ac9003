// The registry tool, run as a program against a fresh root.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

namespace {

struct ToolRun {
  int rc;
  std::string out;
};

ToolRun Mvxreg(const std::string& args) {
  std::string cmd = (mvxtest::BinDir() / "mvxreg").string() + " " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A process may hold several connections to one registry (each library
// that carries the registry code has its own). Making one must not drop the
// locks another holds: a program that writes and ends would then take
// itself for the last user, fold the log into the file and remove it, and
// the first connection would read its old view for good.
TEST(Mvxreg, AProcessesSecondConnectionKeepsTheFirstSeeingWhatAToolWrites) {
  mvxtest::TempRoot root;
  platform::RegistryKey held;
  ASSERT_EQ(platform::RegistryKey::Create("Shared", &held), platform::RegStatus::kOk);
  ASSERT_EQ(held.WriteDword("Value", 1), platform::RegStatus::kOk);
  std::uint32_t value = 0;
  ASSERT_EQ(held.ReadDword("Value", &value), platform::RegStatus::kOk);
  {
    // Another root in between, then this one again: a second connection.
    mvxtest::TempRoot other;
    ASSERT_EQ(platform::RegistryKey::Create("Elsewhere", nullptr), platform::RegStatus::kOk);
  }
  ASSERT_TRUE(platform::RegistryKey::Exists("Shared"));

  for (std::uint32_t written = 2; written <= 3; ++written) {
    ASSERT_EQ(Mvxreg("set 'HKLM\\Shared' Value dword " + std::to_string(written)).rc, 0);
    ASSERT_EQ(held.ReadDword("Value", &value), platform::RegStatus::kOk);
    EXPECT_EQ(value, written);
    platform::RegistryKey fresh;
    ASSERT_EQ(platform::RegistryKey::Open("Shared", &fresh), platform::RegStatus::kOk);
    ASSERT_EQ(fresh.ReadDword("Value", &value), platform::RegStatus::kOk);
    EXPECT_EQ(value, written);
  }
}

TEST(Mvxreg, SetShowQueryDelete) {
  mvxtest::TempRoot root;
  const std::string key = "'HKLM\\SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\Dev#a7001000'";
  EXPECT_EQ(Mvxreg("set " + key + " DLL_NAME sz KrvTessa.DLL").rc, 0);
  EXPECT_EQ(Mvxreg("set " + key + " GUID sz '\\\\.\\pipe\\KrvTessa\\0xa7001000' 100").rc, 0);
  EXPECT_EQ(Mvxreg("set " + key + " DevNumber dword 0xa7001000").rc, 0);
  EXPECT_EQ(Mvxreg("set " + key + " Raw binary 01ff 20").rc, 0);

  platform::RegistryKey k;
  ASSERT_EQ(platform::RegistryKey::Open("SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\Dev#a7001000", &k),
            platform::RegStatus::kOk);
  std::uint32_t size = 0;
  EXPECT_EQ(k.ReadValue("GUID", nullptr, &size), platform::RegStatus::kMoreData);
  EXPECT_EQ(size, 100u);

  ToolRun show = Mvxreg("show -r 'SYSTEM\\CurrentControlSet\\Services\\KORVANE'");
  EXPECT_EQ(show.rc, 0);
  EXPECT_NE(show.out.find("[HKLM\\SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\Dev#a7001000]"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("DLL_NAME  REG_SZ  \"KrvTessa.DLL\" (13 bytes)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("DevNumber  REG_DWORD  0xa7001000 (2801799168)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("Raw  REG_BINARY  01 ff 20"), std::string::npos) << show.out;

  EXPECT_EQ(Mvxreg("query " + key + " dll_name").rc, 0);
  EXPECT_EQ(Mvxreg("query " + key + " Nope").rc, 1);
  EXPECT_EQ(Mvxreg("delete 'SYSTEM\\CurrentControlSet\\Services\\KORVANE'").rc, 2);  // has subkeys
  EXPECT_EQ(Mvxreg("delete-value " + key + " Raw").rc, 0);
  EXPECT_EQ(Mvxreg("delete 'SYSTEM\\CurrentControlSet\\Services\\KORVANE' -r").rc, 0);
  EXPECT_EQ(Mvxreg("show " + key).rc, 1);
  EXPECT_EQ(Mvxreg("set " + key + " X dword -1").rc, 2);
  EXPECT_EQ(Mvxreg("bogus").rc, 2);
}

}  // namespace
