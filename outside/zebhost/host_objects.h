#pragma once
// The task host's machine-wide objects: the shared segment ZEB_GLOBAL_MEM
// and the task queue ZEB_GLOBAL_COMMAND_BASIC, made the way the runtime
// expects them (zebhost, and tests that play the host, make them here).
#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/managed_shared_memory.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace zebhost {

class HostObjects {
 public:
  // Removes what a host that is gone left behind, then creates both
  // objects. nullptr, with the reason, when a live host holds them or the
  // creation fails.
  static std::unique_ptr<HostObjects> Create(std::string* error);
  // Removes both objects.
  ~HostObjects();
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;

  // P: the segment manager's address, from which the runtime's offsets count.
  std::uint8_t* base() const { return base_; }
  boost::interprocess::message_queue& queue() { return *queue_; }

 private:
  HostObjects() = default;
  std::string segment_name_;
  std::string queue_name_;
  std::unique_ptr<boost::interprocess::managed_shared_memory> segment_;
  std::unique_ptr<boost::interprocess::message_queue> queue_;
  std::uint8_t* base_ = nullptr;
};

// The names of the two objects: as given on the machine's own platform
// root, tagged with the root under any other (see platform::MachineWideName).
std::string SegmentName();
std::string QueueName();

// Messages the queue holds before a sender waits.
inline constexpr std::size_t kQueueMessages = 64;

}  // namespace zebhost
