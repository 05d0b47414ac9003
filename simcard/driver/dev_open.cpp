#include "simcard/driver/dev_open.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "mvx/exports.h"
#include "platform/registry/registry.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"

namespace tessa {
namespace {

std::atomic<DeviceAxesCloser> g_axes_closer{nullptr};

// One slot per record kind that copies the device's pipe.
constexpr std::size_t kMaxDroppers = 4;
std::atomic<DeviceRecordsDropper> g_droppers[kMaxDroppers] = {};

// A transaction found the device's connection broken: a thread waiting for
// the device's events is woken, fetches on the dead pipe and answers the
// failure instead of waiting for ever.
void OnBrokenPipe(platform::MessagePipe* pipe) {
  DevHandleBlock* dev = DevHandleList().Find<DevHandleBlock>(
      [pipe](const DevHandleBlock& d) { return &d.pipe == pipe; });
  if (dev == nullptr || !DeviceConnectionBroken(*dev)) return;
  if (dev->motion_event) dev->motion_event->Set();
  if (dev->io_unit_event) dev->io_unit_event->Set();
}

const bool kBrokenPipeHandlerInstalled = [] {
  SetBrokenPipeHandler(&OnBrokenPipe);
  return true;
}();

// Takes a broken connection down (see AddDeviceRecordsDropper); the caller
// holds the device list's lock. Nothing is sent: the service that counted
// the opens is gone.
void DropDeviceRecords(DevHandleBlock& dev) {
  for (auto& slot : g_droppers) {
    if (DeviceRecordsDropper drop = slot.load()) drop(dev);
  }
}

void DropBrokenConnection(DevHandleBlock& dev) {
  if (!DeviceConnectionBroken(dev)) return;
  DropDeviceRecords(dev);
  dev.pipe.Close();
  dev.open_count = 0;
  dev.connected = false;
}

// The open reply leaves the record with counts that size its fixed arrays;
// counts beyond them mean the peer is no card this library can serve.
bool CountsFit(const simcard::DevOpenInfo& info) {
  return info.axis_count <= kMaxAxes && info.group_count <= kMaxGroups &&
         info.max_axes_per_group <= kMaxAxesPerGroup;
}

// Tells the service this connection's open is over and drops the pipe:
// every failure after the service counted the open ends here, so no
// connection is left behind.
void Disconnect(DevHandleBlock& dev) {
  TessaPipeTransact(&dev.pipe, simcard::IOCTL_DEV_CLOSE, nullptr, 0, nullptr, 0);
  dev.pipe.Close();
  dev.connected = false;
}

// IOCTL_DEV_OPEN on the record's freshly opened pipe. On failure the pipe
// is closed again.
MvxErrorCode SendDevOpen(DevHandleBlock& dev, std::uint32_t number, simcard::DevOpenInfo* info) {
  *info = simcard::DevOpenInfo{};
  info->device_number = number;
  MvxErrorCode st = TessaRequest(&dev.pipe, simcard::IOCTL_DEV_OPEN, info);
  if (st != MVX_SUCCESS) dev.pipe.Close();
  return st;
}

MvxErrorCode ConnectPipe(DevHandleBlock& dev, std::uint32_t number) {
  std::string path = TessaReadPipeName(number);
  if (path.empty() || dev.pipe.Open(path) != platform::IpcStatus::kOk) return MVX_ERR_FAILED_CREATE_FILE;
  return MVX_SUCCESS;
}

// First open of a number: a new record, connected and configured.
MvxErrorCode TessaCreateDevice(std::uint32_t number, DevHandleBlock** out) {
  DevHandleBlock* dev = AllocateRecord<DevHandleBlock>(HANDLE_TAG_DEVICE);
  if (dev == nullptr) return MVX_ERR_OUT_OF_MEMORY;
  std::unique_ptr<DevHandleBlock> owned(dev);  // until it is linked

  MvxErrorCode st = ConnectPipe(*dev, number);
  if (st != MVX_SUCCESS) return st;
  simcard::DevOpenInfo info;
  st = SendDevOpen(*dev, number, &info);
  if (st != MVX_SUCCESS) return st;
  if (info.board_type != (number >> 24) || !CountsFit(info)) {
    Disconnect(*dev);
    return MVX_ERR_INVALID_HANDLE;
  }
  dev->connected = true;
  dev->device_number = number;
  dev->open_info_a = info.open_info_a;
  dev->open_info_b = info.open_info_b;
  dev->open_info_c = info.open_info_c;
  dev->open_info_d = static_cast<std::uint32_t>(info.open_info_d);
  dev->board_id = info.board_id;
  dev->board_type = info.board_type;
  dev->axis_count = info.axis_count;
  dev->group_count = info.group_count;
  dev->max_axes_per_group = info.max_axes_per_group;
  dev->open_count = 1;

  // The service made both events when it took the connection; a device
  // without them could never report an event, so the open fails instead.
  dev->motion_event = platform::Event::CreateNamed(simcard::MotionEventName(number),
                                                   platform::EventReset::kManual, false);
  dev->io_unit_event = platform::Event::CreateNamed(simcard::IoUnitEventName(number),
                                                    platform::EventReset::kManual, false);
  if (!dev->motion_event || !dev->io_unit_event) {
    Disconnect(*dev);
    return MVX_ERR_FAILED_OPEN_EVENT;
  }

  dev->features.reset(new (std::nothrow) FeatureBlock{});
  dev->config.reset(new (std::nothrow) ConfigImage{});
  if (!dev->features || !dev->config) {
    Disconnect(*dev);
    return MVX_ERR_OUT_OF_MEMORY;
  }
  st = TessaReadDevConfig(*dev);
  if (st != MVX_SUCCESS) {
    Disconnect(*dev);
    return st;
  }
  *out = owned.release();
  return MVX_SUCCESS;
}

// A known record whose last close dropped its pipe: the same record, a new
// pipe, the configuration read again into the same blocks. On failure the
// record is left closed, as it was.
MvxErrorCode TessaReopenDevice(DevHandleBlock& dev) {
  MvxErrorCode st = ConnectPipe(dev, dev.device_number);
  if (st != MVX_SUCCESS) return st;
  simcard::DevOpenInfo info;
  st = SendDevOpen(dev, dev.device_number, &info);
  if (st != MVX_SUCCESS) return st;
  dev.connected = true;
  // The events of the new connection, taken again as at the first open.
  auto motion = platform::Event::CreateNamed(simcard::MotionEventName(dev.device_number),
                                             platform::EventReset::kManual, false);
  auto io_unit = platform::Event::CreateNamed(simcard::IoUnitEventName(dev.device_number),
                                              platform::EventReset::kManual, false);
  if (!motion || !io_unit) {
    Disconnect(dev);
    return MVX_ERR_FAILED_OPEN_EVENT;
  }
  dev.motion_event = std::move(motion);
  dev.io_unit_event = std::move(io_unit);
  st = TessaReadDevConfig(dev);
  if (st != MVX_SUCCESS) {
    Disconnect(dev);
    return st;
  }
  return MVX_SUCCESS;
}

}  // namespace

DevHandleBlock* FindDevHandle(std::uint32_t device_number) {
  return DevHandleList().Find<DevHandleBlock>(
      [device_number](const DevHandleBlock& d) { return d.device_number == device_number; });
}

std::string TessaReadPipeName(std::uint32_t device_number) {
  char key_path[160];
  std::snprintf(key_path, sizeof key_path, "%sDev#%08x", MVX_MOTION_DEVICE_KEY, device_number);
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(key_path, &key) != platform::RegStatus::kOk) return {};
  char buf[128] = {};
  std::uint32_t size = sizeof buf;
  if (key.ReadValue("GUID", buf, &size) != platform::RegStatus::kOk) return {};
  buf[sizeof buf - 1] = '\0';
  return buf;
}

MvxErrorCode TessaReadDevConfig(DevHandleBlock& dev) {
  if (!dev.features || !dev.config) return MVX_ERR_OUT_OF_MEMORY;
  platform::MessagePipe* pipe = &dev.pipe;
  ParamReader read = [pipe](std::uint8_t index, std::uint32_t id, std::uint32_t& word) {
    return TessaMailbox(pipe, simcard::IOCTL_DEV_READ_MAILBOX, index, static_cast<std::uint16_t>(id),
                        0, 1, &word, &word);
  };
  // The blocks are refilled in place only when the whole read succeeded.
  const MvxErrorCode rc = ReadDevConfig(read, dev.axis_count, *dev.features, *dev.config);
  if (rc == MVX_SUCCESS) dev.config_loaded = false;
  return rc;
}

void SetDeviceAxesCloser(DeviceAxesCloser closer) { g_axes_closer.store(closer); }

void AddDeviceRecordsDropper(DeviceRecordsDropper dropper) {
  for (auto& slot : g_droppers) {
    DeviceRecordsDropper expected = nullptr;
    if (slot.load() == dropper || slot.compare_exchange_strong(expected, dropper)) return;
  }
}

bool DeviceConnectionBroken(DevHandleBlock& dev) { return dev.connected && !dev.pipe.is_open(); }

}  // namespace tessa

using tessa::DevHandleBlock;

MVX_BEGIN_C

MvxErrorCode Mvx_DevOpen(uint32_t device_number, MvxHandle* handle) {
  try {
    DevHandleBlock* dev = nullptr;
    {
      std::lock_guard<std::recursive_mutex> hold(tessa::DevHandleList().lock());
      dev = tessa::FindDevHandle(device_number);
      // A connection that broke is taken down first: this open connects
      // the record again.
      if (dev != nullptr) tessa::DropBrokenConnection(*dev);
      if (dev != nullptr && dev->connected) {
        ++dev->open_count;
      } else if (dev != nullptr) {
        MvxErrorCode st = tessa::TessaReopenDevice(*dev);
        if (st != MVX_SUCCESS) return st;
        ++dev->open_count;
      } else {
        MvxErrorCode st = tessa::TessaCreateDevice(device_number, &dev);
        if (st != MVX_SUCCESS) return st;
        tessa::LinkRecord(tessa::DevHandleList(), dev);
      }
      *handle = dev;
      // The firmware version of the device record; the read's result is not
      // used. Still under the list lock: opens of one number in several
      // threads write the same record, and a close in another thread must
      // not drop the pipe in the middle of the read.
      tessa::TessaMailbox(&dev->pipe, simcard::IOCTL_DEV_READ_MAILBOX, 0, simcard::FWP_DEV_FW_VERSION, 0,
                          1, nullptr, &dev->firmware_version);
    }
    return MVX_SUCCESS;
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  try {
    if (handle == nullptr || !tessa::IsDevHandle(*handle)) return MVX_ERR_INVALID_HANDLE;
    auto* dev = static_cast<DevHandleBlock*>(*handle);
    // Under the list lock, so that a close never drops a pipe that an open
    // in another thread has just counted on.
    std::lock_guard<std::recursive_mutex> hold(tessa::DevHandleList().lock());
    // A broken connection is taken down, and the close then fails as the
    // close of a closed device: the request cannot be sent. A connection
    // that breaks during this close ends the same way.
    tessa::DropBrokenConnection(*dev);
    if (dev->open_count > 1) {
      --dev->open_count;
      return MVX_SUCCESS;
    }
    if (dev->connected) {
      if (tessa::DeviceAxesCloser close_axes = tessa::g_axes_closer.load()) {
        MvxErrorCode st = close_axes(*dev);
        if (st != MVX_SUCCESS) {
          tessa::DropBrokenConnection(*dev);
          return st;
        }
      }
    }
    // A device already closed fails here too: its pipe is closed.
    if (!tessa::TessaPipeTransact(&dev->pipe, simcard::IOCTL_DEV_CLOSE, nullptr, 0, nullptr, 0)) {
      tessa::DropBrokenConnection(*dev);
      return MVX_ERR_INVALID_HANDLE;
    }
    dev->pipe.Close();
    dev->connected = false;
    if (dev->open_count > 0) --dev->open_count;
    // The service forgot everything this connection held: records that
    // still name some of it are left closed, as after a broken connection.
    tessa::DropDeviceRecords(*dev);
    return MVX_SUCCESS;
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MVX_END_C
