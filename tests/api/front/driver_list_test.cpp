// Driver records: opening and closing devices through the library that
// their registry key names, one entry per library with its open count, and
// every way a first open can fail.
#include "api/front/driver_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "tests/api/front/front_support.h"

namespace {

using fronttest::FakeHandle;
using fronttest::MakeHandle;
using fronttest::RegisterDevice;
using fronttest::RegisterDriver;
using mvx::front::DriverEntryCount;
using mvx::front::DriverEntryOpenCount;

// Two boards of the same type with ids 1 and 2; each is registered under its own key, so they can
// name the same library or different ones.
constexpr uint32_t kDev1 = 0xA7001000u;
constexpr uint32_t kDev2 = 0xA7002000u;

// The front's entries live as long as the process, whichever root a case
// used: every case starts and ends with none, so that the cases of this
// program may run in one process in any order.
class DriverRecords : public fronttest::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    CloseLeftEntries();
    // A fatal failure in SetUp makes gtest skip the case body, so no case runs on top of a
    // leftover entry.
    ASSERT_EQ(DriverEntryCount(), 0);
  }
  void TearDown() override {
    CloseLeftEntries();
    EXPECT_EQ(DriverEntryCount(), 0) << "an entry of a library not named here was left";
  }

  // Frees the entry of every library these cases load: its count brought to
  // 1 (a listing leaves an entry at 0) and then closed through a device
  // handle that names it, as the last close of a device would.
  void CloseLeftEntries() {
    Reset(full_, "MvxStubFull.DLL");
    // Both spellings of the extension are listed because entries are told apart by exact case;
    // NameCaseMustMatchTheHandles leaves one named with ".dll".
    for (const char* lib : {"MvxStubFull.DLL", "MvxStubFull.dll", "MvxStubNineteen.DLL"}) {
      int count = DriverEntryOpenCount(lib);
      // -1 means that the library has no entry, while 0 is an entry that exists with no open
      // counted.
      if (count == -1) continue;
      if (count < 1) {
        mvx::front::AnyDriverFn fn = nullptr;
        // The second argument is added to the open count: an entry at 0 gets 1 - 0 = 1, so that
        // the single close below can take it back to zero and free it.
        ASSERT_EQ(mvx::front::AcquireDriverEntry(lib, 1 - count, mvx::front::kSlot_DevClose, &fn), MVX_SUCCESS);
        count = 1;
      }
      for (; count > 0; --count) {
        // The front finds the entry from the tag and library name in the handle, so a record on
        // the stack is enough. An entry at 2 takes two rounds, and the second frees it.
        FakeHandle record = MakeHandle(HANDLE_TAG_DEVICE, lib);
        MvxHandle h = &record;
        Mvx_DevClose(&h);
      }
    }
    // The closes above went through the stub and were recorded there; this second reset keeps them
    // out of the counts a case compares with fixed values.
    Reset(full_, "MvxStubFull.DLL");
  }
};

TEST_F(DriverRecords, OpenAndCloseThroughTheNamedLibrary) {
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  full_->result = 0x10000002u;  // a warning passes through unchanged
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kDev1, &h), 0x10000002u);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(full_->dev_opens, 1);
  EXPECT_STREQ(full_->last_name, "Mvx_DevOpen");
  // The driver must get the caller's own arguments: the device number as given and the address of
  // h itself, not of a copy.
  EXPECT_EQ(full_->last_args[0], mvxstub::Rec(kDev1));
  EXPECT_EQ(full_->last_args[1], mvxstub::Rec(&h));
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 1);

  // The driver's close reports an error, yet the front still lowers the count and frees the entry.
  // The caller gets the driver's code, and the count query answers -1 because no entry is left.
  full_->result = MVX_ERR_FAILED_OPEN_EVENT;
  EXPECT_EQ(Mvx_DevClose(&h), MVX_ERR_FAILED_OPEN_EVENT);
  EXPECT_EQ(full_->dev_closes, 1);
  EXPECT_EQ(full_->last_args[0], mvxstub::Rec(&h));
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), -1);
  EXPECT_EQ(DriverEntryCount(), 0);
}

// Follows one count through two devices of one library: 1, 2, back to 1 with b still usable, then
// 0, where the entry disappears. A later open has to build it anew.
TEST_F(DriverRecords, OneEntryPerLibraryFreedAtZeroAndResolvedAgain) {
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  RegisterDriver(kDev2, "MvxStubFull.DLL");
  MvxHandle a = nullptr, b = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kDev1, &a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevOpen(kDev2, &b), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 1);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 2);

  ASSERT_EQ(Mvx_DevClose(&a), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 1);
  EXPECT_EQ(Mvx_DevMDaqStart(b), MVX_SUCCESS);  // still routed
  EXPECT_STREQ(full_->last_name, "Mvx_DevMDaqStart");

  ASSERT_EQ(Mvx_DevClose(&b), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 0);
  // From here the front itself must refuse b, so the stub's call count may not move. The code
  // depends on the function: Mvx_GetProperty answers "not supported" where the other two answer
  // "invalid handle".
  const int calls = full_->calls;
  EXPECT_EQ(Mvx_DevMDaqStart(b), MVX_ERR_INVALID_HANDLE);
  uint32_t buf = 0, len = 4;
  EXPECT_EQ(Mvx_GetProperty(b, 1, &buf, &len), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevClose(&b), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(full_->calls, calls);

  ASSERT_EQ(Mvx_DevOpen(kDev1, &a), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 1);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 1);
  // A routed call after reopening shows that the new entry has its functions resolved again, not
  // just its count.
  EXPECT_EQ(Mvx_DevMDaqStart(a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevClose(&a), MVX_SUCCESS);
}

TEST_F(DriverRecords, EachLibraryHasItsOwnEntry) {
  mvxstub::Control* other = fronttest::Stub("MvxStubNineteen");
  ASSERT_NE(other, nullptr);
  Reset(other, "MvxStubNineteen.DLL");
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  RegisterDriver(kDev2, "MvxStubNineteen.DLL");  // 19 characters: fits
  MvxHandle a = nullptr, b = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kDev1, &a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevOpen(kDev2, &b), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 2);
  EXPECT_EQ(Mvx_DevMDaqStart(b), MVX_SUCCESS);
  // The second library saw its open and the start call, the first only its open, so nothing was
  // routed to the wrong one.
  EXPECT_EQ(other->calls, 2);
  EXPECT_EQ(full_->calls, 1);
  ASSERT_EQ(Mvx_DevClose(&a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevClose(&b), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 0);
}

// Every failure of a first open answers its code, creates no entry, changes
// no count and calls no driver.
TEST_F(DriverRecords, FailedOpensAnswerTheirCodes) {
  struct Case {
    const char* what;
    uint32_t device;
    bool register_key;
    // Raw bytes of the registry value, with the closing zero written out where a case has one. The
    // length matters: 19 characters and a zero make 20 bytes and fit, while 20 characters, or 20
    // bytes without a zero, are refused. The DWORD case passes its size explicitly because its
    // first byte is zero and would end the literal.
    std::string bytes;
    platform::RegType type;
    MvxErrorCode expected;
  } cases[] = {
      {"no device key", 0xA7003000u, false, "", platform::RegType::kString, MVX_ERR_INVALID_DEVICE_NUMBER},
      {"20 characters", kDev1, true, std::string("MvxStubNineteenX.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_DEVICE_REGISTER_DATA_LOST},
      {"20 bytes, no zero", kDev1, true, "MvxStubNineteen.DLLX", platform::RegType::kBinary,
       MVX_ERR_DEVICE_REGISTER_DATA_LOST},
      {"library missing", kDev1, true, std::string("MvxNoSuchDriver.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_FAILED_LOAD_DLL},
      {"library fails to load", kDev1, true, std::string("MvxStubBroken.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_FAILED_LOAD_DLL},
      {"no Mvx_DevClose", kDev1, true, std::string("MvxStubNoClose.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_FAILED_GET_PROCESS_ADDRESS},
      {"no Mvx_DevOpen", kDev1, true, std::string("MvxStubNoOpen.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_FAILED_GET_PROCESS_ADDRESS},
      {"empty name", kDev1, true, std::string(1, '\0'), platform::RegType::kString, MVX_ERR_FAILED_LOAD_DLL},
      {"a DWORD", kDev1, true, std::string("\x00\x10\x00\xA7", 4), platform::RegType::kDword, MVX_ERR_FAILED_LOAD_DLL},
      {"a path", kDev1, true, std::string("./MvxStubFull.DLL") + '\0', platform::RegType::kString,
       MVX_ERR_FAILED_LOAD_DLL},
  };
  for (const auto& c : cases) {
    // Each case gets its own root, so a key registered by the case before cannot answer for this
    // one.
    mvxtest::TempRoot fresh;
    if (c.register_key) RegisterDevice(c.device, c.bytes, c.type);
    // The second attempt must fail in the same way, which shows that the first left no half-built
    // entry behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A marker value that is never dereferenced; finding it unchanged shows that a failed open
      // leaves the caller's handle alone.
      MvxHandle h = reinterpret_cast<MvxHandle>(0x1234);
      EXPECT_EQ(Mvx_DevOpen(c.device, &h), c.expected) << c.what;
      EXPECT_EQ(h, reinterpret_cast<MvxHandle>(0x1234)) << c.what;
      EXPECT_EQ(DriverEntryCount(), 0) << c.what;
    }
  }
  // A key without DLL_NAME.
  ASSERT_EQ(platform::RegistryKey::Create(fronttest::DeviceKey(kDev1), nullptr), platform::RegStatus::kOk);
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kDev1, &h), MVX_ERR_DEVICE_REGISTER_DATA_LOST);
  // The key still lacks DLL_NAME here, so getting the parameter error shows that a null handle
  // pointer is reported ahead of the registry's fault.
  EXPECT_EQ(Mvx_DevOpen(kDev1, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  // This also covers the "./MvxStubFull.DLL" case: a name with a path is refused even though its
  // last part is the name of a real stub.
  EXPECT_EQ(full_->calls, 0);
}

// The longest name that fits: 19 characters plus the closing zero fill 20 bytes. One more
// character is the "20 characters" failure above.
TEST_F(DriverRecords, NineteenCharactersAreAccepted) {
  mvxstub::Control* c = fronttest::Stub("MvxStubNineteen");
  ASSERT_NE(c, nullptr);
  Reset(c, "MvxStubNineteen.DLL");
  RegisterDriver(kDev1, "MvxStubNineteen.DLL");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kDev1, &h), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubNineteen.DLL"), 1);
  ASSERT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
}

// The count is raised for the open and not lowered when the driver itself refuses it, so two
// refused opens leave 2. This differs from failures before the driver is reached, which create no
// entry. TearDown closes what is left.
TEST_F(DriverRecords, DriverOpenFailureKeepsTheCountRaised) {
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  full_->result = MVX_ERR_INVALID_HANDLE;
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kDev1, &h), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_DevOpen(kDev1, &h), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 2);
}

TEST_F(DriverRecords, NameCaseMustMatchTheHandles) {
  // The file is found (the extension's case does not matter), but the
  // driver's handles carry "MvxStubFull.DLL", which no entry is named.
  RegisterDriver(kDev1, "MvxStubFull.dll");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kDev1, &h), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.dll"), 1);
  const int calls = full_->calls;
  EXPECT_EQ(Mvx_DevMDaqStart(h), MVX_ERR_INVALID_HANDLE);
  // The close is refused before any count changes, so the entry stays at 1 until CloseLeftEntries
  // closes it with a handle spelled ".dll".
  EXPECT_EQ(Mvx_DevClose(&h), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(full_->calls, calls);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.dll"), 1);
}

// Board 1 of type 0x60 is opened through the key registered for 0x60000000, but the driver still
// receives the full number 0x60001000.
TEST_F(DriverRecords, BoardType60UsesOneKeyPerType) {
  RegisterDriver(0x60000000u, "MvxStubFull.DLL");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(0x60001000u, &h), MVX_SUCCESS);
  EXPECT_EQ(full_->last_args[0], mvxstub::Rec(0x60001000u));
  EXPECT_EQ(mvx::front::DeviceKeyPath(0x60001000u), fronttest::DeviceKey(0x60000000u));
  ASSERT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);

  // The listing of such a driver finds its entry without counting an open.
  MvxFn_GetAvailableDevs* lister = nullptr;
  // The close above freed the entry, so this call creates it again. A count of 0, not -1, shows
  // that it exists without an open.
  ASSERT_EQ(mvx::front::DriverDeviceLister(0x60000000u, &lister), MVX_SUCCESS);
  EXPECT_NE(lister, nullptr);
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 0);
}

TEST_F(DriverRecords, CloseChecksItsHandle) {
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kDev1, &h), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  MvxHandle null_handle = nullptr;
  EXPECT_EQ(Mvx_DevClose(&null_handle), MVX_ERR_INVALID_HANDLE);
  // Every fake names a library whose entry is open, so only the tag can be the reason for the
  // refusal.
  for (int tag : {int(HANDLE_TAG_AXIS), int(HANDLE_TAG_GROUP), int(HANDLE_TAG_GROUPED_AXIS), int(HANDLE_TAG_CYLINDER), 0xF6, 0x00}) {
    FakeHandle fake = MakeHandle(static_cast<uint8_t>(tag), "MvxStubFull.DLL");
    MvxHandle p = &fake;
    EXPECT_EQ(Mvx_DevClose(&p), MVX_ERR_INVALID_HANDLE) << int(tag);
  }
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), 1);
  EXPECT_EQ(full_->dev_closes, 0);
  // A master-ring device handle closes like a device handle.
  FakeHandle master = MakeHandle(HANDLE_TAG_MASTER_DEVICE, "MvxStubFull.DLL");
  MvxHandle m = &master;
  // The entry is found by library name and not by which handle raised the count, so this close
  // uses up the open made for h and frees the entry.
  EXPECT_EQ(Mvx_DevClose(&m), MVX_SUCCESS);
  EXPECT_EQ(full_->dev_closes, 1);
  EXPECT_EQ(DriverEntryCount(), 0);
}

// Threads opening devices of a library not yet in use end with one entry;
// open and close loops keep its count.
TEST_F(DriverRecords, ConcurrentOpensShareOneEntry) {
  RegisterDriver(kDev1, "MvxStubFull.DLL");
  constexpr int kThreads = 8, kLoops = 40;
  std::atomic<int> failures{0};
  // Holds the threads back until all have been created, so that their first opens compete to
  // create the entry.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes only its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<MvxHandle> kept(kThreads, nullptr);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // This handle stays open during the loop, so once it is counted the thread's own closes
      // cannot take the entry to zero.
      if (Mvx_DevOpen(kDev1, &kept[t]) != MVX_SUCCESS) ++failures;
      for (int i = 0; i < kLoops; ++i) {
        MvxHandle h = nullptr;
        if (Mvx_DevOpen(kDev1, &h) != MVX_SUCCESS) ++failures;
        if (Mvx_DevClose(&h) != MVX_SUCCESS) ++failures;
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(DriverEntryCount(), 1);
  // 8 kept opens and 8 * 40 = 320 loop opens, less 320 loop closes, leave 8. A lost update would
  // show as another number.
  EXPECT_EQ(DriverEntryOpenCount("MvxStubFull.DLL"), kThreads);
  for (auto& h : kept) EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  EXPECT_EQ(DriverEntryCount(), 0);
}

}  // namespace
