// The card service program run as a user would: install, uninstall, usage,
// exit codes, console lines, registry values and events.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/registry/event_log.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "tests/e2e/service_support.h"

namespace {

using svctest::RunService;

// The trailing backslash lets the tests append a key name such as "Dev#a7003000" directly.
const char kDeviceKey[] = "SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\";

// Compared whole with standard output, so every tab, spelling and line end here is part of the
// expectation. The list names seven models while EveryModelNameInstallsAndUninstalls installs
// eleven, so it is not the full set of accepted names.
const char kUsage[] =
    "\tIntall service\n"
    "\t\tformat:-Install -n VRN-9661 -B 7\n"
    "\t\t-n indicate the device type\n"
    "\t\tdevice type is one of the following\n"
    "\t\t\tVRN-9641\n"
    "\t\t\tVRN-9641R\n"
    "\t\t\tVRN-9641T\n"
    "\t\t\tVRN-9641D\n"
    "\t\t\tVRN-9661\n"
    "\t\t\tVRN-9681\n"
    "\t\t\tVRN-9681R\n"
    "\t\t-b indicate boardid\n"
    "\t\texample:\n"
    "\t\t-Install -n VRN-9661 -B 7\n"
    "\tUnintall service\n"
    "\t\tformat: -Uninstall n\n"
    "\t\tn is the device number\n"
    "\t\texample:\n"
    "\t\t-Uninstall 0xAA007000\n";

// Text at the front of a fixed 100-byte value, with zeros filling the rest. The text must not
// exceed 100 bytes, since the copy does not check its length.
std::vector<std::uint8_t> Field100(const std::string& text) {
  std::vector<std::uint8_t> v(100, 0);
  std::memcpy(v.data(), text.data(), text.size());
  return v;
}

// Lowest byte first, whatever the host's byte order: 0xA7003000 becomes 00 30 00 A7.
std::vector<std::uint8_t> Dword(std::uint32_t x) {
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x >> 16),
          static_cast<std::uint8_t>(x >> 24)};
}

// An empty result means either that the key could not be opened or that it holds no values; tests
// that must tell the two apart ask RegistryKey::Exists. The enumeration ends at the first status
// other than kOk.
std::vector<platform::RegValueInfo> Values(const std::string& key_name) {
  std::vector<platform::RegValueInfo> out;
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(std::string(kDeviceKey) + key_name, &key) != platform::RegStatus::kOk) return out;
  platform::RegValueInfo v;
  for (std::uint32_t i = 0; key.EnumValue(i, &v) == platform::RegStatus::kOk; ++i) out.push_back(v);
  return out;
}

// The pointer leads into the caller's vector, so it is good only while that vector lives
// unchanged. Null when no name matches exactly, case included.
const platform::RegValueInfo* Find(const std::vector<platform::RegValueInfo>& values, const std::string& name) {
  for (const auto& v : values) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// The ASSERTs here leave only this helper: after a fatal failure the calling test still goes on to
// its next line.
void ExpectDeviceEntry(std::uint32_t number, const std::string& device_name, const std::string& service_name) {
  char key_name[16];
  // Eight lower-case digits, zero padded: 0xA7003000 gives "Dev#a7003000", 12 characters and a
  // terminator in the 16 bytes.
  std::snprintf(key_name, sizeof key_name, "Dev#%08x", number);
  char pipe[64];
  std::snprintf(pipe, sizeof pipe, "\\\\.\\pipe\\KrvTessa\\0x%08x", number);
  auto values = Values(key_name);
  // The count, together with finding each of the nine distinct names below, proves that the entry
  // holds no further value.
  ASSERT_EQ(values.size(), 9u) << key_name;
  struct Want {
    const char* name;
    platform::RegType type;
    std::vector<std::uint8_t> data;
  } want[] = {
      {"DevName", platform::RegType::kString, Field100(device_name)},
      {"DevNumber", platform::RegType::kDword, Dword(number)},
      {"DLL_NAME", platform::RegType::kString, {'K', 'r', 'v', 'T', 'e', 's', 's', 'a', '.', 'D', 'L', 'L', 0}},
      {"ServiceName", platform::RegType::kString, Field100(service_name)},
      {"GUID", platform::RegType::kString, Field100(pipe)},
      {"IOBase", platform::RegType::kDword, Dword(0)},
      {"BusNumber", platform::RegType::kDword, Dword(0)},
      {"SlotNumber", platform::RegType::kDword, Dword(0)},
      {"Irq", platform::RegType::kDword, Dword(0)},
  };
  for (const Want& w : want) {
    const platform::RegValueInfo* v = Find(values, w.name);
    // Fatal, because the next checks read through the pointer.
    ASSERT_NE(v, nullptr) << w.name;
    EXPECT_EQ(v->type, w.type) << w.name;
    EXPECT_EQ(v->data, w.data) << w.name;
  }
}

TEST(ServiceInstall, InstallsTheSpecExampleWithEveryName) {
  // The root comes before the first run of the program, so that the registry, services and event
  // log read back below hold this test's work alone.
  mvxtest::TempRoot root;
  // Slash and dash switches are mixed, and switches and model are in lower case; the entry must
  // still carry the model in upper case.
  auto r = RunService({"/install", "-n", "vrn-9641", "/b", "3"});
  EXPECT_EQ(r.exit_code, 0);
  // The result on standard output, with no line end; nothing on standard error.
  EXPECT_EQ(r.out, "success");
  EXPECT_EQ(r.err, "");
  // The model's type 0xA7 fills the top byte and the board is shifted left by 12: 0xA7000000 | (3
  // << 12) = 0xA7003000.
  ExpectDeviceEntry(0xA7003000u, "Tessa_VRN-9641 M(3)", "KrvTessaSvcVRN9641M(3)");
  platform::ServiceConfig c;
  ASSERT_EQ(platform::ReadServiceConfig("KrvTessaSvcVRN9641M(3)", &c), 0);
  EXPECT_EQ(c.display_name, "Korvane Simtrak:Tessa_VRN-9641 M(3)");
  ASSERT_EQ(c.command.size(), 2u);
  EXPECT_EQ(c.command[0], svctest::ServiceProgram());
  // The service's one argument is its device number as text, from which a started service finds
  // its card; RunFromAConsoleTheDispatcherFails passes the same text by hand.
  EXPECT_EQ(c.command[1], "0xa7003000");
  EXPECT_EQ(c.start_type, platform::kStartAuto);
  EXPECT_EQ(c.service_type, platform::kServiceOwnProcess);

  auto events = platform::ReadEventLog();
  ASSERT_FALSE(events.empty());
  const platform::EventRecord& e = events.back();
  EXPECT_EQ(e.source, "KrvTessaSvcVRN9641M(3)");
  EXPECT_EQ(e.type, platform::EventType::kInformation);
  EXPECT_EQ(e.event_id, 5000u);
  EXPECT_EQ(e.strings, (std::vector<std::string>{"KrvTessaSvcVRN9641M(3)", "Korvane Simtrak install successfull"}));
}

TEST(ServiceInstall, EveryModelNameInstallsAndUninstalls) {
  mvxtest::TempRoot root;
  // The tag is the model name without its hyphen, as service names spell it; device names keep the
  // hyphen.
  struct Row {
    const char* name;
    std::uint32_t type;
    const char* tag;
  } rows[] = {
      {"VRN-9641", 0xA7, "VRN9641"},   {"VRN-9661", 0xA8, "VRN9661"},   {"VRN-9641R", 0xA9, "VRN9641R"},
      {"VRN-9681", 0xAA, "VRN9681"},   {"VRN-9681R", 0xAB, "VRN9681R"}, {"VRN-9641T", 0xAC, "VRN9641T"},
      {"VRN-9641D", 0xAD, "VRN9641D"}, {"VRN-9641K", 0xAE, "VRN9641K"}, {"VRN-9681T", 0xAF, "VRN9681T"},
      {"GEW-794Y", 0xB4, "GEW794Y"},   {"GEW-798Y", 0xB5, "GEW798Y"},
  };
  for (const Row& row : rows) {
    // For VRN-9641 this is 0xA7000000 | 0x6000 = 0xA7006000.
    std::uint32_t number = (row.type << 24) | (6u << 12);
    std::string service = std::string("KrvTessaSvc") + row.tag + "M(6)";
    // Board before model, the reverse of the other installs, so the order of the options must not
    // matter.
    auto r = RunService({"-Install", "-B", "6", "-N", row.name});
    EXPECT_EQ(r.exit_code, 0) << row.name;
    ExpectDeviceEntry(number, std::string("Tessa_") + row.name + " M(6)", service);
    EXPECT_EQ(platform::FindService(service), 0) << service;

    char hex[16];
    // No 0x prefix, so the same text serves as the uninstall argument and as the end of the key
    // name.
    std::snprintf(hex, sizeof hex, "%08x", number);
    r = RunService({"-Uninstall", hex});
    EXPECT_EQ(r.exit_code, 0) << row.name;
    // The progress lines of a successful uninstall go to standard error, so text there does not by
    // itself mean failure.
    EXPECT_EQ(r.err, "Service stopped successfully\nDeleteService success:0\n") << row.name;
    EXPECT_TRUE(Values(std::string("Dev#") + hex).empty()) << row.name;
    EXPECT_EQ(platform::FindService(service), platform::kErrorServiceDoesNotExist) << service;
  }
  // One install and one uninstall for each row, counted over the whole log; a new row changes both
  // numbers.
  EXPECT_EQ(svctest::CountEvents("Korvane Simtrak install successfull"), 11);
  EXPECT_EQ(svctest::CountEvents("Korvane Simtrak uninstall successfull"), 11);
}

TEST(ServiceInstall, ASecondInstallAnswersOneAndLeavesTheEntry) {
  mvxtest::TempRoot root;
  ASSERT_EQ(RunService({"-Install", "-N", "VRN-9661", "-B", "7"}).exit_code, 0);
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Open(std::string(kDeviceKey) + "Dev#a8007000", &key), platform::RegStatus::kOk);
  // A fresh install writes Irq as 0, so the 5 is a mark that a second install rewriting the entry
  // would wipe out.
  ASSERT_EQ(key.WriteDword("Irq", 5), platform::RegStatus::kOk);
  auto r = RunService({"-Install", "-N", "VRN-9661", "-B", "7"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::uint32_t irq = 0;
  EXPECT_EQ(key.ReadDword("Irq", &irq), platform::RegStatus::kOk);
  EXPECT_EQ(irq, 5u);
}

TEST(ServiceInstall, BoardTwentyIsCarriedIntoTheNumberUnmasked) {
  mvxtest::TempRoot root;
  ASSERT_EQ(RunService({"-Install", "-N", "VRN-9681", "-B", "20"}).exit_code, 0);
  // The number takes the whole board, 20 << 12 = 0x14000, giving 0xAA014000, while the names show
  // 4, the low four bits of 20.
  ExpectDeviceEntry(0xAA014000u, "Tessa_VRN-9681 M(4)", "KrvTessaSvcVRN9681M(4)");
  platform::ServiceConfig c;
  ASSERT_EQ(platform::ReadServiceConfig("KrvTessaSvcVRN9681M(4)", &c), 0);
  EXPECT_EQ(c.command.back(), "0xaa014000");
}

TEST(ServiceInstall, RefusalsAnswerTheirExitCodes) {
  mvxtest::TempRoot root;
  // Standard error must stay empty in each case, so only the exit code and the usage text tell
  // them apart. Board 4096 is the first one too large: 4096 << 12 = 0x01000000, the lowest bit of
  // the type byte.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* out;
  } cases[] = {
      {{}, 3, kUsage},
      {{"-Install"}, 3, ""},
      {{"-Uninstall"}, 3, ""},
      {{"-Install", "-N", "VRN-1234", "-B", "1"}, 4, ""},
      {{"-Install", "-B", "1"}, 4, ""},
      {{"-Install", "-N", "VRN-9641", "-B", "4096"}, 3, ""},  // would change the model bits
      {{"-Uninstall", "b0000000"}, 4, ""},
      {{"-bogus"}, 3, ""},
      {{"/whatever", "x"}, 3, ""},
      {{"-start"}, 0, ""},
      {{"/STOP"}, 0, ""},
      {{"-Help"}, 0, kUsage},
      {{"/hELP"}, 0, kUsage},
  };
  for (const Case& c : cases) {
    auto r = RunService(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : "");
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, "") << what;
  }
  // Nothing was installed by any of them.
  EXPECT_FALSE(platform::RegistryKey::Exists(std::string(kDeviceKey) + "Dev#00001000"));
  // Board 4096 ORed into type 0xA7 would land here, as that type already has its lowest bit set.
  EXPECT_FALSE(platform::RegistryKey::Exists(std::string(kDeviceKey) + "Dev#a7000000"));
}

TEST(ServiceInstall, UninstallTakesTheNumberWithOrWithoutPrefix) {
  mvxtest::TempRoot root;
  for (const char* number : {"a7003000", "0xA7003000"}) {
    // Installing again on the second pass also shows that the first uninstall left nothing behind,
    // since a leftover entry would answer 1.
    ASSERT_EQ(RunService({"-Install", "-N", "VRN-9641", "-B", "3"}).exit_code, 0);
    auto r = RunService({"-Uninstall", number});
    EXPECT_EQ(r.exit_code, 0) << number;
    EXPECT_FALSE(platform::RegistryKey::Exists(std::string(kDeviceKey) + "Dev#a7003000")) << number;
    EXPECT_EQ(platform::FindService("KrvTessaSvcVRN9641M(3)"), platform::kErrorServiceDoesNotExist);
  }
}

TEST(ServiceInstall, UninstallOfAMissingServiceStillDeletesTheEntry) {
  mvxtest::TempRoot root;
  platform::RegistryKey key;
  // The key is made directly, without the program, so there is an entry but no service to open.
  ASSERT_EQ(platform::RegistryKey::Create(std::string(kDeviceKey) + "Dev#a7003000", &key), platform::RegStatus::kOk);
  key.Close();
  auto r = RunService({"-Uninstall", "0xa7003000"});
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(r.err, "OpenService ERROR:" + std::to_string(platform::kErrorServiceDoesNotExist) + "\n");
  // The missing service fails the uninstall but does not stop it before the key is deleted.
  EXPECT_FALSE(platform::RegistryKey::Exists(std::string(kDeviceKey) + "Dev#a7003000"));
  auto events = platform::ReadEventLog();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, platform::EventType::kError);
  ASSERT_EQ(events.back().strings.size(), 2u);
  // rfind from position 0 tests for a prefix; the text after "with " is left open. The doubled
  // "failed" is part of the expected text.
  EXPECT_EQ(events.back().strings[1].rfind("Korvane Simtrak uninstall failed failed with ", 0), 0u);
}

// The device key goes whole, subkeys and all; a delete that fails is a
// failed uninstall, never a success.
TEST(ServiceInstall, UninstallDeletesTheDeviceKeyWholeAndReportsAFailedDelete) {
  mvxtest::TempRoot root;
  const std::string entry = std::string(kDeviceKey) + "Dev#a7003000";
  ASSERT_EQ(RunService({"-Install", "-N", "VRN-9641", "-B", "3"}).exit_code, 0);
  platform::RegistryKey sub;
  // A subkey with a value of its own, so that deleting only the device key's values or an empty
  // key would not be enough.
  ASSERT_EQ(platform::RegistryKey::Create(entry + "\\Axis0", &sub), platform::RegStatus::kOk);
  ASSERT_EQ(sub.WriteDword("Spare", 1), platform::RegStatus::kOk);
  sub.Close();
  auto r = RunService({"-Uninstall", "0xa7003000"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "Service stopped successfully\nDeleteService success:0\n");
  EXPECT_FALSE(platform::RegistryKey::Exists(entry));
  EXPECT_FALSE(platform::RegistryKey::Exists(entry + "\\Axis0"));

  // Another process holds the registry's write transaction past the
  // writer's bounded wait: the key stays, and the uninstall says it failed.
  ASSERT_EQ(RunService({"-Install", "-N", "VRN-9641", "-B", "3"}).exit_code, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::RegistryFile().c_str(), &db), SQLITE_OK);
  // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take none until its first
  // write, and the uninstall would get through.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  r = RunService({"-Uninstall", "0xa7003000"});
  // The lock is given up before the checks, and the rollback changes nothing, so what they read is
  // the uninstall's own doing.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(r.exit_code, 9);
  // Searched for rather than compared whole, as other lines may stand beside it on standard error.
  EXPECT_NE(r.err.find("RegDeleteKey ERROR:" + std::to_string(EBUSY) + "\n"), std::string::npos) << r.err;
  // All nine values remain: the failed delete took no part of the entry.
  EXPECT_EQ(Values("Dev#a7003000").size(), 9u);
  auto events = platform::ReadEventLog();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, platform::EventType::kError);
  ASSERT_EQ(events.back().strings.size(), 2u);
  EXPECT_EQ(events.back().strings[1].rfind("Korvane Simtrak uninstall failed failed with ", 0), 0u);
  // Only the first uninstall counts; the one that met the lock must not add a success event.
  EXPECT_EQ(svctest::CountEvents("Korvane Simtrak uninstall successfull"), 1);
}

TEST(ServiceInstall, RunFromAConsoleTheDispatcherFails) {
  mvxtest::TempRoot root;
  ASSERT_EQ(RunService({"-Install", "-N", "VRN-9641", "-B", "3"}).exit_code, 0);
  // The bare number is the command line the service manager uses, but here no manager started the
  // process, so connecting to it fails.
  auto r = RunService({"0xa7003000"});
  EXPECT_EQ(r.exit_code, 10);
  EXPECT_EQ(svctest::CountEvents("service name is (KrvTessaSvcVRN9641M(3))"), 1);
  auto events = platform::ReadEventLog();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().strings[1].rfind("StartServiceCtrlDispatcher is failed failed with ", 0), 0u);

  // A card that is not installed: the event with an empty source, and a
  // failure exit code.
  r = RunService({"a8000000"});
  EXPECT_EQ(r.exit_code, 6);
  // Read again, since the earlier list was taken before the second run.
  events = platform::ReadEventLog();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().source, "");
  EXPECT_EQ(events.back().strings[1].rfind("ReadDeviceConfigFromRegistry is failed failed with ", 0), 0u);
}

}  // namespace
