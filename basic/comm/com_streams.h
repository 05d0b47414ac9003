#pragma once
// The serial channels of this process by port id (> 0, also the n of
// COMn), behind the COM stream statements (ZBAS_OpenComPort and the others,
// zeb/krvzebbasic.h). An entry lives from a successful ZBAS_OpenComPort to
// ZBAS_CloseComPort. No lock: one thread uses a port at a time.
#include <cstdint>
#include <map>
#include <memory>

#include "basic/comm/serial_channel.h"

namespace zeb {

using ComPortMapType = std::map<std::int16_t, std::shared_ptr<SerialPortBase>>;
ComPortMapType& ComPortMap();

}  // namespace zeb
