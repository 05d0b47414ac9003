#pragma once
// Loaded path files: a group reads a binary path file into a block of its
// own list and replays the block's records through its path builder as
// often as it likes, until the block is unloaded.
//
// A file holds its path count N (2 to 600) in its first four bytes, four
// bytes that are not read, then N + 1 records of 48 + 8 A bytes, A being the
// axis count of the group's device: command, merge mode, six unread bytes,
// driving and start velocity, three centre values and A end values.
//
// A path handle is an id handed out once per load and never again: a stale
// handle names no block, whatever was loaded since.
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/driver/group_handles.h"

namespace tessa {

inline constexpr std::uint32_t kPathFileMinCount = 2;
inline constexpr std::uint32_t kPathFileMaxCount = 600;
inline constexpr std::uint32_t kPathFileHeadBytes = 8;
inline constexpr std::uint32_t kPathRecordFixedBytes = 48;

// One record as it was read.
struct PathFileRecord {
  std::uint8_t command = 0;
  std::uint8_t merge = 0;
  double fh = 0.0;
  double fl = 0.0;
  double centre[3] = {};
  double end[kMaxAxesPerGroup] = {};
};

struct LoadedPath;

// The loaded path of the group that the handle names, or null.
const LoadedPath* IsLoadedPath(const GpHandleBlock& group, std::uint64_t path);
// The number of records a loaded path holds and its record k (k below it).
std::uint32_t LoadedRecordCount(const LoadedPath& path);
PathFileRecord LoadedRecord(const LoadedPath& path, std::uint32_t k);

// What the first record's command asks of the group: the members it needs
// (0 for none), or the answer that refuses the file.
struct FirstCommandNeed {
  std::uint8_t members = 0;
  MvxErrorCode refused = MVX_SUCCESS;
};
using FirstCommandCheck = FirstCommandNeed (*)(std::uint8_t command);

// The group files' check of the first command.
FirstCommandNeed GroupFileFirstCommand(std::uint8_t command);
// The robot files' check: the robot path commands (and the bytes 160 and
// 180); the world moves need the robot's four members.
FirstCommandNeed RobotFileFirstCommand(std::uint8_t command);

// Reads the file into a new block at the tail of the group's list: the
// handle and N through the outputs on success; on any failure the list and
// the outputs are left as they were. The group must be open.
MvxErrorCode LoadPathFile(GpHandleBlock& group, const char* file_name, FirstCommandCheck check,
                          std::uint64_t* handle, std::uint32_t* count);
// Frees every loaded path of the group: a group that is closed takes its
// paths with it (its record may serve another group next).
void FreeLoadedPaths(GpHandleBlock& group);
// Unlinks and frees the block *handle names and sets *handle to 0;
// MVX_ERR_INVALID_PATH_HANDLE when the group holds no such block.
MvxErrorCode UnloadPathFile(GpHandleBlock& group, std::uint64_t* handle);

}  // namespace tessa
