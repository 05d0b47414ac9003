#pragma once
// The driver library's own servo absolute-encoder reader, behind its
// Mvx_ServoSetCom and Mvx_ServoGetAbsPosition: the protocols of the front's
// reader on the library's own port list (ServoComList, with its lock),
// limited to servo types 0 to 3.
#include "api/servo/servo_com.h"

namespace tessa {

// Servo types 0 to 3; resolution and gear factor are required for every
// type; type 3 reads from holding register 0x100A.
inline constexpr mvx::servo::ServoReaderVariant kTessaServoVariant = {mvx::servo::SERVO_TYPE_MODBUS_1006, true,
                                                                      0x100A};

}  // namespace tessa
