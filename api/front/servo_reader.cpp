#include "api/front/servo_reader.h"

#include <mutex>
#include <new>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

namespace mvx::front {

namespace {

struct ServoLink {
  ServoLink* next = this;
  ServoLink* prev = this;
};

struct FrontServoRecord : ServoLink {
  servo::ServoComRecord com;
  int readers = 0;  // reads in progress; under ServoListLock
};

// ServoComList with a sentinel head, and ServoListLock. Never destroyed, so
// that a call that comes in while the process exits still finds a working
// lock (and, after the unload, no records).
struct ServoComList {
  std::mutex lock;
  ServoLink sentinel;
};

ServoComList& List() {
  static ServoComList* list = new ServoComList;
  return *list;
}

// For a caller that holds the list's lock.
FrontServoRecord* FindLocked(std::int32_t port_number) {
  ServoLink& head = List().sentinel;
  for (ServoLink* l = head.next; l != &head; l = l->next) {
    auto* r = static_cast<FrontServoRecord*>(l);
    if (r->com.settings.port_number == port_number) return r;
  }
  return nullptr;
}

void AppendLocked(FrontServoRecord* r) {
  ServoLink& head = List().sentinel;
  r->next = &head;
  r->prev = head.prev;
  head.prev->next = r;
  head.prev = r;
}

// Marks a record as in use by one read for as long as it lives, so that
// the unload leaves it alone.
class ReaderHold {
 public:
  explicit ReaderHold(FrontServoRecord* r) : r_(r) {}
  ~ReaderHold() {
    if (r_ == nullptr) return;
    std::lock_guard<std::mutex> hold(List().lock);
    --r_->readers;
  }
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;

 private:
  FrontServoRecord* r_;
};

__attribute__((destructor)) void FreeServoComRecordsAtUnload() { FreeServoComRecords(); }

}  // namespace

servo::ServoComRecord* FindServoComRecord(std::int32_t port_number) {
  std::lock_guard<std::mutex> hold(List().lock);
  FrontServoRecord* r = FindLocked(port_number);
  return r != nullptr ? &r->com : nullptr;
}

void FreeServoComRecords() {
  ServoComList& list = List();
  std::lock_guard<std::mutex> hold(list.lock);
  for (ServoLink* l = list.sentinel.next; l != &list.sentinel;) {
    auto* r = static_cast<FrontServoRecord*>(l);
    l = l->next;
    if (r->readers != 0) continue;  // a read still runs on it (the process is ending)
    r->prev->next = r->next;
    r->next->prev = r->prev;
    delete r;
  }
}

}  // namespace mvx::front

MVX_BEGIN_C

MvxErrorCode Mvx_ServoSetCom(int32_t port_number, uint32_t baud_rate, uint32_t timeout_ms) {
  using namespace mvx::front;
  try {
    std::lock_guard<std::mutex> hold(List().lock);
    FrontServoRecord* r = FindLocked(port_number);
    if (r == nullptr) {
      r = new (std::nothrow) FrontServoRecord();
      if (r == nullptr) return MVX_ERR_OUT_OF_MEMORY;
      AppendLocked(r);
    }
    r->com.settings = mvx::servo::MakeServoComSettings(port_number, baud_rate, timeout_ms);
    return MVX_SUCCESS;
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MvxErrorCode Mvx_ServoGetAbsPosition(int32_t port_number, uint32_t servo_type, uint32_t station, uint32_t resolution,
                                     uint32_t gear_factor, int32_t direction, double* out) {
  using namespace mvx::front;
  try {
    FrontServoRecord* r = nullptr;
    mvx::servo::ServoComSettings settings;
    {
      std::lock_guard<std::mutex> hold(List().lock);
      r = FindLocked(port_number);
      if (r != nullptr) {
        ++r->readers;
        settings = r->com.settings;
      }
    }
    ReaderHold in_use(r);
    return mvx::servo::ServoGetAbsPosition(kFrontServoVariant, r != nullptr ? &r->com : nullptr, settings,
                                           {servo_type, station, resolution, gear_factor, direction}, out);
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MVX_END_C
