#pragma once
// The service's state of the one card it serves: the DeviceContext with its
// driver-side axis and group records and the shared card memory, and one
// ApContext per pipe connection with what that client opened and which
// events it asked for.
//
// Locks. list_lock guards the connection list, every connection's pending
// and enable words as the device event thread routes events, connection
// creation and release (with the commands UndoConnectionOpens sends) and
// the connection count. bookkeeping_lock guards the open counts and the
// group records, which connections of several clients change at once. The
// command locks and the system-mailbox lock are the mailbox's. Order where
// several are held: list_lock, bookkeeping_lock, records_lock, a mailbox
// lock.
//
// Status reads take no device-wide lock of their own: what they walk (a
// group's membership: member count, members, kind and free flag; an axis's
// cached parameters) is written under bookkeeping_lock and records_lock
// held exclusively, and read under either of them, records_lock shared
// (RecordsReadLock), so that the reads of several clients go side by side
// and never see a half-changed list. records_lock is held only while the
// fields change, never across a wait for the firmware.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "simcard/firmware/shared_block.h"
#include "simcard/firmware/firmware.h"
#include "simcard/service/mailbox.h"
#include "platform/ipc/event.h"
#include "platform/ipc/message_pipe.h"

namespace simcard::service {

inline constexpr unsigned kMaxAxes = 8;
inline constexpr unsigned kMaxGroups = 4;
inline constexpr unsigned kMaxGroupMembers = 8;
inline constexpr unsigned kEventWords = 12;  // 8 axis words, then 4 group words
inline constexpr unsigned kCylinderChannels = 32;

// The model type of a context whose device number is not a card's.
inline constexpr std::uint32_t kInvalidModelType = 0xFFFFFFFFu;

struct DeviceContext;

// A reader-writer lock whose writer goes before readers that come after it:
// the status reads of many clients, back to back, never keep a membership
// change waiting. Meets SharedMutex, for std::shared_lock and
// std::unique_lock.
class WriterFirstSharedMutex {
 public:
  WriterFirstSharedMutex();
  ~WriterFirstSharedMutex();
  WriterFirstSharedMutex(const WriterFirstSharedMutex&) = delete;
  WriterFirstSharedMutex& operator=(const WriterFirstSharedMutex&) = delete;
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t lock_;
};

// The axis parameters that the service caches, read from the firmware at
// the axis's first open and kept up to date by the property handlers.
struct AxisParamCache {
  std::int32_t pls_per_unit_denominator = 0;
  std::int32_t pls_per_unit = 0;
  std::int32_t max_vel = 0;
  std::int32_t max_acc = 0;
  std::int32_t max_dec = 0;
  std::int32_t max_jerk = 0;
  std::int32_t kill_dec = 0;
  std::int32_t vel_low = 0;
  std::int32_t vel_high = 0;
  std::int32_t acc = 0;
  std::int32_t dec = 0;
  std::int32_t jerk = 0;
  std::int32_t jerk_percent = 0;
  std::int32_t home_cross_distance = 0;
  std::int32_t home_vel_low = 0;
  std::int32_t home_vel_high = 0;
  std::int32_t home_acc = 0;
  std::int32_t home_dec = 0;
  std::int32_t home_jerk = 0;
  std::int32_t home_jerk_percent = 0;
  std::int32_t jog_vel_low = 0;
  std::int32_t jog_vel_high = 0;
  std::int32_t jog_acc = 0;
  std::int32_t jog_dec = 0;
  std::int32_t jog_jerk = 0;
  std::int32_t jog_jerk_percent = 0;
};

struct AxisContext {
  std::uint16_t index = 0;
  DeviceContext* device = nullptr;
  std::uint16_t open_count = 0;  // over all connections
  AxisCommandParams command;     // rewritten by each request that sends an axis command
  AxisParamCache params;
};

enum GroupKind : std::uint8_t {
  kGroupNone = 0,
  kGroupInterpolation = 1,
  kGroupRobot = 2,
};

struct GroupMember {
  std::uint32_t device_number = 0;  // of the client that added it
  std::uint16_t axis = 0;
  std::uint64_t client_axis_ref = 0;  // kept, never interpreted
};

struct GroupContext {
  std::uint8_t index = 0;
  std::uint8_t kind = kGroupNone;
  std::uint8_t free = 1;
  std::uint16_t member_count = 0;
  GroupMember members[kMaxGroupMembers];  // ascending axis order; [0] is the master
  std::uint16_t open_count = 0;           // over all connections
  GroupSpeedParams speed;
};

// One pipe connection. Words that the device event thread and the
// connection's handlers both touch are atomic.
struct ApContext {
  ApContext();
  ~ApContext();

  ApContext* next = nullptr;
  ApContext* prev = nullptr;
  std::unique_ptr<platform::Event> io_unit_event;
  std::atomic<std::uint32_t> motion_enable[kEventWords];
  std::atomic<std::uint32_t> motion_pending[kEventWords];
  std::unique_ptr<platform::Event> motion_event;
  std::atomic<std::uint32_t> ulDevOpenCnt{0};
  std::uint32_t open_counts[kEventWords] = {};  // per axis 0 to 7, then per group 0 to 3
  std::atomic<std::uint32_t> cyl_enable[kCylinderChannels];
  std::atomic<std::uint32_t> cyl_pending[kCylinderChannels];
  platform::PipeConnection* pipe = nullptr;
  std::thread::id thread_id;
  std::atomic<bool> running{false};
};

struct DeviceContext {
  DeviceContext();
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  std::atomic<std::uint32_t> connection_count{0};
  std::uint64_t reserved0 = 0;  // reported by the device-open reply
  std::unique_ptr<fw::SharedBlock> shared_block;
  std::unique_ptr<fw::Firmware> firmware;    // runs on shared_block
  std::unique_ptr<FirmwareMailbox> mailbox;  // staging copy, command and system-mailbox locks
  std::uint32_t model_type = 0;
  std::uint32_t axis_count = 0;
  std::uint32_t group_count = 0;
  std::uint32_t max_axes_per_group = 0;
  std::atomic<std::uint32_t> wake_count{0};
  std::uint32_t device_number = 0;
  std::uint64_t reserved1 = 0;  // reported by the device-open reply, as two halves
  std::uint32_t board_id = 0;
  AxisContext axes[kMaxAxes];
  GroupContext groups[kMaxGroups];
  ApContext* connections = nullptr;  // head, in creation order
  std::recursive_mutex list_lock;
  std::recursive_mutex bookkeeping_lock;
  WriterFirstSharedMutex records_lock;
  std::unique_ptr<platform::Event> device_event;  // DeviceEvent
  std::atomic<std::uint32_t> device_pending[kEventWords];
  std::atomic<bool> device_thread_running{false};
  std::atomic<bool> listener_running{false};
  std::atomic<std::uint32_t> active_connections{0};

  // The firmware's cycle counter as a liveness check last saw it, and when.
  struct CycleSighting {
    std::mutex lock;
    bool seen = false;
    std::uint32_t counter = 0;
    std::chrono::steady_clock::time_point at;
  } cycle_sighting;

  // Threads of the context, all joined before it is freed.
  std::thread event_thread;
  std::thread listener_thread;
  std::unique_ptr<platform::PipeListener> listener;
  std::mutex threads_lock;
  struct ConnectionThread {
    std::thread thread;
    platform::PipeConnection* pipe = nullptr;
    bool done = false;
  };
  std::vector<std::unique_ptr<ConnectionThread>> connection_threads;
};

// Held by a status read over the records it walks; held exclusively, beside
// bookkeeping_lock, while they change.
using RecordsReadLock = std::shared_lock<WriterFirstSharedMutex>;
using RecordsWriteLock = std::unique_lock<WriterFirstSharedMutex>;

// For the eleven model types: the zero-filled context and its shared card
// memory; nullptr for any other type or when memory runs out.
DeviceContext* CreateDeviceContext(std::uint32_t device_number);
// Model type, counts, number and board id; the axis and group records;
// the device event; the two named events of the card's connections, made
// (or found) and cleared. False for an invalid model type (which then reads
// kInvalidModelType), when the device event cannot be made, or when the
// named events cannot be (no room for them in the root's object table, a
// spoilt table): the reason then goes to standard error and errno.
bool InitDeviceContext(std::uint32_t device_number, DeviceContext* context);
// Frees the context and its memory. Call only after StopDeviceThreads.
void FreeDeviceContext(DeviceContext* context);

// Creates the card's pipe, then starts the device event thread and the pipe
// listener. False, with an error event, when the pipe cannot be created
// (then no thread runs) or a thread cannot be started.
bool StartDeviceThreads(DeviceContext* context);
// Stops accepting connections, ends the open ones (each connection undoes
// its opens as it ends), ends the device event thread, and waits for all of
// them: afterwards no thread of the context runs.
void StopDeviceThreads(DeviceContext* context);

// The record of a new connection, appended to the list. 0, or 0x80000004
// when the record or either named event cannot be had. Call under list_lock.
std::uint32_t CreateApContext(platform::PipeConnection* pipe, DeviceContext* context);
// Undoes the connection's opens, unlinks and frees the record. Call under
// list_lock.
void ReleaseApContext(ApContext* ap, DeviceContext* context);
// Gives back every axis and group the connection still holds open.
void UndoConnectionOpens(DeviceContext* context, ApContext* ap);
// The record of a pipe connection, or nullptr. Call under list_lock.
ApContext* FindApContext(DeviceContext* context, const platform::PipeConnection* pipe);

// The first group (in index order) holding the axis, with the member slot;
// false when none does. Call under bookkeeping_lock or a RecordsReadLock.
bool FindAxisInGroup(const DeviceContext* context, unsigned axis, unsigned* group, unsigned* slot);
// Only for the master-ring models: whether the group exists and holds the axis.
bool IsRingGroupMember(const DeviceContext* context, unsigned group, unsigned axis);
// Sends the group command `code` (with `axis` in the axis byte, for the
// codes that name one) through the group's master axis at the group's
// speed; the mailbox's answer, as `reply` asks it.
std::uint32_t SendGroupCode(DeviceContext* context, unsigned group, std::uint8_t code, std::uint8_t axis = 0,
                            CommandReply reply = CommandReply::kVerdict);

// Whether the firmware's cycle counter moves within `window_us`: at once
// when it differs from what an earlier check saw less than `window_us` ago
// (it has moved within the window then), otherwise spinning until it moves
// or the window has passed.
bool FirmwareCycleMoves(DeviceContext* context, std::uint32_t window_us);

// Notes the cycle counter as a check would have seen it now. Called by the
// firmware's timer before each cycle, so that a check finds a sighting less
// than one cycle old and the counter moved since, and waits for nothing.
void NoteCycleSighting(DeviceContext* context);

// Spins (never sleeps) until done() holds or at least `microseconds` have
// passed; whether done() held. done() is asked first and once more at the
// end of the time.
bool BusyWaitUntil(std::uint32_t microseconds, const std::function<bool()>& done);

// The named events of a card's connections.
std::string MotionEventName(std::uint32_t device_number);
std::string IoUnitEventName(std::uint32_t device_number);

}  // namespace simcard::service
