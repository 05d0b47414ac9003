#pragma once
// What the runtime tests' driver library does with groups, path commands,
// mailboxes and the axis factors, scripted and read by a test through
// ZebStub_Groups (under the library's lock).
#include <cstdint>

#include "mvx/types.h"

struct ZebStubGroups {
  // Mvx_GpAddAxis: calls, the PhyIDs added in order, and a result.
  std::uint32_t add_axis_calls;
  std::uint16_t added_phy[16];
  std::uint32_t add_axis_result;
  // Property 706 of a group (its card group number) and 806 (the mask of
  // its members, as the card keeps it).
  std::uint32_t card_group;
  std::uint32_t card_group_result;
  std::uint32_t member_mask;
  std::uint32_t member_mask_result;
  // Axis values 401 to 405 (per property, 0 is 401) and their results.
  double axis_speed[5];
  std::uint32_t axis_speed_result[5];
  // Mvx_SetF64Property on groups, in order.
  std::uint32_t sets;
  std::uint32_t set_id[32];
  double set_value[32];
  std::uint32_t set_result;
  // Per PhyID: pulses per unit (551) and its denominator (657).
  std::uint32_t ppu[10];
  std::uint32_t ppu_denominator[10];
  // Mvx_GpAddPath: calls, the last call's arguments; the count it writes
  // back when count_rewrite is not 0; its result.
  std::uint32_t add_paths;
  std::uint16_t path_command;
  std::uint16_t path_merge;
  double path_velocity, path_end_velocity;
  double path_end[4], path_centre[4];
  std::uint32_t path_count;
  std::uint32_t count_rewrite;
  std::uint32_t add_path_result;
  // Mvx_GpGetPathStatus answers the commands added and not started.
  std::uint32_t waiting;
  std::uint32_t path_status_result;
  std::uint32_t move_paths;
  std::uint32_t move_path_result;
  std::uint32_t reset_paths;
  // Group state; Mvx_GpStopEmg sets it to stop_state when that is set.
  std::uint16_t group_state;
  std::uint16_t stop_state;
  std::uint32_t state_reads;
  std::uint32_t stops;
  std::uint32_t closes;
  std::uint32_t close_result;
  std::uint32_t open_groups;
  // Mailbox writes: the last one.
  std::uint32_t mailbox_writes;
  std::uint16_t mailbox;
  std::uint32_t mailbox_count;
  std::uint32_t mailbox_words[8];
  // Mvx_PathLinkStart and Mvx_AxTangentInGp: calls, the axis's PhyID and
  // whether a group came along.
  std::uint32_t path_link_starts;
  std::uint32_t tangents;
  std::uint16_t last_axis_phy;
  bool had_group;
  std::uint32_t path_link_start_result;
  // Group properties 709 (reference plane) and 809 (speed forward) as read
  // back, with their read results.
  std::uint32_t ref_plane, ref_plane_result;
  std::uint32_t spd_fwd, spd_fwd_result;
};
using ZebStubGroupsFn = void(void (*f)(ZebStubGroups*, void*), void* arg);

namespace zebstub {
// Inside the library: a property of a group, or an axis's factor; true when
// it was one (*rc its result).
bool GroupProperty(MvxHandle handle, std::uint32_t id, void* value, std::uint32_t size, MvxErrorCode* rc);
// Inside the library: keeps the last mailbox write for the group tests.
void RecordMailboxWrite(std::uint16_t id, std::uint32_t count, const std::uint32_t* words);
}  // namespace zebstub
