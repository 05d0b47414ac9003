/*
 * Opens, closes and resets one G-code interpreter, hands commands to its job thread and keeps the
 * register of live handles. Open reads the axis count and features, opens the handles, sizes the
 * per-axis lists and only then starts the thread. Close ends the thread before it closes the
 * handles that thread works with. In between, posters pass commands through a one-slot mailbox,
 * and each accepted post also wakes the thread. The handle register is separate from this and has
 * its own lock.
 */
#include "api/gcode/gm_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>

#include "api/gcode/gm_text.h"
#include "mvx/properties.h"

namespace mvx::gcode {

namespace {

// Guards both the set of live handles and the record deque.
std::mutex g_systemsLock;
std::set<const void*> g_systems;
// Every handle record made, kept for the life of the process (a deque
// keeps their addresses).
std::deque<GMHandleRecord> g_records;

constexpr std::uint32_t kRobotFeatureBits = 0x2000000u | 0x4000000u;

std::atomic<std::uint32_t> g_eventCancels{0};

}  // namespace

std::uint32_t GMEventCancelCount() { return g_eventCancels.load(); }

// The set is searched by address before the tag is read, so a null, foreign or unregistered
// pointer is turned down without being dereferenced.
bool GMHandleCheck(const void* handle) {
  if (!handle) return false;
  std::lock_guard<std::mutex> lock(g_systemsLock);
  if (g_systems.count(handle) == 0) return false;
  return static_cast<const GMHandleRecord*>(handle)->tag == GM_HANDLE_TAG;
}

MvxHandle GMRegisterSystem(CGMSystem* s) {
  std::lock_guard<std::mutex> lock(g_systemsLock);
  GMHandleRecord& record = g_records.emplace_back();
  record.system = s;
  g_systems.insert(&record);
  return &record;
}

// Only the set entry goes; the record stays in the deque, so its address cannot come back as the
// handle of a later system.
void GMUnregisterSystem(MvxHandle gm) {
  std::lock_guard<std::mutex> lock(g_systemsLock);
  g_systems.erase(gm);
}

CGMSystem::CGMSystem(MvxHandle device, const GMMotionApi& api) : m_device(device), m_api(api) {
  m_points.resize(kGMPointCount);
  m_workOffsets.assign(400, 0.0);
  m_block.Reset();
}

// Close can return early on a time-out or fail before its end, and destroying a joinable
// std::thread would terminate the process, so a thread still attached is joined or detached here.
CGMSystem::~CGMSystem() {
  if (m_opened) (void)Close();
  if (m_thread.joinable()) StopThread();
}

// Calling it on an open system changes nothing. m_opened is set only at the very end, so every
// failure after the first handle is opened has to release the handles itself.
MvxErrorCode CGMSystem::Open() {
  if (m_opened) return MVX_SUCCESS;
  std::uint32_t word = 0, len = 4;
  MvxErrorCode rc = m_api.GetProperty(m_device, MVX_PROP_DEV_AXIS_COUNT, &word, &len);
  if (rc != MVX_SUCCESS) return rc;
  const std::uint32_t perDevice = word & 0xFFFFu;
  std::uint32_t count = perDevice;
  std::uint32_t extra[16] = {};
  len = sizeof extra;
  if (m_api.GetProperty(m_device, MVX_PROP_DEV_PARAM_217, extra, &len) == MVX_SUCCESS) {
    // The list ends at its first zero, and each entry before it adds one more device's worth of
    // axes: with 8 axes per device and two entries, count becomes 8 + 8 + 8 = 24.
    for (std::uint32_t e : extra) {
      if (e == 0) break;
      count += perDevice;
    }
  }
  word = 0;
  len = 4;
  rc = m_api.GetProperty(m_device, MVX_PROP_DEV_MOTION_FEATURE_FLAGS, &word, &len);
  if (rc != MVX_SUCCESS) return rc;
  m_robotMode = (word & kRobotFeatureBits) ? 1 : 0;
  if (m_robotMode) {
    rc = m_api.RbOpen(m_device, &m_robot);
    if (rc != MVX_SUCCESS) {
      m_robot = nullptr;
      return rc;
    }
  }

  m_openedAxes.clear();
  m_axes.clear();
  // The robot may already be open at this point, so this exit also goes through the clean-up.
  if (count == 0) {
    CloseOpenedHandles();
    return MVX_ERR_GM_INVALID_AXIS_VALUE_2;
  }
  m_axisCount = m_axisIndexLimit = count;
  m_openedAxes.assign(count, nullptr);
  m_axes.assign(count, nullptr);
  m_axisStates.assign(count, 0);
  m_axisCoupling.assign(count, 0);
  m_compWork.assign(10, std::vector<double>(count, 0.0));
  m_machinePos.assign(count, 0.0);
  m_programPos.assign(count, 0.0);
  m_offsetPos.assign(count, 0.0);
  // Atomics cannot be copied, so assign() would not compile; a new vector is moved in and filled
  // by the loop.
  m_fastFeedRatios = std::vector<std::atomic<double>>(count);
  for (auto& r : m_fastFeedRatios) r = 1.0;
  m_lastTarget.assign(count, 0.0);
  // The stride grows with the axis count so that one system's axes never run into the next. With 8
  // axes it is 20 and the table has 1 + 7 * 20 = 141 elements; with 32 axes it is 33 and the table
  // has 232.
  m_workOffsetStride = std::max<std::uint32_t>(20, count + 1);
  m_workOffsets.assign(1 + 7 * static_cast<std::size_t>(m_workOffsetStride), 0.0);
  {
    std::lock_guard<std::mutex> lock(m_pointLock);
    for (auto& p : m_points) p.clear();
  }

  // The robot answers for its members (a SCARA arm has four), whatever the
  // device's axis count.
  constexpr std::uint32_t kRobotMembers = 4;
  std::vector<double> robotPos(std::max(count, kRobotMembers), 0.0);
  for (std::uint32_t i = 0; i < count; ++i) {
    rc = m_api.AxOpen(m_device, static_cast<std::uint16_t>(i), &m_openedAxes[i]);
    if (rc != MVX_SUCCESS) {
      m_openedAxes[i] = nullptr;
      CloseOpenedHandles();
      return rc;
    }
    m_axes[i] = m_openedAxes[i];
    double pos = 0.0;
    // In robot mode the position is read through the robot, once, at the first axis; at the later
    // axes rc still holds the success of AxOpen.
    if (!m_robotMode) {
      rc = m_api.AxGetCmdPosition(m_axes[i], &pos);
    } else if (i == 0) {
      rc = m_api.RbGetCmdPosition(m_robot, robotPos.data(), kRobotMembers);
    }
    std::uint16_t state = 0;
    if (rc == MVX_SUCCESS) rc = m_api.AxGetState(m_axes[i], &state);
    if (rc != MVX_SUCCESS) {
      CloseOpenedHandles();
      return rc;
    }
    m_axisStates[i] = static_cast<std::int16_t>(state);
  }

  m_moduleRange = 3600;
  m_block.SetAxisCount(count);
  m_nextBlock.SetAxisCount(count);
  // MDI lines read points and axes as job lines do.
  m_block.SetSystem(this);
  m_block.SetRobotMode(m_robotMode);
  m_nextBlock.SetSystem(this);
  m_nextBlock.SetRobotMode(m_robotMode);
  // A QUIT posted by an earlier close may still be in the slot; equal flags make it empty, so the
  // new thread does not end on an old command.
  m_mailbox.posted.store(0);
  m_mailbox.taken.store(0);
  m_stopPending.store(false);
  // Needs the per-axis lists at their final size, and runs before the thread exists because it
  // writes plain fields without a lock.
  ResetModalState();
  m_reportedState = MVX_GMS_EXIT;
  m_error = 0;
  m_currentRow = 0;

  // Both flags must be down before the thread starts, or the wait below could be met by the values
  // of an earlier run.
  m_firstTurn = false;
  m_threadEnded = false;
  try {
    m_thread = std::thread([this] { RunJob(); });
  } catch (...) {
    CloseOpenedHandles();
    return MVX_ERR_GM_INVALID_THREAD_HANDLE;
  }
  // Returns once the thread has made its first loop turn, so the first
  // state an application reads is the thread's own.
  bool started = false;
  {
    std::unique_lock<std::mutex> lock(m_threadMutex);
    // The predicate is also met by a thread that ended early, so m_firstTurn is tested once more,
    // still under the lock, to tell a real start from that.
    started = m_threadCv.wait_for(lock, std::chrono::milliseconds(m_startTimeoutMs),
                                  [this] { return m_firstTurn || m_threadEnded.load(); }) &&
              m_firstTurn;
  }
  if (!started) {
    StopThread();
    CloseOpenedHandles();
    return MVX_ERR_GM_INVALID_THREAD_HANDLE;
  }
  m_preCustomM = m_finalCustomM = nullptr;
  m_preMotion = nullptr;
  m_extDo = nullptr;
  m_extDi = nullptr;
  m_tangentActive = 0;
  m_tangentAxis = 0;
  m_opened = 1;
  return MVX_SUCCESS;
}

// Closes, in reverse order, what a failing open has opened.
void CGMSystem::CloseOpenedHandles() {
  // The index is tested before it is decremented, which lets an unsigned counter run down to 0 and
  // stop there.
  for (std::size_t i = m_openedAxes.size(); i-- > 0;) {
    if (m_openedAxes[i]) (void)m_api.AxClose(&m_openedAxes[i]);
    m_openedAxes[i] = nullptr;
  }
  // These are copies of the handles closed above, so they are only forgotten, not closed a second
  // time.
  std::fill(m_axes.begin(), m_axes.end(), nullptr);
  if (m_robot) (void)m_api.RbClose(&m_robot);
  m_robot = nullptr;
}

bool CGMSystem::WaitThreadEnd(std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_threadMutex);
  return m_threadCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_threadEnded.load(); });
}

// Posting is retried while the slot is full. Posting and waiting each get the full time-out, so
// with 60000 ms this can take about two minutes.
void CGMSystem::StopThread() {
  GMCommand quit;
  quit.id = GMCMD_QUIT;
  const auto start = std::chrono::steady_clock::now();
  const auto bound = std::chrono::milliseconds(m_closeTimeoutMs);
  while (PostCommand(quit) != 0 && std::chrono::steady_clock::now() - start < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WaitThreadEnd(m_closeTimeoutMs) && m_thread.joinable()) {
    m_thread.join();
  } else if (m_thread.joinable()) {
    // A thread that does not end in time is left to itself; the object it
    // uses is then never freed (see Mvx_GmOpen).
    m_thread.detach();
    m_threadAbandoned = true;
  }
}

// After a failure m_opened stays set and the call can be repeated: a joined thread and handles
// already set to null are skipped, so the next call carries on where this one stopped.
MvxErrorCode CGMSystem::Close() {
  if (!m_opened) return MVX_SUCCESS;
  if (m_thread.joinable()) {
    // Posting and waiting share one bound: a thread that never takes the
    // command, or never ends, gives the time-out instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_closeTimeoutMs);
    GMCommand quit;
    quit.id = GMCMD_QUIT;
    while (!m_threadEnded && PostCommand(quit) != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return MVX_ERR_GM_THREAD_TIME_OUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Time already used up gives a negative rest; without the clamp to 0 it would turn into a huge
    // unsigned wait.
    if (!WaitThreadEnd(static_cast<std::uint32_t>(std::max<std::int64_t>(0, left.count())))) {
      return MVX_ERR_GM_THREAD_TIME_OUT;
    }
    m_thread.join();
  }
  if (m_group) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    MvxErrorCode rc = m_api.GpClose(&m_group);
    if (rc != MVX_SUCCESS) return rc;
    m_group = nullptr;
    m_groupAxisMask = 0;
  } else if (m_robot) {
    MvxErrorCode rc = m_api.RbClose(&m_robot);
    if (rc != MVX_SUCCESS) return rc;
    m_robot = nullptr;
  }
  for (std::size_t i = 0; i < m_axes.size(); ++i) {
    if (!m_axes[i]) continue;
    MvxErrorCode rc = m_api.AxClose(&m_axes[i]);
    if (rc != MVX_SUCCESS) return rc;
    m_axes[i] = nullptr;
  }
  m_opened = 0;
  return MVX_SUCCESS;
}

// The machine does not move here, so the offset is folded into the program position instead of
// being dropped: program 10 with offset 5 becomes program 15, offset 0, machine 15.
MvxErrorCode CGMSystem::ResetModalState() {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    m_programPos[i] += m_offsetPos[i];
    m_offsetPos[i] = 0.0;
    m_machinePos[i] = m_programPos[i];
    for (auto& list : m_compWork) list[i] = 0.0;
  }
  m_pendingRequest = 0;
  m_pathCapacity = 0;
  m_feed = -1.0;
  m_fastFeed = -1.0;
  m_lowFeed = m_acc = m_dec = -1.0;
  m_jerk = 0.0;
  m_feedRatio = 1.0;
  m_plane = 0;
  m_normalAxis = 2;
  m_blending = 0;
  m_metric = 1;
  m_incremental = 0;
  m_compMode = 0;
  m_lengthMode = 0;
  m_compRadius = 0.0;
  m_toolLength = 0.0;
  m_modalMotion = m_execCode = code::G1;
  m_options.fetch_and(~3u);
  m_workSystem = 1;
  // Starts at 1: the entry of system 0 keeps its values through a reset.
  for (std::uint32_t k = 1; k <= 6; ++k) {
    for (std::uint32_t i = 0; i < m_axisCount; ++i) WorkOffset(k, i) = 0.0;
  }
  m_tangentActive = 0;
  m_tangentVector[0] = m_tangentVector[1] = m_tangentVector[2] = 0;
  m_cannedCycle = 0;
  m_hasLastTarget = false;
  m_waitFlags = 0;
  m_reportedState = MVX_GMS_EXIT;
  m_error = 0;
  m_currentRow = 0;
  m_groupState = 0;
  m_repeatCounts.clear();
  m_returnRows.clear();
  m_sectionFirstRow = m_sectionLastRow = 0;
  m_sectionAxes = 0;
  m_macroMode = 0;
  return MVX_SUCCESS;
}

// Each side flips only its own flag. From 0/0 (empty) a post gives 1/0 (full), the take gives 1/1
// (empty), and the next post gives 0/1. A full slot returns -1 at once, leaves the waiting command
// as it is and wakes nobody.
int CGMSystem::PostCommand(const GMCommand& c) {
  {
    std::lock_guard<std::mutex> lock(m_postLock);
    const std::uint32_t posted = m_mailbox.posted.load(std::memory_order_relaxed);
    if ((posted & 1u) != (m_mailbox.taken.load(std::memory_order_acquire) & 1u)) return -1;
    m_mailbox.slot = c;
    // Flipped after the slot is written, so the taker cannot see a half-written command; the
    // stronger order is what WakeJobThread relies on when it reads m_inEventCheck.
    m_mailbox.posted.store(posted ^ 1u, std::memory_order_seq_cst);
  }
  WakeJobThread();
  return 0;
}

void CGMSystem::PostStop(const GMCommand& stop) {
  if (PostCommand(stop) == 0) return;
  // A flag and not a queue: several stops posted while the slot is full become one.
  m_stopPending.store(true, std::memory_order_seq_cst);
  WakeJobThread();
}

void CGMSystem::WakeJobThread() {
  // The job thread takes the command at the end of its turn: a wait of
  // its turn ends at once. Either the thread sees the command before it
  // checks the card's events, or this sees it checking (both flags are
  // sequentially consistent) and releases the check.
  m_wake.Set();
  if (m_inEventCheck.load(std::memory_order_seq_cst) && m_api.CancelCheckEvent) {
    (void)m_api.CancelCheckEvent(m_device);
    g_eventCancels.fetch_add(1);
  }
}

// Meant for a single taker, the job thread, since no lock protects the flip of taken. Returns -1
// and leaves *c alone when the slot is empty.
int CGMSystem::TakeCommand(GMCommand* c) {
  const std::uint32_t taken = m_mailbox.taken.load(std::memory_order_relaxed);
  if ((m_mailbox.posted.load(std::memory_order_acquire) & 1u) == (taken & 1u)) return -1;
  *c = std::move(m_mailbox.slot);
  // Comes after the move, because from this flip on a poster may overwrite the slot.
  m_mailbox.taken.store(taken ^ 1u, std::memory_order_release);
  return 0;
}

std::string CGMSystem::NormalizeCommandText(const char* text) { return GMNormalizeCommandText(text); }

// The caller must ask for exactly the stored length: a point of 6 values asked for with count 4
// gives the length error. On any error values is left untouched.
MvxErrorCode CGMSystem::GetPoint(std::uint32_t index, double* values, std::uint32_t count) {
  if (index >= kGMPointCount) return MVX_ERR_GM_INVALID_P_POINT_ID;
  std::lock_guard<std::mutex> lock(m_pointLock);
  const std::vector<double>& p = m_points[index];
  if (p.empty()) return MVX_ERR_GM_P_POINT_NOT_SET;
  if (p.size() != count) return MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT;
  if (count) std::memcpy(values, p.data(), count * sizeof(double));
  return MVX_SUCCESS;
}

}  // namespace mvx::gcode
