#pragma once
// One G-code interpreter bound to one motion device: its axis and robot
// handles, the loaded job, macros, points and tables, the modal state, two
// parsed blocks, the one-slot command mailbox and its own job thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_motion_api.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "mvx/types.h"

namespace mvx::gcode {

inline constexpr std::uint32_t GM_HANDLE_TAG = 0x5555;
inline constexpr std::uint32_t kGMPointCount = 10000;
// A wait that is not met yet.
inline constexpr MvxErrorCode GM_PENDING = 0x10000000u;
// The longest a step waits within one loop turn: the run status and the
// mailbox are looked at again at least this often (milliseconds).
inline constexpr std::uint32_t kGMWaitSliceMs = 10;
// The blended feed: the most blocks one turn feeds, and how long the
// thread waits for room in a full buffer within one turn (milliseconds).
inline constexpr std::uint32_t kGMFeedBlocksPerTurn = 200;
inline constexpr std::uint32_t kGMFeedWaitMs = 20;
// A section's buffer starts once its first entry has waited this long
// (milliseconds), or once 200 entries wait, whichever comes first: the
// motion starts soon after "XQ" while the feed keeps ahead of it.
inline constexpr std::uint32_t kGMFirstStartMs = 5;
// The most path rows one call takes: the card's batch of segments.
inline constexpr std::uint32_t kGMHeldRowsMax = 600;

// GMCommandId
enum : std::int32_t {
  GMCMD_MDI = 1,
  GMCMD_RUN = 2,
  GMCMD_STOP = 3,
  GMCMD_STEP = 4,
  GMCMD_PAUSE = 5,
  GMCMD_RESUME = 6,
  GMCMD_RESET = 7,
  GMCMD_CHANGE_VEL = 8,
  GMCMD_QUIT = 255,
};

// GMRunMode
enum : std::int32_t { GMRUN_CONTINUOUS = 0, GMRUN_SINGLE_STEP = 1, GMRUN_MDI = 2 };

// GMRunStep
enum : std::int32_t {
  GMSTEP_INIT = 0,
  GMSTEP_FETCH = 1,
  GMSTEP_MODAL = 2,
  GMSTEP_WAIT_PREVIOUS = 3,
  GMSTEP_EXECUTE = 4,
  GMSTEP_WAIT = 5,
  GMSTEP_FINISH = 6,
  GMSTEP_NEXT = 7,
  GMSTEP_WAIT_STOP = 8,
};

// GMMotionKind: what the current block set moving.
enum : std::int32_t {
  GMKIND_AXES = 0,
  GMKIND_SIM_ARMED = 1,
  GMKIND_SINGLE_AXIS = 3,
  GMKIND_GROUP_DIRECT = 4,
  GMKIND_GROUP_PATH = 5,
  GMKIND_DRAINED = 6,
  GMKIND_ROBOT_DIRECT = 8,
  GMKIND_ROBOT_PATH = 9,
  GMKIND_IDLE = 10,
};

// GMPendingRequest
enum : std::int32_t { GM_REQ_NONE = 0, GM_REQ_END = 2, GM_REQ_PAUSE = 4 };

// GMWaitFlags
enum : std::uint32_t { GMWAIT_MOTION = 2, GMWAIT_DWELL = 4, GMWAIT_DI = 8 };

// The lists of m_compWork, in order.
enum : std::uint32_t {
  GMW_PREV_START = 0,
  GMW_PREV_TARGET = 1,
  GMW_PREV_START_DIR = 2,
  GMW_PREV_END_DIR = 3,
  GMW_BLOCK_START = 4,
  GMW_BLOCK_TARGET = 5,
  GMW_START_DIR = 6,
  GMW_END_DIR = 7,
  GMW_NEXT_TARGET = 8,
  GMW_NEXT_START_DIR = 9,
};

// Source rows of the path entries added since the buffer's last reset, by
// entry number (1-based): a ring of the buffer's capacity, so the newest
// `capacity` entries keep their rows however many a section adds.
class GMPathRowMap {
 public:
  void Reset(std::uint32_t capacity) {
    m_rows.assign(capacity ? capacity : kDefaultSize, 0);
    m_count = 0;
  }
  void Add(std::int32_t row) {
    if (m_rows.empty()) Reset(0);
    m_rows[m_count % m_rows.size()] = row;
    ++m_count;
  }
  bool Empty() const { return m_count == 0; }
  std::uint64_t Count() const { return m_count; }
  // The row of entry n, false when the ring does not hold it (any more).
  bool RowOf(std::uint64_t n, std::int32_t* row) const {
    if (n == 0 || n > m_count || m_count - n >= m_rows.size()) return false;
    *row = m_rows[(n - 1) % m_rows.size()];
    return true;
  }

 private:
  // While the capacity is unknown (a device without path status).
  static constexpr std::uint32_t kDefaultSize = 4096;
  std::vector<std::int32_t> m_rows;
  std::uint64_t m_count = 0;
};

// One command of the mailbox. The MDI text travels with its command, so a
// later command cannot change the text of one still in the slot.
struct GMCommand {
  std::int32_t id = 0;
  std::int32_t argument = 0;
  bool hasValue = false;
  double value = 0.0;  // the change-velocity value, per minute
  std::string text;    // the MDI text
};

// The single slot: full while bit 0 of posted differs from bit 0 of taken.
// The poster writes the command, then flips posted (release); the taker
// reads it after seeing the flip (acquire), then flips taken (release).
struct GMCommandMailbox {
  std::atomic<std::uint32_t> posted{0};
  std::atomic<std::uint32_t> taken{0};
  GMCommand slot;
};

struct GMJob {
  std::uint32_t characterCount = 0;
  std::uint32_t lineCount = 0;
  std::vector<std::string> lines;
  GMLineLabelMap labels;
};

// The profile properties (F, LF, AC, DC, jerk) last written to a group.
struct GMProfileCache {
  bool valid = false;
  double values[5] = {};
  bool written[5] = {};
};

// What the blended feed knows of the path buffer: read once in a turn, then
// counted on from the entries the feed itself added. The card only frees
// entries in between, so the count errs on the safe side (less room, more
// waiting) until the next read.
struct GMFeedView {
  bool known = false;
  MvxErrorCode stateRc = MVX_SUCCESS;
  std::uint16_t state = 0;
  std::uint32_t waiting = 0, free = 0;  // as read
  std::uint64_t addedAtRead = 0;        // the row map's count at the read
};

class CGMSystem : public GMPointSource {
 public:
  explicit CGMSystem(MvxHandle device, const GMMotionApi& api = GMCurrentMotionApi());
  virtual ~CGMSystem();
  CGMSystem(const CGMSystem&) = delete;
  CGMSystem& operator=(const CGMSystem&) = delete;

  MvxErrorCode Open();
  MvxErrorCode Close();
  MvxErrorCode ResetModalState();

  // 0 when the slot took the command, -1 when it was full.
  int PostCommand(const GMCommand& c);
  // "ST": posted as any command, or, when the slot is full, kept as a
  // pending stop that the job thread carries out right after the command in
  // the slot. A stop is never dropped.
  void PostStop(const GMCommand& stop);
  int TakeCommand(GMCommand* c);
  static std::string NormalizeCommandText(const char* text);

  // The point table, as the block parser fetches from it.
  MvxErrorCode GetPoint(std::uint32_t index, double* values, std::uint32_t count) override;

  const GMMotionApi& Api() const { return m_api; }

  // ---- the run (job thread only) ----
  MvxErrorCode RaiseError(MvxErrorCode code);
  // An error of the block being run, found in its text, its words or its
  // own calls: the error row is `row` (the block's row by default), also
  // while a blended path still runs the entries of the rows before it.
  MvxErrorCode RaiseBlockError(MvxErrorCode code);
  MvxErrorCode RaiseBlockError(MvxErrorCode code, std::int32_t row);
  MvxErrorCode UpdateRunStatus();
  // The command positions of the axes of `axes` (every axis by default)
  // into m_machinePos; then, with a group, its path status.
  MvxErrorCode ReadPositions(std::uint32_t axes = 0xFFFFFFFFu);
  // The axes whose program positions a direct block takes back from the
  // machine positions after its wait.
  std::uint32_t AxesTakenBack() const;
  MvxErrorCode ReadMotionStates();
  MvxErrorCode WaitDone(std::uint32_t flags, std::uint32_t axisMask, std::uint32_t tick);
  MvxErrorCode WaitMotion(std::uint32_t axisMask);
  // True when WaitMotion(axisMask) would find nothing to wait for.
  bool NothingToWaitFor(std::uint32_t axisMask) const;
  // Waits for what the last WaitDone found unmet, at most until the tick
  // `sliceEnd`: true when it is worth looking again at once (the card
  // reported motion, an input poll or the dwell's end is due), false when a
  // command came or the time is up.
  bool AwaitPending(std::uint32_t sliceEnd);
  // Waits up to `ms` for a motion event of the device (or, where it has
  // none, for the time to pass): true when the card reported one.
  bool AwaitMotionEvent(std::uint32_t ms);
  // The card's motion-done and error-stop events of the system's axes and
  // every group, armed for this process's connection; false where the
  // device has no events.
  bool ArmMotionEvents();
  // Whether the blended feed takes the next block in this turn.
  bool FeedGoesOn() const;
  bool CommandWaiting() const;
  MvxErrorCode PauseGroup();
  MvxErrorCode PauseRobot();
  MvxErrorCode StopMovingAxes();
  MvxErrorCode ResumeGroup();
  bool ResumePaused();
  MvxErrorCode ResumeRobot();
  MvxErrorCode ChangeAxesVelocity(double velocity);

  // Motion issue.
  void ComputeTargets(const CGMCodeBlock& b, std::vector<double>* targets) const;
  void StoreLastTarget(const std::vector<double>& targets) {
    m_lastTarget = targets;
    m_hasLastTarget = true;
  }
  MvxErrorCode ApplyAxisMotionParams(std::uint32_t axis, double high);
  MvxErrorCode ApplyGroupMotionParams();
  // As ApplyGroupMotionParams, writing only the values the group does not
  // hold yet (the path entries of a section).
  MvxErrorCode ApplyGroupPathParams();
  MvxErrorCode ApplyRobotMotionParams();
  MvxErrorCode MoveAxesAbs(const CGMCodeBlock& b, const std::vector<double>& targets);
  MvxErrorCode MoveGroupLine(std::uint32_t mask, const std::vector<double>& targets);
  MvxErrorCode MoveGroupArc(std::uint32_t mask, const std::vector<double>& centres, const std::vector<double>& ends,
                            std::uint16_t direction);
  MvxErrorCode MoveRobotDirect(const std::vector<double>& targets);
  MvxErrorCode MoveRobotLinear(const std::vector<double>& targets);
  MvxErrorCode MoveRobotArc(const std::vector<double>& centres, const std::vector<double>& ends,
                            std::uint16_t direction);
  MvxErrorCode HomeAxes(const CGMCodeBlock& b);
  MvxErrorCode SimStartSuspend(const CGMCodeBlock& b, const std::vector<double>& targets);
  MvxErrorCode SimStart(const CGMCodeBlock& b);
  MvxErrorCode SimStop(const CGMCodeBlock& b);
  MvxErrorCode SetTangentVector(const CGMCodeBlock& b);
  MvxErrorCode ResetRun();
  MvxErrorCode ReadRunStartPositions();
  MvxErrorCode StopAllMotion();

  // Blended path sections.
  MvxErrorCode BeginGroupPath();
  // A path of the block's own axes (G28, G29), not of a scanned section.
  MvxErrorCode BeginBlockGroupPath(std::uint32_t axes);
  MvxErrorCode BeginRobotPath();
  MvxErrorCode BeginBlockRobotPath();
  MvxErrorCode AddGroupLinePath(const std::vector<double>& targets);
  MvxErrorCode AddRobotLinePath(const std::vector<double>& targets);
  // `as` is the arc code the entry is made for; none: the block's code.
  MvxErrorCode AddGroupArcPath(const std::vector<double>& centres, const std::vector<double>& ends, int side,
                               GMCode as = kGMNoCode);
  MvxErrorCode AddRobotArcPath(const std::vector<double>& centres, const std::vector<double>& ends, int side,
                               GMCode as = kGMNoCode);
  MvxErrorCode StartGroupPath();
  MvxErrorCode StartRobotPath();
  // Sends the held rows; the held failure's code (also one kept from
  // before), or MVX_SUCCESS.
  MvxErrorCode FlushHeldRows();

  // Block execution.
  GMCheckView CheckView() const;
  MvxErrorCode CheckRunBlock(CGMCodeBlock& b);
  MvxErrorCode ApplyModal(const CGMCodeBlock& b);
  void ApplyUnits(CGMCodeBlock& b);
  // Under G20 the block's lengths and feeds in device units.
  void ScaleLengthWords(CGMCodeBlock& b) const;
  MvxErrorCode ApplyToolLengthMode(const CGMCodeBlock& b);
  double ToolLengthOn(std::uint32_t axis) const;
  void ApplyToolLength(std::vector<double>* targets) const;
  MvxErrorCode ApplyWorkOffsetWords(const CGMCodeBlock& b);
  // Makes `system` (1 to 6) the active work system, or takes over its
  // changed entry: the machine position stays, its reading changes.
  void TakeWorkSystem(std::uint32_t system);
  GMCode SelectExecCode(const CGMCodeBlock& b) const;
  std::uint32_t BlockAxisMask(const CGMCodeBlock& b, GMCode c) const;
  double BlockPathLength(const CGMCodeBlock& b) const;
  MvxErrorCode ExecuteDirect();
  MvxErrorCode ExecuteReferenceReturn(bool g28);
  // G28 or G29 of one axis (not in robot mode): axis moves through the
  // block's points, the first now and the next when it has ended.
  MvxErrorCode ReferenceReturnOneAxis(bool g28, std::uint32_t axis);
  MvxErrorCode CallMacro(const CGMCodeBlock& b);
  MvxErrorCode TangentFollow(const CGMCodeBlock& b);
  MvxErrorCode GearFollow(const CGMCodeBlock& b);
  MvxErrorCode AddBlendedEntry();
  // Cutter radius compensation.
  MvxErrorCode ApplyCutterComp(const CGMCodeBlock& b);
  MvxErrorCode LookAheadGeometry();
  MvxErrorCode CompStartTarget(std::vector<double>* targets);
  MvxErrorCode CompCornerTarget(std::vector<double>* targets);
  MvxErrorCode CompG421Target(std::vector<double>* targets);
  MvxErrorCode CheckArcOvercut(const CGMCodeBlock& b);
  void TakeProgramPositionsFromMachine();
  void TakeProgramPositionsFromPlan();

  // Program flow, waits, outputs and callbacks.
  std::int32_t FindLabel(std::int32_t label) const;
  MvxErrorCode JumpOrCall(const CGMCodeBlock& b);
  void StartDwell(const CGMCodeBlock& b);
  void StartWaitInputs();
  MvxErrorCode PollInputs(std::uint32_t tick);
  MvxErrorCode RunDoList(const CGMCodeBlock& b);
  MvxErrorCode SetDoWord(std::uint32_t item);
  MvxErrorCode RunPreCustomM(CGMCodeBlock& b);
  MvxErrorCode RunFinalCustomM(CGMCodeBlock& b);
  // The job error text, written by the job thread and read by the exports.
  void SetErrorText(const char* text);
  std::string ErrorText();

  // How long Close waits for the job thread to take QUIT and end, and how
  // long Open waits for its first loop turn (tests shorten them).
  std::uint32_t m_closeTimeoutMs = 60000;
  std::uint32_t m_startTimeoutMs = 10000;

  // ---- fields ----
  std::uint8_t m_opened = 0;
  std::atomic<std::uint8_t> m_threadRunning{0};
  MvxHandle m_device;
  std::vector<MvxHandle> m_openedAxes;
  std::uint32_t m_axisIndexLimit = 0;
  std::vector<MvxHandle> m_axes;
  MvxHandle m_group = nullptr;
  std::int16_t m_groupState = 0;
  std::uint32_t m_axisCount = 0;
  MvxHandle m_robot = nullptr;
  std::int16_t m_robotState = 0;
  std::int32_t m_robotMode = 0;
  std::uint32_t m_groupAxisMask = 0;
  GMJob m_job;
  GMMacroStore m_macros;
  std::vector<std::string> m_macroLines;
  std::string m_errorText;
  std::mutex m_errorTextLock;
  CGMCodeBlock m_block;
  CGMCodeBlock m_nextBlock;
  bool m_nextBlockParsed = false;  // the look-ahead block belongs to this block
  std::atomic<std::int32_t> m_state{MVX_GMS_EXIT};
  std::int32_t m_runStep = 0;
  std::int32_t m_motionKind = 0;
  std::int32_t m_runMode = GMRUN_CONTINUOUS;
  GMCommandMailbox m_mailbox;
  // A stop posted while the slot was full (see PostStop).
  std::atomic<bool> m_stopPending{false};
  std::atomic<std::int32_t> m_currentRow{0};
  std::atomic<std::int32_t> m_errorRow{0};
  std::atomic<std::uint32_t> m_error{0};
  std::atomic<std::uint32_t> m_driverError{0};
  std::atomic<std::int32_t> m_reportedState{MVX_GMS_EXIT};
  // Wakes the job thread's timed waits when a command is posted.
  GMWake m_wake;
  // The device's motion events as this system uses them: not yet armed in
  // this run, armed (at the process-wide count of cancels the G-code
  // systems made), or not offered by the device.
  enum class GMEvents { kUnarmed, kArmed, kNone };
  GMEvents m_events = GMEvents::kUnarmed;
  std::uint32_t m_eventsCancelCount = 0;
  // Set while the job thread is in (or about to enter) a check of the
  // device's motion events, so that a poster releases it.
  std::atomic<bool> m_inEventCheck{false};
  // The part of the block's wait that WaitDone last found unmet.
  std::uint32_t m_pendingWait = 0;
  // Set at the block's fetch and modal steps: the block takes the direct
  // road (not an entry of a blended section), and it moves nothing.
  bool m_direct = false;
  bool m_movesNothing = false;
  // Set by a step whose next step follows at once, in the same loop turn: a
  // block on the direct road goes from step to step until it waits; one
  // whose wait ended in this turn goes on into the next block.
  bool m_goOn = false;
  bool m_mayGoIntoNextBlock = false;
  // The second point of a one-axis G28 or G29, moved to once the first is
  // reached.
  bool m_hasNextLeg = false;
  std::uint32_t m_nextLegAxes = 0;
  std::vector<double> m_nextLeg;
  // The group's profile as last written; forgotten when a section opens
  // its group, at a change of velocity and at a run's start.
  GMProfileCache m_groupProfile;
  // The blended feed: its view of the buffer, whether the section's buffer
  // was started (a drained buffer is then started again at once), and the
  // blocks fed in this turn and the tick the turn began.
  GMFeedView m_feedView;
  bool m_sectionStarted = false;
  // The early start of a section's buffer: whether the section queued an
  // entry, the tick of its first one, whether one surely moves, and the end
  // of the last group entry (for the next line's check).
  bool m_sectionFed = false;
  std::uint32_t m_sectionFirstFed = 0;
  bool m_sectionMoves = false;
  std::vector<double> m_lastEntryEnd;
  std::uint32_t m_turnBlocks = 0;
  bool m_feedTurn = false;  // this turn ran the blended feed
  // Group path rows queued by the blocks of this turn and not sent yet, and
  // the row of each one's block: they go to the card in one call before
  // anything else reaches it (a profile write, a start, a read, a command,
  // a wait, the turn's end). The first that failed is kept, with its
  // block's row, until it is raised; nothing after it is sent.
  std::vector<MvxPathRow> m_heldRows;
  std::vector<std::int32_t> m_heldRowOf;
  MvxErrorCode m_heldFailure = MVX_SUCCESS;
  std::int32_t m_heldFailRow = 0;
  std::uint32_t m_turnStart = 0;
  // Set by a stop or reset that ends the run: step 8 then starts nothing
  // the job had queued (it clears it instead).
  bool m_stopped = false;
  // A paused block of plain axes is issued again once its axes stand.
  bool m_resumeAtRest = false;
  // Loop turns the job thread has finished; a command taken in a turn has
  // been handled once the count moves on.
  std::atomic<std::uint32_t> m_turns{0};
  // Work offsets: system k (0 = the G10 P53 entry, 1 to 6 = G54 to G59) of
  // axis a at element 1 + 20k + a; sized by the axis count at open, so that
  // systems never overlap.
  std::vector<double> m_workOffsets;
  std::uint32_t m_workOffsetStride = 20;
  double& WorkOffset(std::uint32_t system, std::uint32_t axis) {
    return m_workOffsets[1 + m_workOffsetStride * system + axis];
  }
  std::map<std::int32_t, double> m_toolLengths;
  std::map<std::int32_t, double> m_radii;
  std::vector<std::int32_t> m_breakPoints;
  std::atomic<std::uint32_t> m_options{0};
  std::int32_t m_workSystem = 1;
  std::vector<std::vector<double>> m_compWork;  // ten per-axis lists
  std::vector<double> m_machinePos;
  std::vector<double> m_programPos;
  std::vector<double> m_offsetPos;
  std::vector<std::int16_t> m_axisStates;
  std::vector<std::int16_t> m_axisCoupling;
  std::vector<std::atomic<double>> m_fastFeedRatios;
  // Settings an export may write while the job thread runs: single words.
  std::atomic<double> m_feedRatio{1.0};
  double m_acc = -1, m_dec = -1, m_lowFeed = -1, m_jerk = 0;
  std::atomic<double> m_fastFeed{-1};
  std::uint8_t m_plane = 0, m_metric = 1, m_incremental = 0, m_blending = 0, m_compMode = 0, m_lengthMode = 0;
  std::vector<double> m_lastTarget;
  bool m_hasLastTarget = false;  // a G28 has stored its point
  std::int32_t m_tangentVector[3] = {0, 0, 0};
  std::atomic<double> m_feed{-1};
  std::atomic<double> m_compRadius{0};
  std::atomic<double> m_toolLength{0};
  std::int32_t m_pendingRequest = 0;
  std::int32_t m_row = 0, m_nextRow = 0, m_macroRow = 0, m_nextMacroRow = 0;
  GMPathRowMap m_pathRows;
  std::uint32_t m_pathCapacity = 0;
  std::int32_t m_sectionFirstRow = 0, m_sectionLastRow = 0;
  std::uint32_t m_sectionAxes = 0;
  GMCode m_modalMotion = code::G1;
  GMCode m_lastMotionWord = kGMNoCode;
  GMCode m_execCode = kGMNoCode;
  std::uint32_t m_simStartAxes = 0;
  std::int32_t m_simStartByVel = 0;
  std::uint32_t m_movedAxes = 0;
  std::uint32_t m_waitFlags = 0;
  std::map<std::int32_t, std::int32_t> m_repeatCounts;
  std::vector<std::int32_t> m_returnRows;
  std::int32_t m_macroMode = 0;
  std::int32_t m_cannedCycle = 0;
  std::uint32_t m_dwellEnd = 0;
  std::int32_t m_tangentActive = 0;
  std::int32_t m_tangentAxis = 0;
  std::atomic<std::uint32_t> m_moduleRange{3600};
  std::vector<std::vector<double>> m_points;  // kGMPointCount entries
  std::int32_t m_normalAxis = 2;
  GMCustomMFunction m_preCustomM = nullptr;
  GMCustomMFunction m_finalCustomM = nullptr;
  GMPreMotionFunction m_preMotion = nullptr;
  GMExtDoFunction m_extDo = nullptr;
  GMExtDiFunction m_extDi = nullptr;

  // Guards the radius table and the break points between exports and the
  // job thread.
  std::mutex m_tableLock;

  // Held across every ready-gated check and its change (the state check of
  // "XQ" and its post among them); the job thread holds it while it takes
  // and carries out a command, and takes it when it leaves the ready state.
  std::mutex m_readyLock;
  bool IsReady() const { return m_state.load() == MVX_GMS_READY; }
  // Set while the job thread holds m_readyLock to take and carry out a
  // command (job thread only).
  bool m_readyHeld = false;

  // Guards the point table between exports and the job thread's lookups.
  std::mutex m_pointLock;

  // Guards the group handle between the job thread, which creates and
  // closes the group, and the exports that read through it.
  std::mutex m_groupLock;

  // The job thread's per-axis scratch: the block's targets and arc centre.
  std::vector<double> m_targets;
  std::vector<double> m_centres;
  // The end of the robot path's newest entry (user units), to tell an entry
  // that the driver drops as of zero length.
  std::vector<double> m_robotPathEnd;

  // Set when the job thread did not end in time and was left running: the
  // object must then never be freed.
  bool m_threadAbandoned = false;

 private:
  void RunJob();
  // The run steps of one loop turn: one, or the steps that follow at once.
  void RunSteps();
  void RunStep();
  MvxErrorCode RaiseErrorAt(MvxErrorCode code, bool blockRow, std::int32_t row);
  // Takes the waiting command, if any, and carries it out, both under the
  // ready lock; true when it was QUIT.
  bool TakeAndHandleCommand();
  void HandleCommand(const GMCommand& c);
  // HandleCommand with the ready lock held (see TakeAndHandleCommand).
  void HandleHeld(const GMCommand& c);
  // Releases the job thread's waits after a post: its wake and its check of
  // the card's events.
  void WakeJobThread();
  // One function per command of HandleCommand, given the state it found.
  void MdiCommand(const GMCommand& c, std::int32_t state);
  void RunCommand(const GMCommand& c, std::int32_t state);
  void StopCommand(std::int32_t state);
  void StepCommand(std::int32_t state);
  void PauseCommand(std::int32_t state);
  void ResumeCommand(std::int32_t state);
  void ResetCommand(std::int32_t state);
  void ChangeVelCommand(const GMCommand& c, std::int32_t state);
  // A failed call of a command handler becomes the job's error.
  void NoteError(MvxErrorCode rc);
  void SetState(std::int32_t state);
  MvxErrorCode RunFeed(bool* repeat, bool* pathError);
  MvxErrorCode ReadFeedView();
  MvxErrorCode FeedView();
  MvxErrorCode BeginSection();
  MvxErrorCode StartSection();
  bool StartDue(std::uint32_t waiting) const;
  bool FeedingSection() const;
  void KeepRowsCurrent();
  void NoteStarted();
  void NoteEntryAdded(bool moves);
  bool LeavesLastEntry(const std::vector<double>& end);
  bool DrainTurn();
  void StepFetch();
  void StepModal();
  void StepWaitPrevious();
  void StepExecute();
  void StepWait();
  void StepNext();
  void StepWaitStop();
  MvxErrorCode CallPreMotion();
  MvxErrorCode RunCustomM(GMCustomMFunction f, CGMCodeBlock& b);
  void FillDriverError();
  MvxErrorCode ScanSection(std::uint32_t* axes);
  MvxErrorCode ReadPathStatus(std::uint32_t* current, std::uint32_t* waiting, std::uint32_t* free);
  MvxErrorCode ArcPathCommand(const std::vector<double>& centres, const std::vector<double>& ends, int side,
                              GMCode as, const std::uint16_t (&codes)[4], std::uint16_t* cmd);
  MvxErrorCode OpenGroupPath(std::uint32_t set);
  MvxErrorCode OpenRobotPath();
  // One group entry: held for the turn's call where the device takes rows,
  // else added at once. `centre` null for a line.
  MvxErrorCode AddGroupEntry(std::uint16_t cmd, double high, double low, const std::vector<double>& end,
                             const std::vector<double>* centre);
  void PathVelocities(double* high, double* low, bool arc) const;
  MvxErrorCode MoveRobot(const std::vector<double>& targets, bool linear);
  MvxErrorCode AddCompLine(const std::vector<double>& point);
  // The motion parameters of every axis the block names, then `issue` for
  // each of them in axis order; *moved gets the bit set of those issued.
  MvxErrorCode IssueWordedAxes(const CGMCodeBlock& b, const std::function<MvxErrorCode(std::uint32_t)>& issue,
                               std::uint32_t* moved);
  // Stops the named axes by their word (0 decelerating, 1 at once) and
  // ends their coupling; clears the block's named-axes marks.
  MvxErrorCode StopFollowers(const CGMCodeBlock& b, bool wait);
  void StepFetchMacro();
  bool InUse(std::uint32_t axis) const { return axis < m_axes.size() && m_axes[axis] != nullptr; }
  void StopThread();  // after a failed open, or at destruction
  bool WaitThreadEnd(std::uint32_t timeoutMs);
  void CloseOpenedHandles();

  const GMMotionApi& m_api;
  std::thread m_thread;
  std::mutex m_threadMutex;
  std::condition_variable m_threadCv;
  bool m_firstTurn = false;
  std::atomic<bool> m_threadEnded{false};
  std::mutex m_postLock;  // one poster at a time
};

// How many times the G-code systems of this process have released a check
// of motion events: each release also clears the connection's event masks,
// which every system then arms again.
std::uint32_t GMEventCancelCount();

// What a G-code system's handle points at: a small record that outlives
// its system. The front tells any handle's kind by its first byte, also
// after Mvx_GmClose, so a closed system's handle must stay readable;
// records are never freed or reused, so a stale handle never names a newer
// system either.
struct GMHandleRecord {
  std::uint32_t tag = GM_HANDLE_TAG;
  CGMSystem* system = nullptr;
};

// The handle check of every export: a live record with its tag.
bool GMHandleCheck(const void* handle);
// The handle of a new system, and the end of it (the system is not freed here).
MvxHandle GMRegisterSystem(CGMSystem* s);
void GMUnregisterSystem(MvxHandle gm);

}  // namespace mvx::gcode
