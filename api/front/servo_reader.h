#pragma once
// The front's servo absolute-encoder reader: Mvx_ServoSetCom and
// Mvx_ServoGetAbsPosition, answered here without any driver library, on a
// process-wide list of port records (ServoComList) under one lock
// (ServoListLock). Records are made by the first Mvx_ServoSetCom of a port
// and freed when the library is unloaded.
#include <cstdint>

#include "api/servo/servo_com.h"

namespace mvx::front {

// Servo types 0 to 5; resolution and gear factor are required for the
// types that report turns and counts; type 3 reads from register 0x1006.
inline constexpr servo::ServoReaderVariant kFrontServoVariant = {servo::SERVO_TYPE_MODBUS_0436, false, 0x1006};

// The record of the port, or null. Takes ServoListLock.
servo::ServoComRecord* FindServoComRecord(std::int32_t port_number);

// Library detach: frees every record that no read is using. Runs on its own
// when the library is unloaded; exposed for tests.
void FreeServoComRecords();

}  // namespace mvx::front
