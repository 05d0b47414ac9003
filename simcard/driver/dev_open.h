#pragma once
// Device open and close of the simulated card's driver library: the record
// behind a device handle, the connection to the card's service (pipe, model
// check, the two named events, the configuration read into the feature
// block and the configuration image), and the last close.
//
// A device record is made by the first open of its number and kept for the
// life of the library: a close leaves it with its pipe closed and an open
// count of 0, and the next open connects the same record again. Its pipe
// object, feature block and configuration image stay at the same addresses
// for the record's life, so copies of their addresses in axis and group
// records never dangle.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/types.h"
#include "platform/ipc/event.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/driver/config_image.h"
#include "simcard/driver/feature_block.h"
#include "simcard/driver/handles.h"

namespace tessa {

struct DevHandleBlock {
  HandleHeader header;                // tag 0xF1, "KrvTessa.DLL"
  std::uint64_t open_info_a = 0;      // open reply +0x08; device property 203
  std::uint32_t device_number = 0;    // the key of FindDevHandle
  std::uint32_t open_info_b = 0;      // +0x10; property 205
  std::uint32_t open_info_c = 0;      // +0x14; property 206
  std::uint32_t open_info_d = 0;      // low half of +0x20; property 204
  std::uint32_t board_id = 0;         // +0x18; property 201
  platform::MessagePipe pipe;         // closed while the device is closed
  // The pipe is up and the service counts this open. Still true, with the
  // pipe closed, for a connection found broken that no open or close has
  // taken down yet.
  std::atomic<bool> connected{false};
  std::uint16_t open_count = 0;       // opens not yet matched by a close
  std::uint32_t board_type = 0;       // the model the service serves
  std::unique_ptr<platform::Event> motion_event;
  std::unique_ptr<platform::Event> io_unit_event;
  std::uint32_t axis_count = 0;
  std::uint32_t group_count = 0;
  std::uint32_t max_axes_per_group = 0;
  std::uint32_t firmware_version = 0;  // FWP_DEV_FW_VERSION after every open
  std::uint8_t cam_table_loaded[3] = {};
  std::unique_ptr<FeatureBlock> features;  // made at the first open, refilled in place
  std::unique_ptr<ConfigImage> config;
  // The image holds a loaded file (user units) rather than the firmware's
  // answers of the open (pulses, thousandths).
  bool config_loaded = false;
  HandleLink link;
};

// The device record of a number, or null. Walks the list without its lock.
DevHandleBlock* FindDevHandle(std::uint32_t device_number);

// The pipe name of a device from the GUID value of its registry entry; ""
// when the key or the value cannot be read.
std::string TessaReadPipeName(std::uint32_t device_number);

// Reads the configuration into the record's blocks (the device's pipe up,
// its counts set from the open reply).
MvxErrorCode TessaReadDevConfig(DevHandleBlock& dev);

// Closes the device's open axes at its last close (taking each out of its
// group first). The axis module installs it; without one there are no axis
// records to close. A non-zero answer stops the close with the device still
// open.
using DeviceAxesCloser = MvxErrorCode (*)(DevHandleBlock& dev);
void SetDeviceAxesCloser(DeviceAxesCloser closer);

// A connection that broke under a device (its service died or was
// restarted) leaves the device's records on a dead pipe. The next open or
// close of the device takes it down, under the device list's lock: every
// record kind that holds a copy of the pipe (axes, groups, cylinders)
// installs a dropper, which marks the device's records of that kind closed
// without a word to the service, so that no handle of the old connection
// acts on the next one; then the device is left closed (open count 0) and
// the next open connects it as a first open does. The droppers run after
// a successful last close too: the service has then forgotten the
// connection's groups, whose records must not keep naming them.
using DeviceRecordsDropper = void (*)(DevHandleBlock& dev);
void AddDeviceRecordsDropper(DeviceRecordsDropper dropper);

// True when the device's connection broke and has not been taken down yet.
bool DeviceConnectionBroken(DevHandleBlock& dev);

}  // namespace tessa
