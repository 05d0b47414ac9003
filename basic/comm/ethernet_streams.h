#pragma once
// The TCP channels of this process by channel id, behind the Ethernet
// stream statements (ZBAS_OpenEthernet and the others, zeb/krvzebbasic.h).
// An entry lives from a successful ZBAS_OpenEthernet to ZBAS_CloseEthernet.
// No lock: a process's statements on a channel run in one thread at a time.
#include <cstdint>
#include <map>
#include <memory>

#include "basic/comm/tcp_channel.h"

namespace zeb {

using EthernetPortMapType = std::map<std::int16_t, std::shared_ptr<Tcp>>;
EthernetPortMapType& EthernetPortMap();

}  // namespace zeb
