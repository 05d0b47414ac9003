/*
 * Keeps one record of serial settings per port number and reads a servo's absolute position
 * through it. Mvx_ServoSetCom creates or updates the record in the shared ServoComList, and
 * Mvx_ServoGetAbsPosition looks it up and hands it to the common protocol reader with this
 * library's variant. Both take the list's lock around the lookup, and both turn an exception into
 * an error code so that none crosses the C boundary.
 */
#include "simcard/driver/servo_reader.h"

#include <mutex>
#include <new>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "simcard/driver/handles.h"

namespace tessa {

namespace {

// A port's record in ServoComList; freed with the other records when the
// library unloads.
struct ServoPortRecord {
  mvx::servo::ServoComRecord com;
  HandleLink link;
};

// For a caller that holds the list's lock.
ServoPortRecord* FindServoComRecord(std::int32_t port_number) {
  return ServoComList().Find<ServoPortRecord>(
      [port_number](const ServoPortRecord& r) { return r.com.settings.port_number == port_number; });
}

}  // namespace

}  // namespace tessa

MVX_BEGIN_C

MvxErrorCode Mvx_ServoSetCom(int32_t port_number, uint32_t baud_rate, uint32_t timeout_ms) {
  using namespace tessa;
  try {
    HandleList& list = ServoComList();
    // One hold covers both the search and the insertion; otherwise two threads setting the same
    // new port could each miss it and add a record.
    std::lock_guard<std::recursive_mutex> hold(list.lock());
    const mvx::servo::ServoComSettings settings = mvx::servo::MakeServoComSettings(port_number, baud_rate, timeout_ms);
    if (ServoPortRecord* r = FindServoComRecord(port_number)) {
      r->com.settings = settings;
      return MVX_SUCCESS;
    }
    auto* r = new (std::nothrow) ServoPortRecord();
    if (r == nullptr) return MVX_ERR_OUT_OF_MEMORY;
    r->com.settings = settings;
    r->link.record = r;
    r->link.destroy = [](void* p) { delete static_cast<ServoPortRecord*>(p); };
    LinkRecord(list, r);
    return MVX_SUCCESS;
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MvxErrorCode Mvx_ServoGetAbsPosition(int32_t port_number, uint32_t servo_type, uint32_t station, uint32_t resolution,
                                     uint32_t gear_factor, int32_t direction, double* out) {
  using namespace tessa;
  try {
    ServoPortRecord* r = nullptr;
    mvx::servo::ServoComSettings settings;
    {
      std::lock_guard<std::recursive_mutex> hold(ServoComList().lock());
      r = FindServoComRecord(port_number);
      // Copied under the lock, so a concurrent Mvx_ServoSetCom cannot change the settings halfway
      // through the copy. For an unknown port the defaults and a null record go on to the reader.
      if (r != nullptr) settings = r->com.settings;
    }
    return mvx::servo::ServoGetAbsPosition(kTessaServoVariant, r != nullptr ? &r->com : nullptr, settings,
                                           {servo_type, station, resolution, gear_factor, direction}, out);
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MVX_END_C
