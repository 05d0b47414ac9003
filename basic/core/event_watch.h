#pragma once
// The named motion events of the runtime: one set per axis, group slot and
// cylinder, created by the host and opened by tasks; the host's watch
// threads that set them from the cards' events; and the waits on them.
#include <cstdint>
#include <string>

#include "basic/core/motion_device.h"

namespace zeb {

// Wait and cancel types.
inline constexpr std::uint16_t kWaitMotionDone = 1;
inline constexpr std::uint16_t kWaitCompared = 2;
inline constexpr std::uint16_t kWaitLatched = 4;
inline constexpr std::uint16_t kWaitCylinder = 8;
inline constexpr std::uint16_t kWaitBufferLatched = 64;
// Bit of a target that selects the process's base list.
inline constexpr std::uint16_t kBaseListBit = 0x8000;

// Names of the events, as every process opens them.
std::string AxisEventName(int kind, std::uint32_t axis);
std::string GroupEventName(std::uint32_t device_number, std::uint32_t slot);
std::string CylEventName(std::uint32_t cylinder);

// mode 0 creates the device's events (and resets them: they outlive their
// last handle, so a set of an earlier cycle would release later waits);
// any other mode opens them. 0, ZEB_ERR_EVENT_CREATE or
// ZEB_ERR_CYL_EVENT_CREATE.
std::uint32_t CreateDeviceEvents(MotionDevice* device, std::uint16_t mode);

// Host: creates the events and starts one watch thread per card, one more
// per card with cylinders; 0 or the failure's code (event-init detail set).
std::uint32_t StartEventWatchThreads();
// Host: cancels the cards' waits, sets every event and ends the threads
// (those that do not end within 5,000 ms are left running, their cards kept
// open); 0, or the code of the first cancel that failed.
std::uint32_t StopEventWatchThreads();
// Task: opens the events that the host created; 0 or the failure's code.
std::uint32_t OpenDeviceEvents();

// The waits. Each waits in slices and gives up with ZEB_ERR_EVENT_CHECK once
// the host that sets the events is gone.
std::uint32_t WaitMotionEvent(std::uint16_t axis, std::uint16_t type);
// One event, in slices while the host lives: 0 or ZEB_ERR_EVENT_CHECK.
std::uint32_t WaitForEvent(const EventHandle& event);
std::uint32_t WaitCylEvent(std::uint16_t cylinder);
std::uint32_t Wait(std::uint16_t target, std::uint16_t type);
void CancelWait(std::uint16_t target, std::uint16_t type);
void CancelCylWait(std::uint16_t cylinder);
// Resets the four events of each base axis on the device and the event of
// the current group's slot (before a group move).
void ResetGroupEvents(MotionDevice* device);

}  // namespace zeb
