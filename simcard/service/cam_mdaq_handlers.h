#pragma once
// CAM table download and the motion-data sampler. The table and channel
// numbers pass to the firmware unchecked; the firmware checks them and its
// answer is the status.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// IOCTL_DEV_CAM_TABLE_INIT: the table's head (last master position and
// segment count) to FWP_CAM_TABLE_INIT.
void HandleCamTableInit(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_CONFIG_CAM_TABLE: the three option bytes to FWP_CAM_CONFIG.
void HandleConfigCamTable(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_CAM_POINT: one segment's nine coefficients to FWP_CAM_POINT.
void HandleCamPoint(DeviceContext& dev, IoRequest& req);

// IOCTL_DEV_MDAQ_CONFIG and _GET_CONFIG: the request's fields packed into
// (and unpacked from) the channel's configuration word and sample limit.
void HandleMDaqConfig(DeviceContext& dev, IoRequest& req);
void HandleMDaqGetConfig(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_MDAQ_START and _STOP: the requests of all four channels.
void HandleMDaqStart(DeviceContext& dev, IoRequest& req);
void HandleMDaqStop(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_MDAQ_RESET: one channel's samples and count cleared.
void HandleMDaqReset(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_MDAQ_GET_STATUS: samples taken and state of a channel.
void HandleMDaqGetStatus(DeviceContext& dev, IoRequest& req);
// IOCTL_DEV_MDAQ_GET_DATA: up to 32 samples of a channel; a larger count
// is refused by the mailbox before it reaches the firmware.
void HandleMDaqGetData(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
