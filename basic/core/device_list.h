#pragma once
// The devices that this process opened for the configured cards, in the
// order of their records in the segment, and the lookups that turn a global
// axis, channel or cylinder number into the device that serves it.
#include <cstdint>
#include <memory>
#include <vector>

namespace zeb {

class MotionDevice;
class DaqDevice;

// Opens every configured card in this process (once per runtime cycle):
// 0, or the code of the first failure with the device-list detail set.
std::uint32_t OpenDeviceList();

// Closes and deletes every device of the process's lists.
void FreeDeviceList();

// The motion list; a device's position in it is its card index.
const std::vector<std::unique_ptr<MotionDevice>>& MotionDevices();
// The DAQ list, in the order of the DaqCardInfo records.
const std::vector<std::unique_ptr<DaqDevice>>& DaqDevices();

// True, with ZEB_ERR_NOT_INITIALIZED reported, in a process that reaches
// no runtime and so has no devices; each lookup below answers so first.
bool ReportIfUnattached();

// The device of an axis number; none reports "Wrong Axis Index: n !".
MotionDevice* GetAxisDevice(std::uint16_t axis);
// The device of a global channel (kind 3 output, 2 input): *kind 0 for a
// motion device, with the bit and the axis (-1 for the card's own channel);
// *kind 1 for a DAQ card, which goes to *daq (the result is then nullptr),
// with the bit and the port in *axis; none reports the wrong DO or DI index.
MotionDevice* GetIoDevice(std::int32_t channel, std::uint32_t* kind, std::uint16_t* bit, std::int16_t* axis,
                          DaqDevice** daq = nullptr);
// The device of a cylinder number; none reports "Wrong Cyl Index: n !".
MotionDevice* GetCylDevice(std::uint16_t cylinder);
// The MotionCardInfo records, as many as the shared count of motion cards,
// in order (none while the process is not attached).
std::vector<std::uint8_t*> SharedCardRecords();
// The first of them with the device number; nullptr when none has it.
std::uint8_t* FindCardRecord(std::uint32_t device_number);
// The card index of an axis number (for the device caches).
std::uint32_t GetAxisCardIndex(std::uint16_t axis);

}  // namespace zeb
