// Groups, path commands, mailboxes and axis factors of the runtime tests'
// driver library (zeb_stub_groups.h).
#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/basic/core/stub_handle.h"
#include "tests/basic/core/zeb_stub_groups.h"

namespace {

using Record = zebcoretest::StubRecord;

// One scripted state serves every driver call here and the test's own callback, all under this one
// lock, so a test never sees a call half recorded.
struct GroupState {
  std::mutex lock;
  ZebStubGroups g{};
};
GroupState& Gs() {
  // Made on first use and never deleted, so it stays valid for calls that arrive while static
  // objects are being destroyed at exit.
  static GroupState* s = new GroupState;
  return *s;
}

std::uint8_t TagOf(MvxHandle h) { return h == nullptr ? 0 : static_cast<const Record*>(h)->tag; }
std::uint16_t PhyOf(MvxHandle h) { return h == nullptr ? 0 : static_cast<const Record*>(h)->phy; }

}  // namespace

namespace zebstub {

// True means the request was answered here and *rc is set; false leaves *rc and value untouched
// for the caller to go on with.
bool GroupProperty(MvxHandle handle, std::uint32_t id, void* value, std::uint32_t size, MvxErrorCode* rc) {
  std::lock_guard<std::mutex> l(Gs().lock);
  const ZebStubGroups& g = Gs().g;
  // A buffer under 4 bytes is refused before the scripted result counts. The value is copied only
  // when that result is 0, so a failed read leaves the caller's buffer as it was.
  auto put = [&](std::uint32_t v, std::uint32_t result) {
    if (size < 4) {
      *rc = MVX_ERR_INVALID_INPUT_PARAM;
    } else {
      if (result == 0) std::memcpy(value, &v, 4);
      *rc = result;
    }
    return true;
  };
  if (TagOf(handle) == HANDLE_TAG_GROUP) {
    if (id == 706) return put(g.card_group, g.card_group_result);
    if (id == 806) return put(g.member_mask, g.member_mask_result);
    if (id == 709) return put(g.ref_plane, g.ref_plane_result);
    if (id == 809) return put(g.spd_fwd, g.spd_fwd_result);
    if (id == 823) return false;  // the PWM reference velocity: logged and scripted as any property
    *rc = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
    return true;
  }
  if (TagOf(handle) == HANDLE_TAG_AXIS && (id == 551 || id == 657)) {
    // The modulo keeps the index inside the ten-entry factor arrays: PhyID 12 reads entry 2.
    const std::uint16_t phy = PhyOf(handle) % 10;
    return put(id == 551 ? g.ppu[phy] : g.ppu_denominator[phy], 0);
  }
  return false;
}

void RecordMailboxWrite(std::uint16_t id, std::uint32_t count, const std::uint32_t* words) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.mailbox_writes;
  g.mailbox = id;
  g.mailbox_count = count;
  // Clearing first keeps words of a longer earlier write from showing behind a shorter one.
  std::memset(g.mailbox_words, 0, sizeof g.mailbox_words);
  // At most 8 words are kept, while mailbox_count holds the full number: a count of 10 copies 32
  // bytes and still reads 10.
  if (words != nullptr) std::memcpy(g.mailbox_words, words, 4 * (count < 8 ? count : 8));
}

}  // namespace zebstub

MVX_BEGIN_C

MVX_EXPORT void ZebStub_Groups(void (*f)(ZebStubGroups*, void*), void* arg) {
  // f runs with the lock held, and the mutex is not recursive: an f that calls a driver function
  // of this library that takes it would deadlock.
  std::lock_guard<std::mutex> l(Gs().lock);
  f(&Gs().g, arg);
}

MvxErrorCode Mvx_GpAddAxis(MvxHandle* group, MvxHandle axis) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  // Noted before the scripted result is looked at, so refused adds show up too. From the 17th call
  // on, only the counter moves.
  if (g.add_axis_calls < 16) g.added_phy[g.add_axis_calls] = PhyOf(axis);
  ++g.add_axis_calls;
  if (g.add_axis_result != 0) return g.add_axis_result;
  // A null handle asks for a new group, which takes its device number from the axis; later adds
  // with the same handle reuse the record.
  if (*group == nullptr) {
    // Its own close takes it back, whenever that comes.
    *group = zebcoretest::NewStubRecord(HANDLE_TAG_GROUP, "ZebStubDriver.DLL",
                                        static_cast<const Record*>(axis)->device_number, 0);
    ++g.open_groups;
  }
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetF64Property(MvxHandle handle, uint32_t id, double* value) {
  std::lock_guard<std::mutex> l(Gs().lock);
  const ZebStubGroups& g = Gs().g;
  // The range check comes before the indexing by id - 401: 403 reads entry 2.
  if (TagOf(handle) != HANDLE_TAG_AXIS || id < 401 || id > 405) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (g.axis_speed_result[id - 401] != 0) return g.axis_speed_result[id - 401];
  *value = g.axis_speed[id - 401];
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_SetF64Property(MvxHandle, uint32_t id, double value) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  // Calls past the 32 slots are still counted, and are recorded even when set_result refuses them.
  if (g.sets < 32) {
    g.set_id[g.sets] = id;
    g.set_value[g.sets] = value;
  }
  ++g.sets;
  return g.set_result;
}

MvxErrorCode Mvx_GpAddPath(MvxHandle, uint16_t command, uint16_t merge, double velocity, double end_velocity,
                           const double* end, const double* centre, uint32_t* count) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.add_paths;
  g.path_command = command;
  g.path_merge = merge;
  g.path_velocity = velocity;
  g.path_end_velocity = end_velocity;
  std::memcpy(g.path_end, end, sizeof g.path_end);
  std::memcpy(g.path_centre, centre, sizeof g.path_centre);
  // Taken before the rewrite below, so path_count is what the caller passed in; the rewrite
  // happens even when the add then fails.
  g.path_count = *count;
  if (g.count_rewrite != 0) *count = g.count_rewrite;
  if (g.add_path_result != 0) return g.add_path_result;
  // Reached by accepted commands alone, so a refused one never shows as remaining in
  // Mvx_GpGetPathStatus.
  ++g.waiting;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GpGetPathStatus(MvxHandle, uint32_t* index, uint32_t* current, uint32_t* remaining,
                                 uint32_t* free_space) {
  std::lock_guard<std::mutex> l(Gs().lock);
  const ZebStubGroups& g = Gs().g;
  *index = 0;
  *current = 0;
  *remaining = g.waiting;
  *free_space = 10000 - g.waiting;
  return g.path_status_result;
}

MvxErrorCode Mvx_GpMovePath(MvxHandle, uint64_t) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.move_paths;
  // A successful start empties the whole queue at once; a refused one keeps it waiting.
  if (g.move_path_result == 0) g.waiting = 0;
  return g.move_path_result;
}

MvxErrorCode Mvx_GpResetPath(MvxHandle*) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ++Gs().g.reset_paths;
  Gs().g.waiting = 0;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GpGetState(MvxHandle, uint16_t* state) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ++Gs().g.state_reads;
  *state = Gs().g.group_state;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GpStopEmg(MvxHandle) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.stops;
  // With stop_state 0 the stop is counted but the group stays in its scripted state.
  if (g.stop_state != 0) g.group_state = g.stop_state;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GpClose(MvxHandle* group) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.closes;
  // A scripted failure returns before the record is freed, so the handle stays valid for another
  // try and open_groups keeps counting it.
  if (g.close_result != 0) return g.close_result;
  zebcoretest::FreeStubRecord(*group);
  *group = nullptr;
  --g.open_groups;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_PathLinkStart(MvxHandle axis, void* group, uint32_t) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.path_link_starts;
  g.last_axis_phy = PhyOf(axis);
  // The group is only compared with null, never read; last_axis_phy and had_group are shared with
  // Mvx_AxTangentInGp, so the later call of the two wins.
  g.had_group = group != nullptr;
  return g.path_link_start_result;
}

MvxErrorCode Mvx_AxTangentInGp(MvxHandle axis, MvxHandle group, const int16_t*, uint8_t, uint16_t) {
  std::lock_guard<std::mutex> l(Gs().lock);
  ZebStubGroups& g = Gs().g;
  ++g.tangents;
  g.last_axis_phy = PhyOf(axis);
  g.had_group = group != nullptr;
  return MVX_SUCCESS;
}

MVX_END_C
