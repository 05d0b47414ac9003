/*
 * Builds, runs and tears down the state of one card. CreateDeviceContext allocates it,
 * InitDeviceContext fills it and connects the firmware's event, StartDeviceThreads opens the pipe
 * and starts the event and listener threads, and StopDeviceThreads must end them before
 * FreeDeviceContext. In between, the event thread moves event bits from the shared block into the
 * pending words of each connection and wakes it. Connections form a linked list and count their
 * own opens, so that the axes and groups of a lost one can be closed.
 */
#include "simcard/service/device_context.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/types.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/model_profiles.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/service/event_report.h"
#include "simcard/service/pipe_server.h"
#include "simcard/service/service_names.h"

namespace simcard::service {

namespace {

// The seven motion event bits of an axis word, the three event bits of a
// group word.
constexpr std::uint32_t kAxisEventMask = 0x7F;
// Bits 0, 4 and 5.
constexpr std::uint32_t kGroupEventMask = 0x31;

// InitDeviceContext registers this with the firmware together with the context, which comes back
// here as the untyped pointer.
void SetDeviceEventThunk(void* context) {
  auto* ctx = static_cast<DeviceContext*>(context);
  if (ctx->device_event) ctx->device_event->Set();
}

// A group without members yields axis 0, so a command for it still has an axis to name.
unsigned MasterAxis(const GroupContext& g) { return g.member_count > 0 ? g.members[0].axis : 0; }

// Takes a closed axis out of the service's member tables, as the firmware
// does on its side.
void RemoveAxisFromGroups(DeviceContext* ctx, unsigned axis) {
  // Held over the whole shift, so that readers under the shared lock never meet a half-moved
  // table.
  RecordsWriteLock records(ctx->records_lock);
  for (unsigned g = 0; g < ctx->group_count; ++g) {
    GroupContext& group = ctx->groups[g];
    // A count larger than the table is taken as empty, which keeps the loops inside the array.
    unsigned n = group.member_count <= kMaxGroupMembers ? group.member_count : 0;
    for (unsigned i = 0; i < n; ++i) {
      if (group.members[i].axis != axis) continue;
      // Closes the gap and keeps the order: removing 5 from 3, 5, 7 leaves 3, 7, a cleared third
      // slot and a count of 2.
      for (unsigned j = i + 1; j < n; ++j) group.members[j - 1] = group.members[j];
      group.members[n - 1] = GroupMember{};
      group.member_count = static_cast<std::uint16_t>(n - 1);
      // The search stops at the first match, as n no longer fits the shortened table.
      break;
    }
  }
}

void DeviceEventThread(DeviceContext* ctx) {
  if (ctx == nullptr || !ctx->device_event) return;
  fw::SharedBlock& shared = *ctx->shared_block;
  while (ctx->device_thread_running) {
    ctx->device_event->Wait(platform::kWaitInfinite);
    // StopDeviceThreads clears the flag and then sets the event, so the flag is tested again after
    // the wait.
    if (!ctx->device_thread_running) break;
    // The cycle signals its events before it publishes its status: the
    // words are read once it has, so that a host woken by an event reads
    // the status of the cycle that raised it.
    if (ctx->firmware) ctx->firmware->AwaitCycleEnd();
    ++ctx->wake_count;
    // Slots 0 to 7 of the pending words belong to the axes, those from 8 on to the groups.
    for (unsigned g = 0; g < ctx->group_count; ++g) {
      ctx->device_pending[8 + g] = fw::TakeEventWord(shared.group_events[g]);
    }
    for (unsigned a = 0; a < ctx->axis_count; ++a) {
      ctx->device_pending[a] = fw::TakeEventWord(shared.axis_events[a]);
    }
    ctx->device_event->Reset();
    std::uint32_t local[kEventWords];
    // The bits are taken once into a local copy, so each connection is offered all of them
    // whatever the others have enabled.
    for (unsigned i = 0; i < kEventWords; ++i) local[i] = ctx->device_pending[i].exchange(0);

    std::lock_guard<std::recursive_mutex> lock(ctx->list_lock);
    for (ApContext* ap = ctx->connections; ap != nullptr; ap = ap->next) {
      for (unsigned a = 0; a < ctx->axis_count; ++a) {
        // Bits are added to what is already pending, so events the connection has not yet
        // collected survive further wakes.
        ap->motion_pending[a].fetch_or(local[a] & ap->motion_enable[a].load() & kAxisEventMask);
      }
      bool cylinder = false;
      for (unsigned a = 0; a < ctx->axis_count; ++a) {
        for (unsigned k = 0; k < 8; ++k) {
          unsigned c = 8 * a + k;
          if (c >= kCylinderChannels) break;
          // Each axis word carries eight cylinder channels: bits 16 to 23 become a channel's bit
          // 0, and bits 24 to 31 its bit 1. For axis 1 and k = 2 that is channel 10, read from
          // bits 18 and 26.
          std::uint32_t bits = (((local[a] >> (24 + k)) & 1u) << 1) | ((local[a] >> (16 + k)) & 1u);
          ap->cyl_pending[c].fetch_or(bits & ap->cyl_enable[c].load());
        }
      }
      for (unsigned g = 0; g < ctx->group_count; ++g) {
        ap->motion_pending[8 + g].fetch_or(local[8 + g] & ap->motion_enable[8 + g].load() & kGroupEventMask);
      }
      // Tests the accumulated words and not just this wake's bits, so a connection with
      // uncollected events is signalled again.
      std::uint32_t any = 0;
      for (unsigned i = 0; i < kEventWords; ++i) any |= ap->motion_pending[i].load() & 0xFFFFu;
      for (unsigned c = 0; c < kCylinderChannels; ++c) cylinder = cylinder || ap->cyl_pending[c].load() != 0;
      if (any != 0 && ap->motion_event) ap->motion_event->Set();
      if (cylinder && ap->io_unit_event) ap->io_unit_event->Set();
    }
  }
}

}  // namespace

// Sends a group command whose template holds just the code and the axis; the master axis and speed
// come from the service's group record. That record must therefore still be intact when this is
// called. The callers here take 0 as success.
std::uint32_t SendGroupCode(DeviceContext* ctx, unsigned g, std::uint8_t code, std::uint8_t axis,
                            CommandReply reply) {
  fw::GroupCommandRecord tmpl{};
  tmpl.code = code;
  tmpl.axis_index = axis;
  const GroupContext& group = ctx->groups[g];
  return ctx->mailbox->SendGroupCommand(&tmpl, g, MasterAxis(group), group.speed, reply);
}

WriterFirstSharedMutex::WriterFirstSharedMutex() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  // The default kind of lock lets a steady flow of readers hold off a writer. With this kind a
  // waiting writer goes first, so a thread must not take the shared lock again while holding it:
  // the second request could wait behind a writer that waits for the first.
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attr);
  pthread_rwlockattr_destroy(&attr);
}
WriterFirstSharedMutex::~WriterFirstSharedMutex() { pthread_rwlock_destroy(&lock_); }
void WriterFirstSharedMutex::lock() { pthread_rwlock_wrlock(&lock_); }
void WriterFirstSharedMutex::unlock() { pthread_rwlock_unlock(&lock_); }
void WriterFirstSharedMutex::lock_shared() { pthread_rwlock_rdlock(&lock_); }
void WriterFirstSharedMutex::unlock_shared() { pthread_rwlock_unlock(&lock_); }

ApContext::ApContext() {
  // A new connection has every event disabled, so nothing becomes pending for it until it enables
  // some.
  for (unsigned i = 0; i < kEventWords; ++i) {
    motion_enable[i] = 0;
    motion_pending[i] = 0;
  }
  for (unsigned c = 0; c < kCylinderChannels; ++c) {
    cyl_enable[c] = 0;
    cyl_pending[c] = 0;
  }
}

ApContext::~ApContext() = default;

DeviceContext::DeviceContext() {
  for (unsigned i = 0; i < kEventWords; ++i) device_pending[i] = 0;
}

DeviceContext::~DeviceContext() = default;

// The driver library opens the same events by the protocol's names.
std::string MotionEventName(std::uint32_t device_number) { return ::simcard::MotionEventName(device_number); }
std::string IoUnitEventName(std::uint32_t device_number) { return ::simcard::IoUnitEventName(device_number); }

// Returns a context the caller owns and gives back through FreeDeviceContext, or null when the
// model is unknown or an allocation throws. Until the release at the end, the unique pointer frees
// a half-built one.
DeviceContext* CreateDeviceContext(std::uint32_t device_number) {
  if (FindModel(ModelTypeOf(device_number)) == nullptr) return nullptr;
  try {
    auto ctx = std::make_unique<DeviceContext>();
    ctx->shared_block = std::make_unique<fw::SharedBlock>();
    // The firmware and the mailbox both work on this block by reference, so it is cleared before
    // either is made.
    std::memset(ctx->shared_block.get(), 0, sizeof(fw::SharedBlock));
    ctx->firmware = std::make_unique<fw::Firmware>(*ctx->shared_block, device_number);
    // The mailbox callback captures this plain pointer, so the firmware must exist for as long as
    // commands can be sent.
    fw::Firmware* firmware = ctx->firmware.get();
    ctx->mailbox = std::make_unique<FirmwareMailbox>(*ctx->shared_block,
                                                     [firmware] { firmware->ProcessSystemCommand(); });
    return ctx.release();
  } catch (...) {
    return nullptr;
  }
}

bool InitDeviceContext(std::uint32_t device_number, DeviceContext* ctx) {
  if (ctx == nullptr) return false;
  // Both the firmware's profile table and the service's model table must know the card.
  const fw::ModelProfile* profile = fw::FindModelProfile(fw::BoardTypeOf(device_number));
  if (profile == nullptr || FindModel(ModelTypeOf(device_number)) == nullptr) {
    ctx->model_type = kInvalidModelType;
    return false;
  }
  ctx->model_type = ModelTypeOf(device_number);
  // The profile's counts are capped to the fixed arrays, because later loops use them as bounds.
  ctx->axis_count = profile->axis_count <= kMaxAxes ? profile->axis_count : kMaxAxes;
  ctx->group_count = profile->group_count <= kMaxGroups ? profile->group_count : kMaxGroups;
  ctx->max_axes_per_group =
      profile->max_axes_per_group <= kMaxGroupMembers ? profile->max_axes_per_group : kMaxGroupMembers;
  ctx->device_number = device_number;
  // The board number sits just above the low 12 bits: 0xAA007000 gives 7.
  ctx->board_id = (device_number >> 12) & 0xFFu;
  for (unsigned a = 0; a < ctx->axis_count; ++a) {
    ctx->axes[a].index = static_cast<std::uint16_t>(a);
    ctx->axes[a].device = ctx;
  }
  for (unsigned g = 0; g < ctx->group_count; ++g) {
    ctx->groups[g].index = static_cast<std::uint8_t>(g);
    ctx->groups[g].free = 1;
  }
  ctx->device_event = platform::Event::CreateLocal(platform::EventReset::kManual, false);
  if (!ctx->device_event) return false;
  // Named events outlive a service run; a new run starts them clear. A
  // card whose connections cannot have their events could serve nobody:
  // it does not start, and says why.
  for (const std::string& name : {MotionEventName(device_number), IoUnitEventName(device_number)}) {
    platform::IpcError err;
    std::unique_ptr<platform::Event> e =
        platform::Event::CreateNamed(name, platform::EventReset::kManual, false, nullptr, &err);
    if (!e) {
      std::fprintf(stderr, "cannot make the connection event %s: %s\n", name.c_str(), err.message().c_str());
      std::fflush(stderr);
      // Set after the printing, which may itself change errno; EIO stands in when the error
      // carries no system code.
      errno = err.sys_errno != 0 ? err.sys_errno : EIO;
      return false;
    }
    e->Reset();
  }
  // Connected last, once the event that the callback signals exists.
  ctx->firmware->SetDeviceEvent(&SetDeviceEventThunk, ctx);
  return true;
}

// The threads must have been stopped before: destroying a std::thread that is still joinable
// terminates the process.
void FreeDeviceContext(DeviceContext* ctx) {
  if (ctx == nullptr) return;
  // Disconnected first, so the firmware no longer holds a pointer to a context that is about to
  // go.
  if (ctx->firmware) ctx->firmware->SetDeviceEvent(nullptr, nullptr);
  delete ctx;
}

bool StartDeviceThreads(DeviceContext* ctx) {
  if (ctx == nullptr || !ctx->device_event) return false;
  // The pipe listens before anything starts and before the service reports
  // running: a card that no client can reach refuses to start, with the
  // reason in its output and an error event.
  platform::IpcError pipe_error;
  if (!OpenPipeListener(ctx, &pipe_error)) {
    std::fprintf(stderr, "\nPipe Server: cannot create the pipe: %s\n", pipe_error.message().c_str());
    std::fflush(stderr);
    errno = pipe_error.sys_errno != 0 ? pipe_error.sys_errno : EINVAL;
    ReportServiceEvent(ServiceEventType::kError, "CreateNamedPipe");
    return false;
  }
  try {
    // Each flag is raised before its thread starts, because the event loop tests its flag on entry
    // and would end at once.
    ctx->device_thread_running = true;
    ctx->event_thread = std::thread(DeviceEventThread, ctx);
    ctx->listener_running = true;
    ctx->listener_thread = std::thread(PipeListenerThread, ctx);
  } catch (...) {
    // The pipe is open by now and the event thread may be running, so a caller that gets false
    // still has StopDeviceThreads to call.
    return false;
  }
  return true;
}

// Ends the threads in the order of their dependence: first the listener, so no connection is
// added, then the connections, and last the event thread that serves them. It can be called after
// a partial start, since each thread is joined only if joinable.
void StopDeviceThreads(DeviceContext* ctx) {
  if (ctx == nullptr) return;
  ctx->listener_running = false;
  {
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    if (ctx->listener) ctx->listener->Shutdown();
  }
  if (ctx->listener_thread.joinable()) ctx->listener_thread.join();
  // No new connection can come now; end the open ones.
  std::vector<std::unique_ptr<DeviceContext::ConnectionThread>> threads;
  {
    std::lock_guard<std::mutex> lock(ctx->threads_lock);
    for (auto& t : ctx->connection_threads) {
      if (!t->done && t->pipe != nullptr) t->pipe->Shutdown();
    }
    // The list is moved out so that the joins below run without threads_lock; a connection thread
    // that needs the lock on its way out would otherwise never finish.
    threads.swap(ctx->connection_threads);
  }
  for (auto& t : threads) {
    if (t->thread.joinable()) t->thread.join();
  }
  ctx->device_thread_running = false;
  // The event thread waits without a time limit, so clearing the flag alone would not end it.
  if (ctx->device_event) ctx->device_event->Set();
  if (ctx->event_thread.joinable()) ctx->event_thread.join();
}

// Appends a record for the pipe to the end of the connection list and returns 0, or the
// out-of-memory code if the record or one of its events cannot be made. It takes no lock itself,
// so keeping the event thread off the list meanwhile is up to the caller.
std::uint32_t CreateApContext(platform::PipeConnection* pipe, DeviceContext* ctx) {
  std::unique_ptr<ApContext> ap;
  try {
    ap = std::make_unique<ApContext>();
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
  ap->pipe = pipe;
  // The name depends on the device number alone, so the card's connections share one motion event;
  // the pending words tell them apart.
  ap->motion_event = platform::Event::CreateNamed(MotionEventName(ctx->device_number), platform::EventReset::kManual, false);
  if (!ap->motion_event) return MVX_ERR_OUT_OF_MEMORY;
  ap->io_unit_event = platform::Event::CreateNamed(IoUnitEventName(ctx->device_number), platform::EventReset::kManual, false);
  if (!ap->io_unit_event) return MVX_ERR_OUT_OF_MEMORY;
  ApContext* raw = ap.release();
  if (ctx->connections == nullptr) {
    ctx->connections = raw;
  } else {
    ApContext* tail = ctx->connections;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = raw;
    raw->prev = tail;
  }
  return 0;
}

ApContext* FindApContext(DeviceContext* ctx, const platform::PipeConnection* pipe) {
  for (ApContext* ap = ctx->connections; ap != nullptr; ap = ap->next) {
    if (ap->pipe == pipe) return ap;
  }
  return nullptr;
}

void ReleaseApContext(ApContext* ap, DeviceContext* ctx) {
  if (ap == nullptr) return;
  // Comes before the unlinking and the delete, because it reads the connection's open counts.
  UndoConnectionOpens(ctx, ap);
  if (ap->prev != nullptr) ap->prev->next = ap->next;
  else if (ctx->connections == ap) ctx->connections = ap->next;
  if (ap->next != nullptr) ap->next->prev = ap->prev;
  delete ap;
}

// Gives back each open the connection still holds, groups first and then axes, and closes what
// nobody else has open. The two locks are taken list first, then bookkeeping; code that needs both
// must keep that order to avoid a deadlock.
void UndoConnectionOpens(DeviceContext* ctx, ApContext* ap) {
  std::lock_guard<std::recursive_mutex> list(ctx->list_lock);
  std::lock_guard<std::recursive_mutex> book(ctx->bookkeeping_lock);
  for (unsigned g = 0; g < ctx->group_count; ++g) {
    std::uint32_t n = ap->open_counts[8 + g];
    if (n == 0) continue;
    GroupContext& group = ctx->groups[g];
    if (group.kind == kGroupRobot) {
      // Compared before the subtraction: with 3 opens of which 2 are this connection's, one
      // remains and the robot stays open.
      bool last = group.open_count == n;
      group.open_count = static_cast<std::uint16_t>(group.open_count >= n ? group.open_count - n : 0);
      // A gone connection's robot is closed whatever the card answers; only
      // a command it never took keeps the record.
      if (last && SendGroupCode(ctx, g, GPCMD_RB_CLOSE, 0, CommandReply::kAcknowledgement) == 0) {
        RecordsWriteLock records(ctx->records_lock);
        group.open_count = 0;
        group.member_count = 0;
        group.kind = kGroupNone;
        group.free = 1;
      }
    } else {
      // A group that other connections opened too stays theirs.
      group.open_count = static_cast<std::uint16_t>(group.open_count >= n ? group.open_count - n : 0);
      if (group.open_count > 0) {
        ap->open_counts[8 + g] = 0;
        continue;
      }
      unsigned members = group.member_count <= kMaxGroupMembers ? group.member_count : 0;
      for (unsigned i = 0; i < members; ++i) {
        // Sent while the record is still filled, since SendGroupCode takes the master axis and
        // speed from it.
        SendGroupCode(ctx, g, GPCMD_REMOVE_AXIS, static_cast<std::uint8_t>(group.members[i].axis),
                      CommandReply::kAcknowledgement);
      }
      RecordsWriteLock records(ctx->records_lock);
      // The reset also wipes the index, which is restored because other code finds the group's
      // slot by it.
      group = GroupContext{};
      group.index = static_cast<std::uint8_t>(g);
      group.free = 1;
    }
    // Cleared so that a second call finds nothing left to undo.
    ap->open_counts[8 + g] = 0;
  }
  for (unsigned a = 0; a < ctx->axis_count; ++a) {
    std::uint32_t n = ap->open_counts[a];
    if (n == 0) continue;
    AxisContext& axis = ctx->axes[a];
    bool last = axis.open_count == n;
    axis.open_count = static_cast<std::uint16_t>(axis.open_count >= n ? axis.open_count - n : 0);
    if (last) {
      // The member tables follow only when the close succeeded, so the service does not drop an
      // axis the firmware may still list.
      if (ctx->mailbox->SendAxisCommand(a, axis.command, fw::AXCMD_CLOSE, CommandReply::kAcknowledgement) == 0) {
        RemoveAxisFromGroups(ctx, a);
      }
      axis.open_count = 0;
    }
    ap->open_counts[a] = 0;
  }
}

// Finds the first group, by number, that holds the axis and reports its slot. Either output may be
// null, and both stay untouched when the result is false. Groups with a count of 0 or above the
// card's limit are skipped.
bool FindAxisInGroup(const DeviceContext* ctx, unsigned axis, unsigned* group, unsigned* slot) {
  for (unsigned g = 0; g < ctx->group_count; ++g) {
    const GroupContext& gc = ctx->groups[g];
    if (gc.member_count == 0 || gc.member_count > ctx->max_axes_per_group) continue;
    for (unsigned i = gc.member_count; i-- > 0;) {
      if (gc.members[i].axis == axis) {
        if (group != nullptr) *group = g;
        if (slot != nullptr) *slot = i;
        return true;
      }
    }
  }
  return false;
}

bool IsRingGroupMember(const DeviceContext* ctx, unsigned group, unsigned axis) {
  // On other models the answer is false whatever the member table says.
  if (ctx->model_type != BOARD_TYPE_B4 && ctx->model_type != BOARD_TYPE_B5) return false;
  if (group >= ctx->group_count) return false;
  const GroupContext& gc = ctx->groups[group];
  unsigned n = gc.member_count <= kMaxGroupMembers ? gc.member_count : 0;
  for (unsigned i = 0; i < n; ++i) {
    if (gc.members[i].axis == axis) return true;
  }
  return false;
}

// Tells whether the firmware's cycle counter is advancing, waiting up to the window if need be. A
// recent sighting can spare the wait: with a 10,000 microsecond window, a counter seen at 500 some
// 4,000 microseconds ago and now at 502 answers true at once. Comparing for a difference, not for
// greater, keeps the test right when the counter wraps.
bool FirmwareCycleMoves(DeviceContext* ctx, std::uint32_t window_us) {
  const std::uint32_t& counter = ctx->shared_block->cycle_counter;
  DeviceContext::CycleSighting& sighting = ctx->cycle_sighting;
  const std::uint32_t now = fw::AtomicLoad(counter);
  const auto at = std::chrono::steady_clock::now();
  bool moved = false;
  {
    std::lock_guard<std::mutex> hold(sighting.lock);
    moved = sighting.seen && sighting.counter != now && at - sighting.at <= std::chrono::microseconds(window_us);
  }
  // Runs without the sighting's lock, so a stalled firmware does not make other checks queue
  // behind this one.
  if (!moved) moved = BusyWaitUntil(window_us, [&] { return fw::AtomicLoad(counter) != now; });
  if (moved) {
    std::lock_guard<std::mutex> hold(sighting.lock);
    sighting.seen = true;
    sighting.counter = fw::AtomicLoad(counter);
    sighting.at = std::chrono::steady_clock::now();
  }
  return moved;
}

void NoteCycleSighting(DeviceContext* ctx) {
  if (ctx == nullptr || !ctx->shared_block) return;
  DeviceContext::CycleSighting& sighting = ctx->cycle_sighting;
  // The timer's thread never waits here for a check that holds the lock;
  // the next cycle notes it again.
  std::unique_lock<std::mutex> hold(sighting.lock, std::try_to_lock);
  if (!hold.owns_lock()) return;
  sighting.seen = true;
  sighting.counter = fw::AtomicLoad(ctx->shared_block->cycle_counter);
  sighting.at = std::chrono::steady_clock::now();
}

// Polls the condition until it holds or the time is up, on a clock that changes of the system time
// do not affect. The condition is tested at least once, even for 0 microseconds.
bool BusyWaitUntil(std::uint32_t microseconds, const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  const auto span = std::chrono::microseconds(microseconds);
  while (std::chrono::steady_clock::now() - start < span) {
    if (done()) return true;
    // Leaves the processor to the firmware's timer thread on a busy machine.
    std::this_thread::yield();
  }
  // One last test catches a change that came during the final yield.
  return done();
}

}  // namespace simcard::service
