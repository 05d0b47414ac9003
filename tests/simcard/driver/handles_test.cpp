// Handle records: the header bytes, the lists, validation by membership and
// the unload that frees every record.
#include "simcard/driver/handles.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "simcard/driver/krvsimtrak.h"
#include "tests/support/temp_root.h"

namespace {

using namespace tessa;

std::atomic<int> g_freed{0};

// Stand-ins for the records of the later kinds: header first, a field, the link.
struct TestRecord {
  HandleHeader header;
  std::uint32_t device_number;
  std::uint16_t index;
  HandleLink link;
  ~TestRecord() { ++g_freed; }
};

TestRecord* Make(HandleList& list, std::uint8_t tag, std::uint32_t dev, std::uint16_t index = 0) {
  TestRecord* r = AllocateRecord<TestRecord>(tag);
  r->device_number = dev;
  r->index = index;
  LinkRecord(list, r);
  return r;
}

TEST(HandleHeader, TagThenLibraryNameFromByteFour) {
  TestRecord* r = Make(GpHandleList(), HANDLE_TAG_GROUP, 0xA7000000);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(r);
  const unsigned char expect[20] = {0xF3, 0, 0, 0, 'K', 'r', 'v', 'T', 'e', 's',
                                    's',  'a', '.', 'D', 'L', 'L', 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expect, sizeof expect), 0);
  EXPECT_EQ(r->device_number, 0xA7000000u);
  EXPECT_EQ(r->index, 0u) << "records are zero-filled";
}

TEST(HandleChecks, MembershipAndTagDecide) {
  TestRecord* dev = Make(DevHandleList(), HANDLE_TAG_DEVICE, 0xA7000000);
  TestRecord* ax = Make(AxHandleList(), HANDLE_TAG_AXIS, 0xA7000000, 2);
  TestRecord* grouped = Make(AxHandleList(), HANDLE_TAG_GROUPED_AXIS, 0xA7000000, 3);
  TestRecord* gp = Make(GpHandleList(), HANDLE_TAG_GROUP, 0xA7000000, 1);
  TestRecord* cyl = Make(CylHandleList(), HANDLE_TAG_CYLINDER, 0xA7000000, 4);

  // A record of the right shape and tag that the library never gave out.
  TestRecord stranger{};
  InitHandleHeader(stranger.header, HANDLE_TAG_DEVICE);
  // A read-only page with a device tag in byte 0: refused without a write
  // or a read of the page.
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  static_cast<unsigned char*>(page)[0] = HANDLE_TAG_DEVICE;
  mprotect(page, 4096, PROT_NONE);

  struct Case {
    const void* handle;
    MvxErrorCode dev, ax, gp, cyl;
  } cases[] = {
      {nullptr, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
      {dev, MVX_SUCCESS, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
      {ax, MVX_ERR_INVALID_HANDLE, MVX_SUCCESS, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
      {grouped, MVX_ERR_INVALID_HANDLE, MVX_SUCCESS, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
      {gp, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_HANDLE, MVX_SUCCESS, MVX_ERR_INVALID_HANDLE},
      {cyl, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE, MVX_SUCCESS},
      {&stranger, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
      {page, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_HANDLE, MVX_ERR_INVALID_GROUP_HANDLE, MVX_ERR_INVALID_HANDLE},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(CheckDevHandle(c.handle), c.dev) << "case " << i;
    EXPECT_EQ(CheckAxHandle(c.handle), c.ax) << "case " << i;
    EXPECT_EQ(CheckGpHandle(c.handle), c.gp) << "case " << i;
    EXPECT_EQ(CheckCylHandle(c.handle), c.cyl) << "case " << i;
  }
  // A record whose tag was changed to another kind's fails its own check.
  dev->header.tag = HANDLE_TAG_AXIS;
  EXPECT_EQ(CheckDevHandle(dev), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(CheckAxHandle(dev), MVX_ERR_INVALID_HANDLE);
  dev->header.tag = HANDLE_TAG_DEVICE;

  EXPECT_EQ(TagOfKnownHandle(grouped), HANDLE_TAG_GROUPED_AXIS);
  EXPECT_EQ(TagOfKnownHandle(&stranger), 0);
  EXPECT_EQ(TagOfKnownHandle(page), 0);
  munmap(page, 4096);
}

TEST(HandleList, LookUpsFindTheFirstMatchAndAppendKeepsOrder) {
  TestRecord* a = Make(AxHandleList(), HANDLE_TAG_AXIS, 0xA9001000, 1);
  TestRecord* b = Make(AxHandleList(), HANDLE_TAG_AXIS, 0xA9001000, 1);
  TestRecord* c = Make(AxHandleList(), HANDLE_TAG_AXIS, 0xA9002000, 1);
  auto find = [](std::uint32_t dev, std::uint16_t index) {
    return AxHandleList().Find<TestRecord>(
        [&](const TestRecord& r) { return r.device_number == dev && r.index == index; });
  };
  EXPECT_EQ(find(0xA9001000, 1), a);
  EXPECT_NE(find(0xA9001000, 1), b);
  EXPECT_EQ(find(0xA9002000, 1), c);
  EXPECT_EQ(find(0xA9002000, 2), nullptr);
}

TEST(HandleList, WalkersSeeOnlyWholeRecordsWhileOthersAppend) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread walker([&] {
    while (!done) {
      CylHandleList().Find<TestRecord>([&](const TestRecord& r) {
        if (r.header.tag != HANDLE_TAG_CYLINDER || r.device_number == 0) ++torn;
        return false;
      });
    }
  });
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t)
    makers.emplace_back([] {
      for (int i = 0; i < 500; ++i) Make(CylHandleList(), HANDLE_TAG_CYLINDER, 0xAB000000);
    });
  for (auto& m : makers) m.join();
  done = true;
  walker.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(HandleList, UnloadFreesEveryRecordOfEveryList) {
  Make(DevHandleList(), HANDLE_TAG_DEVICE, 1);
  Make(ServoComList(), 0, 2);
  Make(CylHandleList(), HANDLE_TAG_CYLINDER, 3);
  TessaUnloadAll();
  EXPECT_TRUE(DevHandleList().IsEmpty());
  EXPECT_TRUE(AxHandleList().IsEmpty());
  EXPECT_TRUE(GpHandleList().IsEmpty());
  EXPECT_TRUE(CylHandleList().IsEmpty());
  EXPECT_TRUE(ServoComList().IsEmpty());
  int freed = g_freed.load();
  TessaUnloadAll();  // with nothing left, nothing is freed
  EXPECT_EQ(g_freed.load(), freed);
  // The lists go on working.
  TestRecord* again = Make(DevHandleList(), HANDLE_TAG_DEVICE, 4);
  EXPECT_TRUE(IsDevHandle(again));
}

// The shared library itself: it loads and unloads with no device opened
// and exports its extras.
TEST(KrvTessaLibrary, LoadsExportsItsExtrasAndUnloads) {
  auto path = mvxtest::BinDir() / "libKrvTessa.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "fnKrvSimtrak"));
  auto n = static_cast<int*>(dlsym(lib, "nKrvSimtrak"));
  ASSERT_NE(fn, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(*n, 0);
  EXPECT_NE(dlsym(lib, "_ZN11CKrvSimtrakC1Ev"), nullptr);
  EXPECT_NE(dlsym(lib, "_ZN11CKrvSimtrakaSERKS_"), nullptr);
  // Internal functions stay inside the library.
  EXPECT_EQ(dlsym(lib, "_ZN5tessa14TessaUnloadAllEv"), nullptr);
  EXPECT_EQ(dlclose(lib), 0);
}

// The library exports the same names as the motion API front; it is linked
// so that its calls to its own functions bind inside it (a close that closes
// its axes must never re-enter the front's forwarders).
TEST(KrvTessaLibrary, BindsItsOwnNamesInsideItself) {
  auto path = mvxtest::BinDir() / "libKrvTessa.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
  bool symbolic = false;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_SYMBOLIC || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_SYMBOLIC) != 0)) symbolic = true;
  }
  EXPECT_TRUE(symbolic);
  dlclose(lib);
}

TEST(KrvTessaLibrary, ModulePathIsAFile) {
  EXPECT_FALSE(TessaModulePath().empty());
  EXPECT_EQ(fnKrvSimtrak(), 42);
  CKrvSimtrak a, b;
  EXPECT_EQ(&(a = b), &a);
}

}  // namespace
