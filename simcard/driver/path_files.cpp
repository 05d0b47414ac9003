#include "simcard/driver/path_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mvx/exports.h"
#include "simcard/driver/dev_open.h"

namespace tessa {

// A slot holds the largest record, that of an eight-axis device.
constexpr std::uint32_t kSlotBytes = kPathRecordFixedBytes + 8 * kMaxAxesPerGroup;

// A file of N paths holds N + 1 records (the last is the path's end), so the
// block keeps N + 1 slots: a file of 600 paths loads whole.
struct LoadedPath {
  std::uint64_t id = 0;
  std::uint32_t kept = 0;
  std::uint32_t record_bytes = 0;
  unsigned char slots[kPathFileMaxCount + 1][kSlotBytes];
  LoadedPath* next = nullptr;
  LoadedPath* prev = nullptr;
};

namespace {

// Ids start at 1 (0 means "no path") and are never handed out twice.
std::atomic<std::uint64_t> g_next_path_id{1};

LoadedPath* Head(const GpHandleBlock& group) { return static_cast<LoadedPath*>(group.loaded_paths); }

// Closes the file whatever path the load leaves by.
struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};
struct BlockFreer {
  LoadedPath* block = nullptr;
  ~BlockFreer() { std::free(block); }
};

// Reads up to n bytes from the file's current position; the count read, or
// -1 on a failed read.
long ReadUpTo(int fd, unsigned char* to, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, to + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

std::uint32_t LittleU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

const LoadedPath* IsLoadedPath(const GpHandleBlock& group, std::uint64_t path) {
  if (path == 0) return nullptr;
  for (const LoadedPath* b = Head(group); b != nullptr; b = b->next)
    if (b->id == path) return b;
  return nullptr;
}

std::uint32_t LoadedRecordCount(const LoadedPath& path) { return path.kept; }

PathFileRecord LoadedRecord(const LoadedPath& path, std::uint32_t k) {
  const unsigned char* s = path.slots[k];
  PathFileRecord r;
  r.command = s[0];
  r.merge = s[1];
  std::memcpy(&r.fh, s + 8, sizeof r.fh);
  std::memcpy(&r.fl, s + 16, sizeof r.fl);
  std::memcpy(r.centre, s + 24, sizeof r.centre);
  // End values past the device's axis count stay 0 (the slot's zero fill).
  std::memcpy(r.end, s + kPathRecordFixedBytes, sizeof r.end);
  return r;
}

FirstCommandNeed GroupFileFirstCommand(std::uint8_t c) {
  auto in = [c](unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
  if (c == 0 || c == 29 || c == 90) return {0, MVX_SUCCESS};
  if (in(1, 6) || in(11, 12) || in(50, 53) || in(86, 89)) return {2, MVX_SUCCESS};
  if (in(7, 8) || in(13, 14) || in(21, 28) || in(54, 61)) return {3, MVX_SUCCESS};
  if (in(9, 10) || in(15, 16) || in(30, 33) || in(62, 65)) return {4, MVX_SUCCESS};
  if (in(17, 18) || in(34, 37) || in(66, 69)) return {5, MVX_SUCCESS};
  if (in(19, 20) || in(38, 41) || in(70, 73)) return {6, MVX_SUCCESS};
  if (in(42, 45) || in(82, 83)) return {7, MVX_SUCCESS};
  if (in(46, 49) || in(84, 85)) return {8, MVX_SUCCESS};
  return {0, MVX_ERR_INVALID_GROUP_COMMAND};  // 74 to 81, 91 and above
}

FirstCommandNeed RobotFileFirstCommand(std::uint8_t c) {
  if (c == 0 || c == 20 || c == 21 || c == 160 || c == 180) return {0, MVX_SUCCESS};
  if (c >= 1 && c <= 14) return {4, MVX_SUCCESS};
  return {0, MVX_ERR_INVALID_ROBOT_COMMAND};
}

MvxErrorCode LoadPathFile(GpHandleBlock& group, const char* file_name, FirstCommandCheck check,
                          std::uint64_t* handle, std::uint32_t* count) {
  if (file_name == nullptr || handle == nullptr || count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  if (group.member_count < 2) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  const DevHandleBlock* dev = FindDevHandle(group.device_number);
  const std::uint32_t axes = dev != nullptr ? dev->axis_count : 0;
  if (axes == 0 || axes > kMaxAxesPerGroup) return MVX_ERR_FAILED_OPEN_FILE;
  const std::uint32_t record_bytes = kPathRecordFixedBytes + 8 * axes;

  // A user-named file: only a regular file is read. The open never waits
  // (a FIFO without a writer would), and whatever is not a regular file is
  // refused before anything is read from it.
  FileCloser file;
  file.fd = ::open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) return MVX_ERR_FAILED_OPEN_FILE;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return MVX_ERR_FAILED_OPEN_FILE;

  unsigned char head[4];
  if (ReadUpTo(file.fd, head, sizeof head) != static_cast<long>(sizeof head)) return MVX_ERR_FAILED_OPEN_FILE;
  const std::uint32_t n = LittleU32(head);
  if (n < kPathFileMinCount || n > kPathFileMaxCount) return MVX_ERR_INVALID_PATH_COUNT;
  if (::lseek(file.fd, 0, SEEK_SET) != 0) return MVX_ERR_FAILED_OPEN_FILE;

  BlockFreer block;
  block.block = static_cast<LoadedPath*>(std::calloc(1, sizeof(LoadedPath)));
  if (block.block == nullptr) return MVX_ERR_OUT_OF_MEMORY;
  LoadedPath& b = *block.block;

  // The head and the N + 1 records, read into a buffer of exactly their
  // size; a file shorter than its head announces is refused whole rather
  // than replayed with a cut record.
  const std::size_t want = kPathFileHeadBytes + static_cast<std::size_t>(n + 1) * record_bytes;
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(want));
  if (bytes == nullptr) return MVX_ERR_OUT_OF_MEMORY;
  const long got = ReadUpTo(file.fd, bytes, want);
  ::close(file.fd);
  file.fd = -1;
  if (got != static_cast<long>(want)) {
    std::free(bytes);
    return MVX_ERR_FAILED_OPEN_FILE;
  }
  for (std::uint32_t k = 0; k <= n; ++k)
    std::memcpy(b.slots[k], bytes + kPathFileHeadBytes + static_cast<std::size_t>(k) * record_bytes, record_bytes);
  std::free(bytes);

  const FirstCommandNeed need = check(b.slots[0][0]);
  if (need.refused != MVX_SUCCESS) return need.refused;
  if (group.member_count < need.members) return MVX_ERR_PATH_NEEDS_MORE_AXES;

  b.kept = n + 1;
  b.record_bytes = record_bytes;
  b.id = g_next_path_id.fetch_add(1);
  LoadedPath* tail = Head(group);
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;
  b.prev = tail;
  if (tail == nullptr)
    group.loaded_paths = &b;
  else
    tail->next = &b;
  block.block = nullptr;  // the list owns it now
  *handle = b.id;
  *count = n;
  return MVX_SUCCESS;
}

void FreeLoadedPaths(GpHandleBlock& group) {
  LoadedPath* b = Head(group);
  group.loaded_paths = nullptr;
  while (b != nullptr) {
    LoadedPath* next = b->next;
    std::free(b);
    b = next;
  }
}

MvxErrorCode UnloadPathFile(GpHandleBlock& group, std::uint64_t* handle) {
  if (handle == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const LoadedPath* found = IsLoadedPath(group, *handle);
  if (found == nullptr) return MVX_ERR_INVALID_PATH_HANDLE;
  LoadedPath* b = const_cast<LoadedPath*>(found);
  if (b->prev != nullptr)
    b->prev->next = b->next;
  else
    group.loaded_paths = b->next;
  if (b->next != nullptr) b->next->prev = b->prev;
  std::free(b);
  *handle = 0;
  return MVX_SUCCESS;
}

MvxErrorCode ReplayLoadedPath(GpHandleBlock& group, std::uint64_t path) {
  if (path == 0) return MVX_SUCCESS;
  const LoadedPath* p = IsLoadedPath(group, path);
  if (p == nullptr) return MVX_ERR_INVALID_PATH_HANDLE;
  const std::uint32_t kept = LoadedRecordCount(*p);
  for (std::uint32_t k = 0; k < kept; ++k) {
    const PathFileRecord r = LoadedRecord(*p, k);
    std::uint32_t elements = group.member_count;
    const MvxErrorCode rc = Mvx_GpAddPath(&group, r.command, r.merge, r.fh, r.fl, r.end, r.centre, &elements);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

}  // namespace tessa

using tessa::GpHandleBlock;

MVX_BEGIN_C

MvxErrorCode Mvx_GpLoadPath(MvxHandle group, const char* file_name, uint64_t* path, uint32_t* count) {
  return tessa::TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = tessa::GroupOf(group);
    if (g == nullptr || g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
    return tessa::LoadPathFile(*g, file_name, tessa::GroupFileFirstCommand, path, count);
  });
}

MvxErrorCode Mvx_GpUnloadPath(MvxHandle group, uint64_t* path) {
  return tessa::TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = tessa::GroupOf(group);
    if (g == nullptr || g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
    return tessa::UnloadPathFile(*g, path);
  });
}

// The robot's files use the same blocks and list; the robot's handle
// answers of its own.
MvxErrorCode Mvx_RbLoadPath(MvxHandle robot, const char* file_name, uint64_t* path, uint32_t* count) {
  return tessa::TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = tessa::GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (g->token == 0) return MVX_ERR_INVALID_ROBOT_HANDLE;
    return tessa::LoadPathFile(*g, file_name, tessa::RobotFileFirstCommand, path, count);
  });
}

MvxErrorCode Mvx_RbUnloadPath(MvxHandle robot, uint64_t* path) {
  return tessa::TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = tessa::GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (g->token == 0) return MVX_ERR_INVALID_ROBOT_HANDLE;
    return tessa::UnloadPathFile(*g, path);
  });
}

MVX_END_C
