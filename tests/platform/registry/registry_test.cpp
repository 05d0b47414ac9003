#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/wait.h"

#include "tests/support/temp_root.h"

namespace {

using platform::RegistryKey;
using platform::RegStatus;
using platform::RegType;

constexpr const char* kDevKey = "SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\Dev#a7001000";

TEST(Registry, CreateMakesParentsAndOpenFindsAnyCase) {
  mvxtest::TempRoot root;
  EXPECT_FALSE(RegistryKey::Exists(kDevKey));
  RegistryKey key;
  bool created = false;
  ASSERT_EQ(RegistryKey::Create(kDevKey, &key, &created), RegStatus::kOk);
  EXPECT_TRUE(created);
  EXPECT_EQ(key.path(), std::string("HKLM\\") + kDevKey);
  ASSERT_EQ(RegistryKey::Create(kDevKey, &key, &created), RegStatus::kOk);
  EXPECT_FALSE(created);

  EXPECT_TRUE(RegistryKey::Exists("SYSTEM\\CurrentControlSet\\Services\\KORVANE"));
  // Names compare without regard to case and keep their own; the root
  // prefix and a trailing separator are accepted.
  RegistryKey again;
  ASSERT_EQ(RegistryKey::Open("hklm\\system\\currentcontrolset\\services\\korvane\\krvmotion device\\DEV#A7001000\\",
                              &again),
            RegStatus::kOk);
  EXPECT_EQ(again.path(), key.path());
  EXPECT_EQ(RegistryKey::Open("SYSTEM\\CurrentControlSet\\Services\\KORVANE\\Nope", &again), RegStatus::kNotFound);
}

TEST(Registry, MalformedPathsAreRefused) {
  mvxtest::TempRoot root;
  RegistryKey key;
  for (const char* p : {"SYSTEM\\\\Services", "\\SYSTEM", "A\\\\"}) {
    EXPECT_EQ(RegistryKey::Create(p, &key), RegStatus::kInvalid) << p;
    EXPECT_EQ(RegistryKey::Open(p, &key), RegStatus::kInvalid) << p;
  }
  EXPECT_EQ(RegistryKey::Create(std::string("A\0B", 3), &key), RegStatus::kInvalid);
  EXPECT_EQ(RegistryKey::Delete("HKLM"), RegStatus::kInvalid);
}

TEST(Registry, ValuesReadWithSizeLimit) {
  mvxtest::TempRoot root;
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(kDevKey, &key), RegStatus::kOk);
  ASSERT_EQ(key.WriteString("DLL_NAME", "KrvTessa.DLL"), RegStatus::kOk);
  ASSERT_EQ(key.WriteDword("DevNumber", 0xA7001000u), RegStatus::kOk);
  char guid[100] = "\\\\.\\pipe\\KrvTessa\\0xa7001000";
  ASSERT_EQ(key.WriteStringBytes("GUID", guid, sizeof guid), RegStatus::kOk);

  char buf[20];
  std::memset(buf, 'x', sizeof buf);
  std::uint32_t size = sizeof buf;
  RegType type = RegType::kNone;
  ASSERT_EQ(key.ReadValue("dll_name", buf, &size, &type), RegStatus::kOk);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(type, RegType::kString);
  EXPECT_STREQ(buf, "KrvTessa.DLL");

  // Too small a buffer: nothing copied, the size needed reported.
  std::memset(buf, 'x', sizeof buf);
  size = 12;
  EXPECT_EQ(key.ReadValue("DLL_NAME", buf, &size), RegStatus::kMoreData);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(buf[0], 'x');
  size = 0;
  EXPECT_EQ(key.ReadValue("GUID", nullptr, &size), RegStatus::kMoreData);
  EXPECT_EQ(size, 100u);

  std::uint8_t dw[4];
  size = sizeof dw;
  ASSERT_EQ(key.ReadValue("DevNumber", dw, &size, &type), RegStatus::kOk);
  EXPECT_EQ(type, RegType::kDword);
  EXPECT_EQ(dw[0], 0x00);
  EXPECT_EQ(dw[1], 0x10);
  EXPECT_EQ(dw[3], 0xA7);
  std::uint32_t n = 0;
  EXPECT_EQ(key.ReadDword("DevNumber", &n), RegStatus::kOk);
  EXPECT_EQ(n, 0xA7001000u);
  EXPECT_EQ(key.ReadDword("DLL_NAME", &n), RegStatus::kInvalid);
  std::string text;
  EXPECT_EQ(key.ReadString("GUID", &text), RegStatus::kOk);
  EXPECT_EQ(text, guid);
  EXPECT_EQ(key.ReadValue("Missing", buf, &size), RegStatus::kNotFound);

  // Rewriting a value keeps the name it was created with.
  ASSERT_EQ(key.WriteDword("DEVNUMBER", 5), RegStatus::kOk);
  platform::RegValueInfo v;
  ASSERT_EQ(key.EnumValue(0, &v), RegStatus::kOk);
  EXPECT_EQ(v.name, "DevNumber");
  EXPECT_EQ(key.DeleteValue("devnumber"), RegStatus::kOk);
  EXPECT_EQ(key.DeleteValue("devnumber"), RegStatus::kNotFound);
}

TEST(Registry, SubkeysEnumerateInCaseInsensitiveOrder) {
  mvxtest::TempRoot root;
  for (const char* name : {"b", "A", "Dev#a7001000", "aa", "C", "Dev#A6000000"}) {
    ASSERT_EQ(RegistryKey::Create(std::string("Top\\") + name, nullptr), RegStatus::kOk);
  }
  RegistryKey top;
  ASSERT_EQ(RegistryKey::Open("Top", &top), RegStatus::kOk);
  std::vector<std::string> names;
  std::string name;
  for (std::uint32_t i = 0; top.EnumSubkey(i, &name) == RegStatus::kOk; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "aa", "b", "C", "Dev#A6000000", "Dev#a7001000"}));
}

TEST(Registry, DeleteTreeOnlyWhenAsked) {
  mvxtest::TempRoot root;
  RegistryKey leaf;
  ASSERT_EQ(RegistryKey::Create("Top\\Mid\\Leaf", &leaf), RegStatus::kOk);
  ASSERT_EQ(leaf.WriteDword("X", 1), RegStatus::kOk);
  EXPECT_EQ(RegistryKey::Delete("Top\\Mid"), RegStatus::kHasSubkeys);
  EXPECT_TRUE(RegistryKey::Exists("Top\\Mid\\Leaf"));
  EXPECT_EQ(RegistryKey::Delete("Top\\Mid", true), RegStatus::kOk);
  EXPECT_FALSE(RegistryKey::Exists("Top\\Mid"));
  EXPECT_FALSE(RegistryKey::Exists("Top\\Mid\\Leaf"));
  EXPECT_TRUE(RegistryKey::Exists("Top"));
  // A key deleted under an open handle: its values are gone and cannot be
  // written again.
  std::uint32_t v = 0;
  EXPECT_EQ(leaf.ReadDword("X", &v), RegStatus::kNotFound);
  EXPECT_EQ(leaf.WriteDword("X", 2), RegStatus::kNotFound);
  // A recreated key of the same name starts empty.
  ASSERT_EQ(RegistryKey::Create("Top\\Mid\\Leaf", &leaf), RegStatus::kOk);
  EXPECT_EQ(leaf.ReadDword("X", &v), RegStatus::kNotFound);
  EXPECT_EQ(RegistryKey::Delete("Top\\Nope"), RegStatus::kNotFound);
}

TEST(Registry, EachRootHasItsOwnRegistry) {
  mvxtest::TempRoot a;
  ASSERT_EQ(RegistryKey::Create("OnlyInA", nullptr), RegStatus::kOk);
  {
    mvxtest::TempRoot b;
    EXPECT_FALSE(RegistryKey::Exists("OnlyInA"));
  }
  EXPECT_TRUE(RegistryKey::Exists("OnlyInA"));
}

// Several processes write at once; every write lands whole.
TEST(Registry, ConcurrentWritersInSeveralProcesses) {
  mvxtest::TempRoot root;
  ASSERT_EQ(RegistryKey::Create("Shared", nullptr), RegStatus::kOk);
  constexpr int kProcs = 4, kKeys = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int k = 0; k < kKeys; ++k) {
        RegistryKey key;
        std::string path = "Shared\\P" + std::to_string(p) + "K" + std::to_string(k);
        if (RegistryKey::Create(path, &key) != RegStatus::kOk) ++bad;
        if (key.WriteDword("Value", static_cast<std::uint32_t>(p * 1000 + k)) != RegStatus::kOk) ++bad;
      }
      _exit(bad == 0 ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcs; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      RegistryKey key;
      ASSERT_EQ(RegistryKey::Open("Shared\\P" + std::to_string(p) + "K" + std::to_string(k), &key), RegStatus::kOk);
      std::uint32_t v = 0;
      EXPECT_EQ(key.ReadDword("Value", &v), RegStatus::kOk);
      EXPECT_EQ(v, static_cast<std::uint32_t>(p * 1000 + k));
    }
  }
}

// Waits for a child with a hang guard (killed past it); its wait status, or
// -1 after the kill.
int WaitChild(pid_t pid) {
  int status = 0;
  if (mvxtest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60),
                         std::chrono::milliseconds(5)))
    return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// In a child: holds a write transaction on the registry file, with Value
// changed to 2 but not committed, until a byte comes on `release`; then
// commits. Reports on `ready` ('1' holding, '0' failed).
[[noreturn]] void HoldWriteTransaction(int ready, int release) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(platform::RegistryFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE vals SET data = X'02000000' WHERE name = 'Value'", nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  const char mark = ok ? '1' : '0';
  ok = write(ready, &mark, 1) == 1 && ok;
  char go = 0;
  ok = read(release, &go, 1) == 1 && ok;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  _exit(ok ? 0 : 1);
}

// The holder child: told to commit and reaped at the end, also when the
// test fails early (a closed release pipe ends its wait too).
struct Holder {
  pid_t pid = -1;
  int ready = -1, release = -1;
  ~Holder() { End(); }
  int End() {
    if (release >= 0) close(release);
    if (ready >= 0) close(ready);
    release = ready = -1;
    const int status = pid > 0 ? WaitChild(pid) : -1;
    pid = -1;
    return status;
  }
};

std::uint32_t ReadValue(RegStatus* status) {
  RegistryKey key;
  std::uint32_t v = 0;
  *status = RegistryKey::Open("Held", &key);
  if (*status == RegStatus::kOk) *status = key.ReadDword("Value", &v);
  return v;
}

// While another process holds a write transaction, readers (of a connection
// made before, and of a process that connects only now) answer at once from
// the last committed state; a writer waits its bounded time and answers that
// the registry is busy. Once the holder commits, its change reads and writes
// go on.
TEST(Registry, ReadersNeverWaitOnAnotherProcessesWriteTransaction) {
  mvxtest::TempRoot root;
  {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create("Held", &key), RegStatus::kOk);
    ASSERT_EQ(key.WriteDword("Value", 1), RegStatus::kOk);
  }
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  Holder holder;
  holder.pid = fork();
  ASSERT_GE(holder.pid, 0);
  if (holder.pid == 0) HoldWriteTransaction(ready[1], release[0]);
  close(ready[1]);
  close(release[0]);
  holder.ready = ready[0];
  holder.release = release[1];
  char mark = 0;
  ASSERT_EQ(read(holder.ready, &mark, 1), 1);
  ASSERT_EQ(mark, '1') << "the child could not begin its transaction";

  RegStatus st = RegStatus::kFailed;
  EXPECT_EQ(ReadValue(&st), 1u);
  EXPECT_EQ(st, RegStatus::kOk) << RegStatusText(st);
  // A process whose first use of the registry comes now.
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    RegStatus s = RegStatus::kFailed;
    const std::uint32_t v = ReadValue(&s);
    _exit(s == RegStatus::kOk && v == 1 ? 0 : s == RegStatus::kOk ? 2 : 1);
  }
  const int read_status = WaitChild(reader);
  EXPECT_TRUE(WIFEXITED(read_status) && WEXITSTATUS(read_status) == 0) << "reader's status " << read_status;

  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open("Held", &key), RegStatus::kOk);
  EXPECT_EQ(key.WriteDword("Other", 5), RegStatus::kBusy);
  EXPECT_STREQ(RegStatusText(RegStatus::kBusy), "registry busy: another process holds a write transaction");

  ASSERT_EQ(write(holder.release, "g", 1), 1);
  const int holder_status = holder.End();
  EXPECT_TRUE(WIFEXITED(holder_status) && WEXITSTATUS(holder_status) == 0) << "holder's status " << holder_status;
  EXPECT_EQ(ReadValue(&st), 2u);
  EXPECT_EQ(key.WriteDword("Other", 5), RegStatus::kOk);
}

}  // namespace
