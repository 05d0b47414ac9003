#include "outside/zebhost/host_objects.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/core/object_names.h"
#include "platform/ipc/shm_room.h"
#include "zeb/krvzebbasic.h"

namespace zebhost {

namespace bip = boost::interprocess;

namespace {

// Behind the runtime's layout (the bytes from P + ZEB_GLOBAL_MEM_MIN_SIZE
// on are the host's) the host marks which process made the objects.
struct HostMark {
  char magic[8];
  std::int32_t pid;
  char comm[20];
};
constexpr char kMagic[8] = {'Z', 'E', 'B', 'H', 'O', 'S', 'T', '1'};
constexpr std::size_t kMarkOffset = ZEB_GLOBAL_MEM_MIN_SIZE;
constexpr std::size_t kManagedSize = ZEB_GLOBAL_MEM_MIN_SIZE + 4096 + 4096;

// More than the task queue takes: each message with its header and index.
constexpr std::size_t kQueueRoom = kQueueMessages * (ZEB_GLOBAL_COMMAND_MSG_SIZE + 64) + 4096;

bool RoomFor(const std::string& what, std::size_t bytes, std::string* error) {
  const int err = platform::CheckSharedMemoryRoom(bytes);
  if (err == 0) return true;
  *error = "no room in shared memory (/dev/shm) for " + what + " (" + std::to_string(bytes) +
           " bytes): " + std::strerror(err);
  return false;
}

bool Reserved(const std::string& name, std::string* error) {
  const int err = platform::ReserveSharedMemoryBlocks(name);
  if (err == 0) return true;
  *error = "cannot reserve the blocks of " + name + " in shared memory (/dev/shm): " + std::strerror(err);
  return false;
}

std::string Comm(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::string SegmentName() { return platform::MachineWideName(ZEB_GLOBAL_MEM_NAME); }
std::string QueueName() { return platform::MachineWideName(ZEB_GLOBAL_COMMAND_NAME); }

namespace {

// The pid of the live host that made the current objects, or 0.
pid_t LiveHost() {
  try {
    bip::managed_shared_memory seg(bip::open_only, SegmentName().c_str());
    auto* p = reinterpret_cast<std::uint8_t*>(seg.get_segment_manager());
    auto* base = static_cast<std::uint8_t*>(seg.get_address());
    if (static_cast<std::size_t>(p - base) + kMarkOffset + sizeof(HostMark) > seg.get_size()) return 0;
    HostMark mark;
    std::memcpy(&mark, p + kMarkOffset, sizeof mark);
    if (std::memcmp(mark.magic, kMagic, sizeof kMagic) != 0 || mark.pid <= 0) return 0;
    mark.comm[sizeof mark.comm - 1] = '\0';
    if (mark.pid == ::getpid()) return 0;
    if (::kill(mark.pid, 0) != 0 && errno == ESRCH) return 0;
    return Comm(mark.pid) == mark.comm ? mark.pid : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::unique_ptr<HostObjects> HostObjects::Create(std::string* error) {
  if (pid_t other = LiveHost()) {
    *error = "a task host runs already (pid " + std::to_string(other) + ")";
    return nullptr;
  }
  std::unique_ptr<HostObjects> h(new HostObjects);
  h->segment_name_ = SegmentName();
  h->queue_name_ = QueueName();
  bip::shared_memory_object::remove(h->segment_name_.c_str());
  bip::message_queue::remove(h->queue_name_.c_str());
  // Both objects are sized without their blocks, and the pages the host
  // and the runtime touch get them only then: on a /dev/shm without the
  // room that touch would end the host with SIGBUS. The room is asked for
  // first and each object's blocks are reserved before anything uses it.
  if (!RoomFor("the shared segment " + h->segment_name_, kManagedSize, error)) return nullptr;
  try {
    h->segment_ = std::make_unique<bip::managed_shared_memory>(bip::create_only, h->segment_name_.c_str(), kManagedSize);
    if (!Reserved(h->segment_name_, error)) return nullptr;
    auto* base = static_cast<std::uint8_t*>(h->segment_->get_address());
    h->base_ = reinterpret_cast<std::uint8_t*>(h->segment_->get_segment_manager());
    const std::size_t room = h->segment_->get_size() - static_cast<std::size_t>(h->base_ - base);
    if (room < kMarkOffset + sizeof(HostMark)) {
      *error = "the shared memory holds fewer bytes than the runtime needs";
      return nullptr;
    }
    // From here on the runtime's records overwrite the end of the segment
    // manager: nothing may allocate, find or destroy a named object in it.
    std::memset(h->base_ + ZEB_GLOBAL_MEM_CARD_AREA, 0, room - ZEB_GLOBAL_MEM_CARD_AREA);
    HostMark mark{};
    std::memcpy(mark.magic, kMagic, sizeof kMagic);
    mark.pid = ::getpid();
    std::strncpy(mark.comm, Comm(::getpid()).c_str(), sizeof mark.comm - 1);
    std::memcpy(h->base_ + kMarkOffset, &mark, sizeof mark);
    if (!RoomFor("the task queue " + h->queue_name_, kQueueRoom, error)) return nullptr;
    h->queue_ = std::make_unique<bip::message_queue>(bip::create_only, h->queue_name_.c_str(), kQueueMessages,
                                                     ZEB_GLOBAL_COMMAND_MSG_SIZE);
    if (!Reserved(h->queue_name_, error)) return nullptr;
  } catch (const std::exception& e) {
    *error = std::string("cannot create the shared objects: ") + e.what();
    return nullptr;
  }
  return h;
}

HostObjects::~HostObjects() {
  queue_.reset();
  segment_.reset();
  bip::message_queue::remove(queue_name_.c_str());
  bip::shared_memory_object::remove(segment_name_.c_str());
}

}  // namespace zebhost
