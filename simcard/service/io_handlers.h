#pragma once
// The card service's handlers of an axis's own I/O, its compare unit and its
// latch: output and input bits and bytes (read from the axis status block,
// written through axis commands), the compare value, table, automatic run
// and index, and the latch positions, flag, reset and trigger (firmware
// parameters through the system primitives).
//
// All handlers run after the dispatcher's size check, with the status word
// already 0, and check the axis index first.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// Axis output channels are numbered from 4: output bit n is channel n + 4.
inline constexpr int kAxisOutputChannelBase = 4;
// The axis command type of the output-byte write, which the card refuses.
inline constexpr std::uint8_t kAxisCommandDoSetByte = 65;

void HandleAxDoSetBit(DeviceContext& dev, IoRequest& req);
void HandleAxDoGetBit(DeviceContext& dev, IoRequest& req);
void HandleAxDiSetBit(DeviceContext& dev, IoRequest& req);
void HandleAxDiGetBit(DeviceContext& dev, IoRequest& req);
void HandleAxDiGetByte(DeviceContext& dev, IoRequest& req);
void HandleAxDoGetByte(DeviceContext& dev, IoRequest& req);
void HandleAxDoSetByte(DeviceContext& dev, IoRequest& req);

void HandleAxSetCmpData(DeviceContext& dev, IoRequest& req);
void HandleAxGetCmpData(DeviceContext& dev, IoRequest& req);
void HandleAxSetCmpTable(DeviceContext& dev, IoRequest& req);
void HandleAxSetCmpAuto(DeviceContext& dev, IoRequest& req);
void HandleAxChangeCmpIndex(DeviceContext& dev, IoRequest& req);

void HandleAxGetLatchData(DeviceContext& dev, IoRequest& req);
void HandleAxGetLatchFlag(DeviceContext& dev, IoRequest& req);
void HandleAxResetLatch(DeviceContext& dev, IoRequest& req);
void HandleAxTriggerLatch(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
