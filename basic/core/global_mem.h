#pragma once
// This process's view of the shared segment ZEB_GLOBAL_MEM, and the two
// device counts that every process of the library shares.
#include <cstdint>

namespace zeb {

// Opens and maps the segment the first time; 0 then, and at once on later
// calls. ZEB_ERR_SHM_GET_FAILED (with the last message set) while the
// segment does not exist or is too small for the layout, while /dev/shm
// has no room for the blocks of the segment or the platform root none for
// the library's shared section (the counts and the host's mark), and for
// good after ReleaseGlobalMem: the segment is attached at most once per
// process.
std::uint32_t AttachGlobalMem();

// Unmaps the view (ZEB_Basic_ExitProcess).
void ReleaseGlobalMem();

// P of the mapped view (the segment manager's address), or nullptr while
// the process is not attached.
std::uint8_t* SegmentBase();

// Words of the segment; the stores do nothing and the loads answer 0 while
// the process is not attached.
std::int32_t LoadWord(std::uint64_t offset);
void StoreWord(std::uint64_t offset, std::int32_t value);
// The system error word: the segment's, or this process's own while it
// has no view.
std::int32_t SystemErrorWord();
void SetSystemErrorWord(std::uint32_t code);

// Offset from P of this process's first DaqCardInfo: behind the motion
// records counted by the header when the process attached, or as the
// configuration reader places it.
std::uint64_t DaqRecordsOffset();
void SetDaqRecordsOffset(std::uint64_t offset);

// SharedMotionDevCount and SharedDaqDevCount: one copy for every process
// of the platform root.
std::int32_t SharedMotionDevCount();
std::int32_t SharedDaqDevCount();
void SetSharedMotionDevCount(std::int32_t n);
void SetSharedDaqDevCount(std::int32_t n);

// The mark of the process that runs the host's cycle, beside the counts:
// set by ZEB_Initialize, cleared by ZEB_Reset. Waiters in every process
// give up once the marked process is gone, since no one then sets events.
void MarkHost();
void ClearHostMark();
bool HostAlive();

}  // namespace zeb
