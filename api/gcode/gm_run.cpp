// The job thread: its polling loop, the run steps of a job, an MDI line or a
// single step, the commands of the mailbox, the feeding and draining of the
// blended path buffer, the waits for motion and the error entry.
#include <exception>

#include "api/gcode/gm_system.h"
#include "mvx/states.h"

namespace mvx::gcode {

namespace {

bool IsBlendable(GMCode c) {
  switch (c) {
    case kGMNoCode: case code::G1: case code::G2: case code::G2_1: case code::G3: case code::G3_1: case code::G5:
      return true;
    default:
      return false;
  }
}

// Codes whose block starts no motion and waits for nothing.
bool MovesNothing(GMCode c) {
  return c == kGMNoCode || c == code::G80 || c == code::G74 || c == code::G76 || (c >= code::G81 && c <= code::G89) ||
         c == code::kMacroCall;
}

// The axis words of the device's motion events (the first eight axes),
// their motion-done and error-stop bits.
constexpr std::uint32_t kEventAxes = 8, kEventMotionDone = 0x01, kEventErrorStop = 0x08;

bool IsGroupKind(std::int32_t k) { return k == GMKIND_GROUP_DIRECT || k == GMKIND_GROUP_PATH; }
bool IsRobotKind(std::int32_t k) { return k == GMKIND_ROBOT_DIRECT || k == GMKIND_ROBOT_PATH; }
bool IsAxesKind(std::int32_t k) { return k == GMKIND_AXES || k == GMKIND_SINGLE_AXIS; }

// Resumes a group or robot that reads moving or paused. The card refuses
// the resume of one that is not paused; that refusal is harmless when,
// read after it, nothing is paused any more: the pause never took (it came
// while the motion braked onto its end) or the motion ended while paused
// at its end, and the run goes on as the motion does. One that still reads
// paused cannot go on: the refusal is the command's error.
MvxErrorCode ResumeHeld(MvxHandle h, MvxFn_GpGetState* getState, MvxFn_GpResumeMotion* resume) {
  std::uint16_t st = 0;
  MvxErrorCode rc = getState(h, &st);
  if (rc != MVX_SUCCESS) return rc;
  if (st != MVX_GP_STATE_MOTION && st != MVX_GP_STATE_PATH && st != MVX_GP_STATE_PAUSED) return MVX_SUCCESS;
  rc = resume(h);
  if (rc != MVX_ERR_GP_INVALID_STATE) return rc;
  return getState(h, &st) == MVX_SUCCESS && st != MVX_GP_STATE_PAUSED ? MVX_SUCCESS : rc;
}

}  // namespace

// Leaving the ready state happens under the ready lock, so that an export
// that checked "ready" finishes its change first.
void CGMSystem::SetState(std::int32_t state) {
  if (m_state.load() == MVX_GMS_READY && state != MVX_GMS_READY && !m_readyHeld) {
    std::lock_guard<std::mutex> lock(m_readyLock);
    m_state = state;
    return;
  }
  m_state = state;
}

void CGMSystem::RunJob() {
  m_targets.assign(m_axisCount, 0.0);
  m_centres.assign(m_axisCount, 0.0);
  ResetModalState();
  m_state = MVX_GMS_READY;
  m_reportedState = MVX_GMS_READY;
  m_error = 0;
  m_currentRow = 0;
  m_movedAxes = 0;
  m_threadRunning = 1;
  bool quit = false;
  while (!quit) {
    switch (m_state.load()) {
      case MVX_GMS_READY: m_reportedState = MVX_GMS_READY; break;
      case MVX_GMS_RUNNING:
        m_reportedState = MVX_GMS_RUNNING;
        RunSteps();
        break;
      case MVX_GMS_PAUSED: m_reportedState = MVX_GMS_PAUSED; break;
      case MVX_GMS_ERROR: m_reportedState = MVX_GMS_ERROR; break;
      default: break;
    }
    {
      std::lock_guard<std::mutex> lock(m_threadMutex);
      if (!m_firstTurn) {
        m_firstTurn = true;
        m_threadCv.notify_all();
      }
    }
    if (m_state == MVX_GMS_RUNNING) {
      (void)UpdateRunStatus();
      // While a section feeds, the path runs its entries: the axes read
      // synchronised whatever they do, and the group's state is read above.
      if (!FeedingSection()) (void)ReadMotionStates();
    } else if (m_state == MVX_GMS_PAUSED && m_reportedState == MVX_GMS_RUNNING && m_direct) {
      // A block of the direct road run whole in this turn paused after it
      // (single step, break point, M0): the rows report it.
      (void)UpdateRunStatus();
    } else {
      // Not running: a command is what changes anything, and it ends the wait.
      (void)m_api.WaitWake(m_wake, 1);
    }
    quit = TakeAndHandleCommand();
    m_turns.fetch_add(1);
  }
  m_threadRunning = 0;
  std::lock_guard<std::mutex> lock(m_threadMutex);
  m_threadEnded = true;
  m_threadCv.notify_all();
}

MvxErrorCode CGMSystem::RaiseError(MvxErrorCode code) { return RaiseErrorAt(code, false, 0); }

MvxErrorCode CGMSystem::RaiseBlockError(MvxErrorCode code) { return RaiseErrorAt(code, true, m_row); }

MvxErrorCode CGMSystem::RaiseBlockError(MvxErrorCode code, std::int32_t row) { return RaiseErrorAt(code, true, row); }

// The run status is refreshed first: while a blended path runs, the error
// row is the row of its newest entry. A block's own error names its row
// instead, set before the state so that whoever sees the error reads it.
// A held row that failed is an earlier block's error: it is the one raised.
MvxErrorCode CGMSystem::RaiseErrorAt(MvxErrorCode code, bool blockRow, std::int32_t row) {
  if (FlushHeldRows() != MVX_SUCCESS) {
    code = m_heldFailure;
    blockRow = true;
    row = m_heldFailRow;
    m_heldFailure = MVX_SUCCESS;
  }
  (void)UpdateRunStatus();
  if (blockRow) m_errorRow = row;
  m_error = code;
  FillDriverError();
  (void)StopAllMotion();
  SetState(MVX_GMS_ERROR);
  return code;
}

// The driver's own word for what went wrong: the device's last error, then
// each axis's, then the group's (or the robot's, when it stands in error).
void CGMSystem::FillDriverError() {
  std::uint32_t e = m_api.GetLastError(m_device);
  for (std::uint32_t i = 0; e == 0 && i < m_axisCount; ++i) {
    if (InUse(i)) e = m_api.GetLastError(m_axes[i]);
  }
  if (e == 0 && m_group) {
    e = m_api.GetLastError(m_group);
  } else if (e == 0 && m_robotMode && m_robot) {
    std::uint16_t st = 0;
    if (m_api.RbGetState(m_robot, &st) == MVX_SUCCESS && st == MVX_GP_STATE_ERROR_STOP) e = m_api.GetLastError(m_robot);
  }
  if (e != 0) m_driverError = e;
}

// A step whose next step follows at once (m_goOn) runs it in the same turn:
// a block of the direct road goes from step to step until it waits or
// ends. The status is refreshed and the mailbox looked at between turns,
// so at least once for every block.
void CGMSystem::RunSteps() {
  // Only a block that was already waiting when the turn began goes on into
  // the next one: a block run whole in one turn leaves the mailbox its look
  // before the next block starts.
  m_mayGoIntoNextBlock = m_runStep == GMSTEP_WAIT;
  m_turnBlocks = 0;
  m_feedTurn = false;
  m_turnStart = m_api.TickMs();
  m_feedView.known = false;
  do {
    m_goOn = false;
    RunStep();
    // A section that feeds on in this turn reports its row as a turn's
    // run status would, while no entry of the section runs yet.
    if (m_goOn && !m_direct) KeepRowsCurrent();
  } while (m_goOn && m_state.load() == MVX_GMS_RUNNING);
  m_goOn = false;
  // The turn's rows reach the card before its status is read and a command
  // is taken.
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) RaiseError(rc);
}

void CGMSystem::RunStep() {
  try {
    switch (m_runStep) {
      case GMSTEP_INIT: {
        m_heldRows.clear();
        m_heldRowOf.clear();
        m_heldFailure = MVX_SUCCESS;
        const MvxErrorCode rc = ResetRun();
        if (rc != MVX_SUCCESS) {
          RaiseError(rc);
          return;
        }
        // The connection's event masks may have been changed since the last
        // run: they are armed again at the first wait.
        m_events = GMEvents::kUnarmed;
        m_hasNextLeg = false;
        m_stopped = false;
        m_resumeAtRest = false;
        m_runStep = GMSTEP_FETCH;
        break;
      }
      case GMSTEP_FETCH: StepFetch(); break;
      case GMSTEP_MODAL: StepModal(); break;
      case GMSTEP_WAIT_PREVIOUS: StepWaitPrevious(); break;
      case GMSTEP_EXECUTE: StepExecute(); break;
      case GMSTEP_WAIT: StepWait(); break;
      case GMSTEP_FINISH: {
        // On the direct road the positions were read back at the end of the
        // block's wait (a block that moved nothing has none to read).
        // A blended block's entry is only queued: the positions of the path
        // running meanwhile are no block's, and nothing reads them.
        MvxErrorCode rc = RunFinalCustomM(m_block);
        if (rc != MVX_SUCCESS) {
          RaiseBlockError(rc);
          return;
        }
        m_runStep = GMSTEP_NEXT;
        m_goOn = m_direct || FeedGoesOn();
        break;
      }
      case GMSTEP_NEXT: StepNext(); break;
      case GMSTEP_WAIT_STOP: StepWaitStop(); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    RaiseError(MVX_ERR_OUT_OF_MEMORY);
  }
}

// Parses `line` into m_block and, for a block with a cutter-compensation
// word, `next` (the following line, if any) into the look-ahead block. A
// G41, G42 or G42.1 on a job's last line has nothing to start towards.
// *ahead tells whether a failure is the look-ahead line's.
static MvxErrorCode ParseWithLookAhead(CGMSystem& s, const std::string& line, const std::string* next,
                                       bool needNext, MvxErrorCode overloaded, bool* ahead) {
  MvxErrorCode rc;
  *ahead = false;
  s.m_nextBlockParsed = false;
  try {
    rc = s.m_block.Parse(line);
  } catch (...) {
    rc = overloaded;
  }
  if (rc != MVX_SUCCESS) return rc;
  const GMCode comp = s.m_block.m_slots[kSlotRadiusComp];
  if (comp == kGMNoCode) return MVX_SUCCESS;
  if (!next) return (needNext && comp != code::G40) ? MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND : MVX_SUCCESS;
  try {
    rc = s.m_nextBlock.Parse(*next);
  } catch (...) {
    rc = MVX_ERR_GM_CODE_OVERLOADED;
  }
  s.m_nextBlockParsed = rc == MVX_SUCCESS;
  *ahead = rc != MVX_SUCCESS;
  return rc;
}

// After a block has parsed and passed its checks: a block that will take
// the direct road (outside a blended section) goes on to its modal step at
// once, one skipped by option skip to the next step. A block that may
// blend takes the blended road a step a turn, as its feed always did.
static void AfterFetch(CGMSystem& s) {
  const bool skipped = s.m_block.m_blockSkip && (s.m_options.load() & 2u);
  s.m_direct = !(s.m_blending == 1 && s.m_runMode == GMRUN_CONTINUOUS);
  s.m_movesNothing = skipped || MovesNothing(s.SelectExecCode(s.m_block));
  s.m_runStep = skipped ? GMSTEP_NEXT : GMSTEP_MODAL;
  s.m_goOn = s.m_direct || skipped || s.FeedGoesOn();
}

// A running macro's next line; past its last, the macro ends.
void CGMSystem::StepFetchMacro() {
  m_macroRow = m_nextMacroRow;
  m_nextMacroRow += 1;
  m_execCode = kGMNoCode;
  const std::uint32_t count = static_cast<std::uint32_t>(m_macroLines.size());
  const std::uint32_t row = static_cast<std::uint32_t>(m_macroRow);
  if (row >= count) {
    m_macroLines.clear();
    m_macroMode = 0;
    m_runStep = GMSTEP_NEXT;
    return;
  }
  const std::string* next = row + 1 < count ? &m_macroLines[row + 1] : nullptr;
  bool ahead = false;
  MvxErrorCode rc =
      ParseWithLookAhead(*this, m_macroLines[row], next, false, MVX_ERR_GM_MACRO_OVERLOADED, &ahead);
  if (rc == MVX_SUCCESS) rc = CheckRunBlock(m_block);
  if (rc != MVX_SUCCESS) {
    // The macro's lines have no rows of the job: the call's row stands.
    RaiseBlockError(rc);
    return;
  }
  AfterFetch(*this);
}

void CGMSystem::StepFetch() {
  if (m_macroMode) {
    StepFetchMacro();
    return;
  }
  m_row = m_nextRow;
  m_nextRow += 1;
  m_execCode = kGMNoCode;
  const std::uint32_t count = m_job.lineCount;
  if (static_cast<std::uint32_t>(m_row) >= count) {
    m_runStep = GMSTEP_NEXT;
    return;
  }
  const std::uint32_t nextRow = static_cast<std::uint32_t>(m_nextRow);
  const std::string* next = nextRow < count ? &m_job.lines[nextRow] : nullptr;
  bool ahead = false;
  MvxErrorCode rc = ParseWithLookAhead(*this, m_job.lines[static_cast<std::uint32_t>(m_row)], next, true,
                                       MVX_ERR_GM_CODE_OVERLOADED, &ahead);
  if (rc == MVX_SUCCESS) rc = CheckRunBlock(m_block);
  if (rc != MVX_SUCCESS) {
    // A line that the look-ahead could not read is the row in error.
    RaiseBlockError(rc, ahead ? m_nextRow : m_row);
    return;
  }
  AfterFetch(*this);
}

void CGMSystem::StepModal() {
  ApplyUnits(m_block);
  MvxErrorCode rc = ApplyModal(m_block);
  if (rc == MVX_SUCCESS) rc = RunPreCustomM(m_block);
  if (rc == MVX_SUCCESS) rc = ApplyCutterComp(m_block);
  if (rc == MVX_SUCCESS) rc = ApplyToolLengthMode(m_block);
  if (rc == MVX_SUCCESS) rc = RunDoList(m_block);
  if (rc == MVX_SUCCESS) rc = ApplyWorkOffsetWords(m_block);
  if (rc != MVX_SUCCESS) {
    RaiseBlockError(rc);
    return;
  }
  m_execCode = SelectExecCode(m_block);
  // Only motion words stay modal: a later line with axis words and no code
  // repeats a G0, G1 or arc, never another code of its block.
  if (m_block.m_slots[kSlotMotion] != kGMNoCode) {
    m_modalMotion = m_execCode;
    m_lastMotionWord = m_execCode;
  }
  const bool blended = m_blending == 1 && IsBlendable(m_execCode) && m_runMode == GMRUN_CONTINUOUS;
  m_runStep = blended ? GMSTEP_EXECUTE : GMSTEP_WAIT_PREVIOUS;
  // The block's own modal words may just have opened or closed a section.
  m_direct = !blended || m_macroMode != 0;
  m_movesNothing = MovesNothing(m_execCode);
  m_goOn = m_direct || FeedGoesOn();
}

void CGMSystem::StepWaitPrevious() {
  // A block that runs directly inside a blended section (G28, G29) meets
  // the section's entries queued or running: the path runs to its end
  // first, as at a section's last block, and only then is the block's own
  // look made. Commands are taken between the turns of this wait.
  const bool ownPath =
      (m_group && m_motionKind == GMKIND_GROUP_PATH) || (m_robot && m_motionKind == GMKIND_ROBOT_PATH);
  if (ownPath) {
    const std::uint32_t sliceEnd = m_api.TickMs() + kGMWaitSliceMs;
    MvxErrorCode rc = WaitDone(GMWAIT_MOTION, 0, 0);
    while (rc == GM_PENDING) {
      if (!AwaitPending(sliceEnd)) return;  // the next turn looks again
      rc = WaitDone(GMWAIT_MOTION, 0, 0);
    }
    if (rc != MVX_SUCCESS) {
      RaiseError(rc);
      return;
    }
  }
  const std::uint32_t mask = BlockAxisMask(m_block, m_execCode);
  // A look, not a wait: what the block needs must be idle now.
  MvxErrorCode rc = WaitDone(GMWAIT_MOTION, mask, 0);
  if (rc == GM_PENDING) {
    if (m_group && IsGroupKind(m_motionKind)) {
      rc = m_api.GetLastError(m_group);
      RaiseError(rc ? rc : MVX_ERR_INVALID_GROUP_STATES);
    } else if (m_robot && IsRobotKind(m_motionKind)) {
      rc = m_api.GetLastError(m_robot);
      RaiseError(rc ? rc : MVX_ERR_INVALID_ROBOT_STATES);
    } else {
      RaiseError(MVX_ERR_INVALID_AXIS_STATES);
    }
    return;
  }
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return;
  }
  if (m_group && IsGroupKind(m_motionKind)) {
    std::uint32_t k = 0, w = 0, free = 0, cmd = 0;
    const MvxErrorCode ps = m_api.GpGetPathStatus(m_group, &k, &cmd, &w, &free);
    if (ps == MVX_SUCCESS && w) {
      rc = StartGroupPath();
      if (rc != MVX_SUCCESS) RaiseError(rc);
      return;
    }
  }
  m_waitFlags = 0;
  m_sectionAxes = 0;
  // Nothing reads the machine positions before the block's wait has read
  // them again: the block goes on.
  m_runStep = GMSTEP_EXECUTE;
  m_goOn = m_direct;
}

MvxErrorCode CGMSystem::CallPreMotion() {
  if (!m_preMotion) return MVX_SUCCESS;
  // The callback may look at the device: what the blocks before queued is there.
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  std::int32_t r = 0;
  try {
    r = m_preMotion(m_execCode, BlockPathLength(m_block));
  } catch (...) {
    return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
  }
  return (r == 0 || r == 1) ? MVX_SUCCESS : MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
}

void CGMSystem::StepExecute() {
  if (m_resumeAtRest) {
    // A resumed block's axes may still run down their pause's stop: the
    // card takes its move again only once they stand.
    const MvxErrorCode rest = WaitDone(GMWAIT_MOTION, BlockAxisMask(m_block, m_execCode), 0);
    if (rest == GM_PENDING) return;  // the next turn looks again
    m_resumeAtRest = false;
    if (rest != MVX_SUCCESS) {
      RaiseError(rest);
      return;
    }
  }
  m_movedAxes = 0;
  m_waitFlags = 0;
  m_hasNextLeg = false;
  MvxErrorCode rc = CallPreMotion();
  if (rc != MVX_SUCCESS) {
    RaiseBlockError(rc);
    return;
  }
  if (m_blending == 1 && IsBlendable(m_execCode) && m_runMode == GMRUN_CONTINUOUS && m_macroMode == 0) {
    m_feedTurn = true;
    bool repeat = false, pathError = false;
    rc = RunFeed(&repeat, &pathError);
    if (rc != MVX_SUCCESS) {
      if (pathError) {
        RaiseError(rc);
      } else {
        RaiseBlockError(rc);
      }
      return;
    }
    if (repeat) {
      // The buffer is full: the rows held go to the card, then the thread
      // waits for the motion (an event of the card, a command, or a slice
      // of time) before it looks again.
      if (FlushHeldRows() != MVX_SUCCESS) {
        RaiseError(m_heldFailure);
        return;
      }
      (void)AwaitMotionEvent(kGMFeedWaitMs);
      return;
    }
    rc = AddBlendedEntry();
    if (rc != MVX_SUCCESS) {
      RaiseBlockError(rc);
      return;
    }
    ++m_turnBlocks;
    if (m_sectionLastRow == m_row) {
      m_sectionFirstRow = m_sectionLastRow = 0;
      m_movedAxes = m_sectionAxes;
      m_waitFlags |= GMWAIT_MOTION;
    }
    // The entry is only queued: the plan says where the axes will be.
    if (m_execCode != kGMNoCode) TakeProgramPositionsFromPlan();
    m_runStep = m_waitFlags ? GMSTEP_WAIT : GMSTEP_FINISH;
    m_goOn = m_waitFlags == 0 && FeedGoesOn();
    return;
  }
  rc = ExecuteDirect();
  if (rc != MVX_SUCCESS) {
    RaiseBlockError(rc);
    return;
  }
  // A block that moves nothing goes on at once: its wait would find
  // nothing to wait for and no position changed.
  if (m_movesNothing && m_waitFlags == 0 && NothingToWaitFor(m_movedAxes)) {
    if (m_motionKind != GMKIND_SIM_ARMED) m_motionKind = GMKIND_IDLE;
    m_runStep = GMSTEP_FINISH;
    m_goOn = true;
    return;
  }
  m_waitFlags |= GMWAIT_MOTION;
  m_runStep = GMSTEP_WAIT;
  m_goOn = true;  // a first look, then a wait for what is not met
}

// The path buffer as the feed sees it: the status, then the state of the
// group (robot); an idle one with nothing waiting is read once more,
// without a pause.
MvxErrorCode CGMSystem::ReadFeedView() {
  GMFeedView& v = m_feedView;
  v.known = false;
  std::uint32_t k = 0;
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  auto readState = [&] {
    std::uint16_t st = 0;
    v.stateRc = m_robotMode ? m_api.RbGetState(m_robot, &st) : m_api.GpGetState(m_group, &st);
    v.state = st;
    if (v.stateRc == MVX_SUCCESS) {
      if (m_robotMode) {
        m_robotState = static_cast<std::int16_t>(st);
      } else {
        m_groupState = static_cast<std::int16_t>(st);
      }
    }
  };
  MvxErrorCode rc = ReadPathStatus(&k, &v.waiting, &v.free);
  if (rc != MVX_SUCCESS) return rc;
  readState();
  const bool idle = v.stateRc == MVX_SUCCESS &&
                    (v.state == MVX_GP_STATE_READY || (v.state == MVX_GP_STATE_DISABLED && !m_robotMode));
  if (v.waiting == 0 && idle) {
    rc = ReadPathStatus(&k, &v.waiting, &v.free);
    if (rc != MVX_SUCCESS) return rc;
    readState();
  }
  v.addedAtRead = m_pathRows.Count();
  v.known = true;
  return MVX_SUCCESS;
}

// Within a turn the buffer is counted on from the last read until the
// count says it is full: the state and the room read a moment ago cannot
// have grown against the feed in between (the card only frees entries).
MvxErrorCode CGMSystem::FeedView() {
  GMFeedView& v = m_feedView;
  if (v.known) {
    const std::uint64_t added = m_pathRows.Count() - v.addedAtRead;
    if (added < v.free) {
      v.waiting += static_cast<std::uint32_t>(added);
      v.free -= static_cast<std::uint32_t>(added);
      v.addedAtRead = m_pathRows.Count();
      return MVX_SUCCESS;
    }
  }
  return ReadFeedView();
}

MvxErrorCode CGMSystem::BeginSection() {
  const MvxErrorCode rc = m_robotMode ? BeginRobotPath() : BeginGroupPath();
  m_feedView.known = false;
  return rc;
}

MvxErrorCode CGMSystem::StartSection() { return m_robotMode ? StartRobotPath() : StartGroupPath(); }

// An idle buffer with entries waiting is started at 200 entries or once
// its first entry has waited kGMFirstStartMs (and one of them surely
// moves), and at once when the section's buffer ran dry after its start:
// the motion starts soon after "XQ", and what waits goes on before the
// motion stands for long.
bool CGMSystem::StartDue(std::uint32_t waiting) const {
  if (waiting >= 200 || m_sectionStarted) return true;
  return waiting > 0 && m_sectionFed && m_sectionMoves && m_api.TickMs() - m_sectionFirstFed >= kGMFirstStartMs;
}

// The blended path feed: starts a section on an idle group, starts the
// buffer when StartDue says so or when it is full. *repeat asks for the
// whole step again in the next turn (the buffer is full). *pathError tells
// a failure that the path reported (the group or robot stopped in error)
// from one of the feed's own calls.
MvxErrorCode CGMSystem::RunFeed(bool* repeat, bool* pathError) {
  *repeat = false;
  *pathError = false;
  MvxHandle pathOwner = m_robotMode ? m_robot : m_group;
  GMFeedView& v = m_feedView;
  if (!pathOwner) {
    if (m_execCode == kGMNoCode) return MVX_SUCCESS;
    MvxErrorCode rc = BeginSection();
    if (rc == MVX_SUCCESS && (m_robotMode ? m_robot : m_group)) rc = ReadFeedView();
    if (rc != MVX_SUCCESS) return rc;
  } else {
    MvxErrorCode rc = FeedView();
    if (rc != MVX_SUCCESS) return rc;
    const bool read = v.stateRc == MVX_SUCCESS;
    if (read && v.state == MVX_GP_STATE_ERROR_STOP) {
      *pathError = true;
      const MvxErrorCode last = m_api.GetLastError(pathOwner);
      return last ? last : (m_robotMode ? MVX_ERR_INVALID_ROBOT_STATES : MVX_ERR_INVALID_GROUP_STATES);
    }
    // Idle is ready (1) or, for a group left with one member by a one-axis
    // move (G1 of one axis, a one-axis G28 or G29), disabled (0): either
    // way nothing runs and a new section must be opened on it.
    const bool idle =
        read && (v.state == MVX_GP_STATE_READY || (v.state == MVX_GP_STATE_DISABLED && !m_robotMode));
    if (v.waiting == 0 && idle && m_execCode != kGMNoCode) {
      rc = BeginSection();
    } else if (v.waiting > 0 && read && v.state == MVX_GP_STATE_READY && StartDue(v.waiting)) {
      rc = StartSection();
    }
    if (rc != MVX_SUCCESS) return rc;
  }
  if (v.known && v.free == 0 && v.waiting != 0) {
    // Full: an idle buffer is started; a running one is not started again.
    const bool running = v.stateRc == MVX_SUCCESS && v.state != MVX_GP_STATE_READY;
    if (!running) {
      const MvxErrorCode rc = StartSection();
      if (rc != MVX_SUCCESS) return rc;
    }
    m_feedView.known = false;
    *repeat = true;
  }
  return MVX_SUCCESS;
}

void CGMSystem::KeepRowsCurrent() {
  const bool pathRuns = (m_motionKind == GMKIND_GROUP_PATH && m_group) || (m_motionKind == GMKIND_ROBOT_PATH && m_robot);
  if (pathRuns) return;
  m_currentRow = m_row;
  m_errorRow = m_row;
}

// A blended block between its fetch and its end, not waiting.
bool CGMSystem::FeedingSection() const {
  if (m_direct || !m_feedTurn) return false;
  switch (m_runStep) {
    case GMSTEP_FETCH: case GMSTEP_MODAL: case GMSTEP_EXECUTE: case GMSTEP_FINISH: case GMSTEP_NEXT: return true;
    default: return false;
  }
}

// Whether a command waits in the mailbox.
bool CGMSystem::CommandWaiting() const {
  return (m_mailbox.posted.load(std::memory_order_acquire) & 1u) != (m_mailbox.taken.load() & 1u) ||
         m_stopPending.load();
}

// A section that only feeds takes its next block in the same turn, for a
// slice of time and a number of blocks at most, and not while a command
// waits: commands are answered within a turn, and the rows and the run
// status are refreshed between turns.
bool CGMSystem::FeedGoesOn() const {
  if (m_direct || m_blending != 1 || m_runMode != GMRUN_CONTINUOUS || m_macroMode != 0) return false;
  if (m_turnBlocks >= kGMFeedBlocksPerTurn || CommandWaiting()) return false;
  return m_api.TickMs() - m_turnStart < kGMWaitSliceMs;
}

void CGMSystem::StepWait() {
  const std::uint32_t sliceEnd = m_api.TickMs() + kGMWaitSliceMs;
  MvxErrorCode rc = WaitDone(m_waitFlags, m_movedAxes, m_dwellEnd);
  while (rc == GM_PENDING) {
    if (!AwaitPending(sliceEnd)) return;  // the next turn looks again
    rc = WaitDone(m_waitFlags, m_movedAxes, m_dwellEnd);
  }
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return;
  }
  if (m_hasNextLeg) {
    // A one-axis reference return has reached its first point.
    m_hasNextLeg = false;
    rc = MoveGroupLine(m_nextLegAxes, m_nextLeg);
    if (rc != MVX_SUCCESS) {
      RaiseBlockError(rc);
      return;
    }
    m_goOn = true;  // and waits for that one
    return;
  }
  m_waitFlags = 0;
  rc = ReadPositions(m_execCode != kGMNoCode ? AxesTakenBack() : 0);
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return;
  }
  if (m_motionKind != GMKIND_SIM_ARMED) m_motionKind = GMKIND_IDLE;
  if (m_execCode != kGMNoCode) TakeProgramPositionsFromMachine();
  m_runStep = GMSTEP_FINISH;
  m_goOn = m_direct;
}

// One turn of the path drain: the buffer runs up to the current row. It
// ends when the entry being executed is of the current row or later, or
// when the group (robot) stands idle with nothing waiting; commands are
// taken between turns.
bool CGMSystem::DrainTurn() {
  const MvxErrorCode rc = m_robotMode ? StartRobotPath() : StartGroupPath();
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return false;
  }
  // The entry being run has no event of its own; the path's end has.
  (void)AwaitMotionEvent(kGMWaitSliceMs);
  std::uint32_t n = 0, waiting = 0, free = 0;
  const MvxErrorCode ps = ReadPathStatus(&n, &waiting, &free);
  std::int32_t row = 0;
  if (ps == MVX_SUCCESS && n != 0 && m_pathRows.RowOf(n, &row)) {
    m_currentRow = row;
    if (row >= m_row) return true;
  }
  std::uint16_t st = 0;
  const MvxErrorCode sr = m_robotMode ? m_api.RbGetState(m_robot, &st) : m_api.GpGetState(m_group, &st);
  return sr == MVX_SUCCESS && (st == MVX_GP_STATE_DISABLED || st == MVX_GP_STATE_READY) && (ps != MVX_SUCCESS || waiting == 0);
}

void CGMSystem::StepNext() {
  // A block of the direct road whose wait ended in this turn goes on into
  // the next one; the mailbox is looked at when that one waits.
  auto intoNextBlock = [this] {
    if (m_direct && m_mayGoIntoNextBlock) {
      m_goOn = true;
      m_mayGoIntoNextBlock = false;
    }
  };
  // Break points, single step and requests wait until a macro has ended.
  if (m_macroMode) {
    if (static_cast<std::size_t>(m_macroRow) < m_macroLines.size()) {
      m_runStep = GMSTEP_FETCH;
      intoNextBlock();
      return;
    }
    m_macroLines.clear();
    m_macroMode = 0;
  }
  if (m_runMode == GMRUN_MDI) {
    SetState(MVX_GMS_READY);
    return;
  }
  if (static_cast<std::uint32_t>(m_row) >= m_job.lineCount) {
    m_runStep = GMSTEP_WAIT_STOP;
    return;
  }
  bool breakPoint = false;
  {
    std::lock_guard<std::mutex> lock(m_tableLock);
    for (std::int32_t r : m_breakPoints) breakPoint = breakPoint || r == m_row + 1;
  }
  if (m_runMode == GMRUN_SINGLE_STEP || breakPoint) {
    const bool pathOwner = m_robotMode ? m_robot != nullptr : m_group != nullptr;
    if ((m_motionKind == GMKIND_GROUP_PATH || m_motionKind == GMKIND_ROBOT_PATH) && pathOwner) {
      if (!DrainTurn()) return;  // again next turn, or raised
    }
    SetState(MVX_GMS_PAUSED);
    if (m_motionKind != GMKIND_SIM_ARMED) m_motionKind = GMKIND_DRAINED;
  }
  m_runStep = GMSTEP_FETCH;
  if (m_pendingRequest == GM_REQ_PAUSE) {
    SetState(MVX_GMS_PAUSED);
    m_pendingRequest = GM_REQ_NONE;
  } else if (m_pendingRequest == GM_REQ_END) {
    m_runStep = GMSTEP_WAIT_STOP;
  } else {
    m_pendingRequest = GM_REQ_NONE;
  }
  if (m_runStep == GMSTEP_FETCH) {
    intoNextBlock();
    m_goOn = m_goOn || FeedGoesOn();
  }
}

void CGMSystem::StepWaitStop() {
  const std::uint32_t sliceEnd = m_api.TickMs() + kGMWaitSliceMs;
  MvxErrorCode rc = WaitDone(GMWAIT_MOTION, m_movedAxes, 0);
  while (rc == GM_PENDING) {
    if (!AwaitPending(sliceEnd)) return;
    rc = WaitDone(GMWAIT_MOTION, m_movedAxes, 0);
  }
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return;
  }
  m_waitFlags = 0;
  if (m_pendingRequest == GM_REQ_PAUSE) {
    rc = ReadPositions();
    if (rc != MVX_SUCCESS) {
      RaiseError(rc);
      return;
    }
    for (std::uint32_t i = 0; i < m_axisCount; ++i) {
      m_programPos[i] = m_machinePos[i] - m_offsetPos[i] - ToolLengthOn(i);
    }
    std::uint32_t k = 0, w = 0, free = 0;
    if (m_motionKind == GMKIND_GROUP_PATH && m_group) {
      rc = ReadPathStatus(&k, &w, &free);
      if (rc == MVX_SUCCESS) rc = m_api.GpResetPath(&m_group);
    } else if (m_motionKind == GMKIND_ROBOT_PATH && m_robot) {
      rc = ReadPathStatus(&k, &w, &free);
      if (rc == MVX_SUCCESS) rc = m_api.RbResetPath(&m_robot);
    }
    if (rc != MVX_SUCCESS) {
      RaiseError(rc);
      return;
    }
    SetState(MVX_GMS_PAUSED);
    m_pendingRequest = GM_REQ_NONE;
    return;
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    rc = m_api.AxGetState(m_axes[i], &st);
    if (rc == MVX_SUCCESS && (st == MVX_AX_STATE_PTP || st == MVX_AX_STATE_SYNC)) rc = m_api.AxStopEmg(m_axes[i]);
    if (rc != MVX_SUCCESS) {
      m_error = rc;
      break;
    }
  }
  if (m_group) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    rc = m_api.GpClose(&m_group);
    if (rc != MVX_SUCCESS) m_error = rc;
    m_group = nullptr;
    m_groupAxisMask = 0;
  }
  m_tangentActive = 0;
  SetState(MVX_GMS_READY);
  m_pendingRequest = GM_REQ_NONE;
}

void CGMSystem::NoteError(MvxErrorCode rc) {
  if (rc != MVX_SUCCESS) m_error = rc;
}

// A command leaves the slot and is carried out under the ready lock. So an
// export that checks "ready" (a load, "XQ") sees the state from before the
// command was taken or the one the command led to, never a command taken
// and not yet carried out: a run posted while an MDI line or a reset taken
// in the ready state is still being set up would otherwise land in the
// empty slot, be taken once that line runs, and be dropped.
bool CGMSystem::TakeAndHandleCommand() {
  if (!CommandWaiting()) return false;
  std::lock_guard<std::mutex> lock(m_readyLock);
  GMCommand c;
  if (TakeCommand(&c) == 0) {
    if (c.id == GMCMD_QUIT) return true;
    HandleHeld(c);
  }
  // A stop that found the slot full comes right after the command that
  // filled it.
  if (m_stopPending.exchange(false)) {
    GMCommand stop;
    stop.id = GMCMD_STOP;
    HandleHeld(stop);
  }
  return false;
}

void CGMSystem::HandleHeld(const GMCommand& c) {
  m_readyHeld = true;
  try {
    HandleCommand(c);
  } catch (...) {
    m_error = MVX_ERR_OUT_OF_MEMORY;
  }
  m_readyHeld = false;
}

void CGMSystem::HandleCommand(const GMCommand& c) {
  const std::int32_t state = m_state.load();
  switch (c.id) {
    case GMCMD_MDI: return MdiCommand(c, state);
    case GMCMD_RUN: return RunCommand(c, state);
    case GMCMD_STOP: return StopCommand(state);
    case GMCMD_STEP: return StepCommand(state);
    case GMCMD_PAUSE: return PauseCommand(state);
    case GMCMD_RESUME: return ResumeCommand(state);
    case GMCMD_RESET: return ResetCommand(state);
    case GMCMD_CHANGE_VEL: return ChangeVelCommand(c, state);
    default: return;
  }
}

void CGMSystem::MdiCommand(const GMCommand& c, std::int32_t state) {
  if (state != MVX_GMS_READY) return;
  m_runStep = GMSTEP_MODAL;
  // A line runs from where the axes stand, not from the positions of
  // the last run (or 0 after open).
  MvxErrorCode rc = ReadRunStartPositions();
  m_nextBlockParsed = false;
  if (rc == MVX_SUCCESS) {
    try {
      rc = m_block.Parse(c.text);
    } catch (...) {
      rc = MVX_ERR_GM_CODE_OVERLOADED;
    }
  }
  if (rc == MVX_SUCCESS) rc = CheckRunBlock(m_block);
  if (rc != MVX_SUCCESS) {
    RaiseError(rc);
    return;
  }
  m_macroMode = 0;
  m_runMode = GMRUN_MDI;
  m_runStep = GMSTEP_MODAL;
  m_stopped = false;
  m_resumeAtRest = false;
  SetState(MVX_GMS_RUNNING);
}

void CGMSystem::RunCommand(const GMCommand& c, std::int32_t state) {
  if (state == MVX_GMS_READY && m_job.lineCount > 0) {
    const std::uint32_t a = static_cast<std::uint32_t>(c.argument);
    std::int32_t row = static_cast<std::int32_t>(a);
    if (a & 0xFFFF0000u) {
      row = FindLabel(static_cast<std::int32_t>(a & 0xFFFFu));
      if (row == -1) row = 0;
    }
    m_nextRow = row == -1 ? 0 : row;
    m_runMode = GMRUN_CONTINUOUS;
    m_runStep = GMSTEP_INIT;
    SetState(MVX_GMS_RUNNING);
  } else if (state == MVX_GMS_PAUSED) {
    if (!ResumePaused()) {
      m_motionKind = GMKIND_DRAINED;
      m_runStep = GMSTEP_FETCH;
    }
    m_runMode = GMRUN_CONTINUOUS;
    SetState(MVX_GMS_RUNNING);
  }
}

// Ends every motion of the job at once, whatever step the thread is in. A
// path the job queued is cleared before the stop, also while it has not
// started yet (a section's first blocks still being fed) or while the card
// has not yet taken its start (the group reads busy): nothing the job
// queued may start after a stop.
void CGMSystem::StopCommand(std::int32_t state) {
  if (state != MVX_GMS_RUNNING && state != MVX_GMS_PAUSED) return;
  std::uint16_t st = 0;
  const bool ownPath = m_motionKind == GMKIND_GROUP_PATH || m_motionKind == GMKIND_ROBOT_PATH;
  auto moving = [](std::uint16_t s) {
    return s == MVX_GP_STATE_STOPPING || (s >= MVX_GP_STATE_MOTION && s <= MVX_GP_STATE_PAUSED) ||
           s == MVX_GP_STATE_BUSY;
  };
  auto queued = [&](std::uint16_t s) { return s == MVX_GP_STATE_PATH || s == MVX_GP_STATE_BUSY || ownPath; };
  if (m_group) {
    MvxErrorCode rc = m_api.GpGetState(m_group, &st);
    NoteError(rc);
    if (rc == MVX_SUCCESS && st != MVX_GP_STATE_ERROR_STOP && queued(st)) NoteError(m_api.GpResetPath(&m_group));
    if (rc == MVX_SUCCESS && moving(st)) NoteError(m_api.GpStopEmg(m_group));
  } else if (m_robot) {
    MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
    NoteError(rc);
    if (rc == MVX_SUCCESS && st != MVX_GP_STATE_ERROR_STOP && queued(st)) NoteError(m_api.RbResetPath(&m_robot));
    if (rc == MVX_SUCCESS && moving(st)) NoteError(m_api.RbStopEmg(m_robot));
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    NoteError(rc);
    const bool axisMoving = st == MVX_AX_STATE_STOPPING || (st >= MVX_AX_STATE_HOMING && st <= MVX_AX_STATE_EXT_MPG) ||
                            st == MVX_AX_STATE_BUSY;
    if (rc == MVX_SUCCESS && axisMoving) NoteError(m_api.AxStopEmg(m_axes[i]));
  }
  m_runStep = GMSTEP_WAIT_STOP;
  SetState(MVX_GMS_RUNNING);
  m_pendingRequest = GM_REQ_END;
  m_tangentActive = 0;
  m_hasNextLeg = false;
  m_stopped = true;
  m_resumeAtRest = false;
}

void CGMSystem::StepCommand(std::int32_t state) {
  if (state == MVX_GMS_READY && m_job.lineCount > 0) {
    m_nextRow = 0;
    m_runMode = GMRUN_SINGLE_STEP;
    m_runStep = GMSTEP_INIT;
    SetState(MVX_GMS_RUNNING);
  } else if (state == MVX_GMS_PAUSED) {
    // Plain axes that the pause stopped short get their block's move
    // again, as a resume gives it.
    (void)ResumePaused();
    m_runMode = GMRUN_SINGLE_STEP;
    SetState(MVX_GMS_RUNNING);
  }
}

void CGMSystem::PauseCommand(std::int32_t state) {
  if (state != MVX_GMS_RUNNING) return;
  if (IsGroupKind(m_motionKind)) {
    NoteError(PauseGroup());
  } else if (IsRobotKind(m_motionKind)) {
    NoteError(PauseRobot());
  } else if (IsAxesKind(m_motionKind)) {
    NoteError(StopMovingAxes());
  }
  SetState(MVX_GMS_PAUSED);
}

void CGMSystem::ResumeCommand(std::int32_t state) {
  if (state != MVX_GMS_PAUSED) return;
  (void)ResumePaused();
  m_runMode = GMRUN_CONTINUOUS;
  SetState(MVX_GMS_RUNNING);
}

void CGMSystem::ResetCommand(std::int32_t state) {
  if (state != MVX_GMS_ERROR && state != MVX_GMS_READY) return;
  std::uint16_t st = 0;
  if (m_group && m_api.GpGetState(m_group, &st) == MVX_SUCCESS && st == MVX_GP_STATE_ERROR_STOP) {
    NoteError(m_api.GpResetError(m_group));
  } else if (!m_group && m_robot && m_api.RbGetState(m_robot, &st) == MVX_SUCCESS && st == MVX_GP_STATE_ERROR_STOP) {
    NoteError(m_api.RbResetError(m_robot));
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    if (m_api.AxGetState(m_axes[i], &st) == MVX_SUCCESS && st == MVX_AX_STATE_ERROR_STOP) {
      NoteError(m_api.AxResetError(m_axes[i]));
      m_api.SleepMs(2);
    }
  }
  m_macroMode = 0;
  m_pendingRequest = GM_REQ_END;
  SetState(MVX_GMS_RUNNING);
  m_runStep = GMSTEP_WAIT_STOP;
  m_tangentActive = 0;
  m_hasNextLeg = false;
  m_stopped = true;
  m_resumeAtRest = false;
}

void CGMSystem::ChangeVelCommand(const GMCommand& c, std::int32_t state) {
  if (state != MVX_GMS_RUNNING) return;
  const double v = c.hasValue ? c.value / 60.0 : 0.0;
  if (v < 0) return;
  // The group's velocity is no longer the one last written.
  m_groupProfile.valid = false;
  std::uint16_t st = 0;
  if (IsGroupKind(m_motionKind) && m_group) {
    MvxErrorCode rc = m_api.GpGetState(m_group, &st);
    NoteError(rc);
    if (rc == MVX_SUCCESS && (st == MVX_GP_STATE_MOTION || st == MVX_GP_STATE_PATH)) NoteError(m_api.GpChangeVel(m_group, v));
  } else if (IsRobotKind(m_motionKind) && m_robot) {
    MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
    NoteError(rc);
    if (rc == MVX_SUCCESS && (st == MVX_GP_STATE_MOTION || st == MVX_GP_STATE_PATH)) NoteError(m_api.RbChangeVel(m_robot, v));
  } else if (IsAxesKind(m_motionKind)) {
    if (const MvxErrorCode rc = ChangeAxesVelocity(v); rc != MVX_SUCCESS) m_error = rc;
  }
}

// What a pause held goes on by its kind: the group or the robot resumes,
// plain axes have their block's move issued again. False for other kinds
// (nothing moved, or the path was drained).
bool CGMSystem::ResumePaused() {
  MvxErrorCode rc = MVX_SUCCESS;
  if (IsGroupKind(m_motionKind)) {
    rc = ResumeGroup();
  } else if (IsRobotKind(m_motionKind)) {
    rc = ResumeRobot();
  } else if (IsAxesKind(m_motionKind)) {
    m_runStep = GMSTEP_EXECUTE;
    m_resumeAtRest = true;
  } else {
    return false;
  }
  if (rc != MVX_SUCCESS) m_error = rc;
  return true;
}

MvxErrorCode CGMSystem::PauseGroup() {
  if (!m_group) return MVX_SUCCESS;
  std::uint16_t st = 0;
  MvxErrorCode rc = m_api.GpGetState(m_group, &st);
  // Busy: the card has not taken the group's last command (a path's start)
  // yet; the pause comes after it.
  if (rc == MVX_SUCCESS && (st == MVX_GP_STATE_MOTION || st == MVX_GP_STATE_PATH || st == MVX_GP_STATE_BUSY)) {
    rc = m_api.GpPauseMotion(m_group);
  }
  return rc;
}

MvxErrorCode CGMSystem::PauseRobot() {
  if (!m_robot) return MVX_SUCCESS;
  std::uint16_t st = 0;
  MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
  if (rc == MVX_SUCCESS && (st == MVX_GP_STATE_MOTION || st == MVX_GP_STATE_PATH || st == MVX_GP_STATE_BUSY)) {
    rc = m_api.RbPauseMotion(m_robot);
  }
  return rc;
}

MvxErrorCode CGMSystem::ResumeGroup() {
  return m_group ? ResumeHeld(m_group, m_api.GpGetState, m_api.GpResumeMotion) : MVX_SUCCESS;
}

MvxErrorCode CGMSystem::ResumeRobot() {
  return m_robot ? ResumeHeld(m_robot, m_api.RbGetState, m_api.RbResumeMotion) : MVX_SUCCESS;
}

MvxErrorCode CGMSystem::StopMovingAxes() {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    if (rc == MVX_SUCCESS && st >= MVX_AX_STATE_HOMING && st <= MVX_AX_STATE_CONTI) rc = m_api.AxStopDec(m_axes[i]);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

// Moves and velocity motions only: the card refuses a new velocity for a
// homing axis, and that refusal would end the loop before the axes after it.
MvxErrorCode CGMSystem::ChangeAxesVelocity(double velocity) {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    if (rc == MVX_SUCCESS && (st == MVX_AX_STATE_PTP || st == MVX_AX_STATE_CONTI)) rc = m_api.AxChangeVel(m_axes[i], velocity);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::ReadPositions(std::uint32_t axes) {
  if (!m_robotMode) {
    for (std::uint32_t i = 0; i < m_axisCount; ++i) {
      if (!InUse(i) || (i < 32 && !(axes & (1u << i)))) continue;
      const MvxErrorCode rc = m_api.AxGetCmdPosition(m_axes[i], &m_machinePos[i]);
      if (rc != MVX_SUCCESS) return rc;
    }
  } else {
    const MvxErrorCode rc = m_api.RbGetCmdPosition(m_robot, m_machinePos.data(), m_axisCount);
    if (rc != MVX_SUCCESS) return rc;
  }
  if (m_group) {
    std::uint32_t k = 0, cmd = 0, w = 0, free = 0;
    const MvxErrorCode rc = m_api.GpGetPathStatus(m_group, &k, &cmd, &w, &free);
    return rc == MVX_ERR_FUNCTION_NOT_SUPPORTED ? MVX_SUCCESS : rc;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::ReadMotionStates() {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    const MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    if (rc != MVX_SUCCESS) return rc;
    m_axisStates[i] = static_cast<std::int16_t>(st);
  }
  std::uint16_t st = 0;
  if (m_group) {
    const MvxErrorCode rc = m_api.GpGetState(m_group, &st);
    if (rc != MVX_SUCCESS) return rc;
    m_groupState = static_cast<std::int16_t>(st);
    if (st == MVX_GP_STATE_MOTION) m_motionKind = GMKIND_GROUP_DIRECT;
    if (st == MVX_GP_STATE_PATH) m_motionKind = GMKIND_GROUP_PATH;
  } else if (m_robot) {
    const MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
    if (rc != MVX_SUCCESS) return rc;
    m_robotState = static_cast<std::int16_t>(st);
    if (st == MVX_GP_STATE_MOTION) m_motionKind = GMKIND_ROBOT_DIRECT;
    if (st == MVX_GP_STATE_PATH) m_motionKind = GMKIND_ROBOT_PATH;
  }
  return MVX_SUCCESS;
}

// A block's wait: its inputs, its motion, then its dwell; the first part
// not met answers GM_PENDING (and is kept in m_pendingWait for the wait
// that follows). It looks, it does not wait. A state that cannot be read
// is answered, not waited on for ever. Time-outs and dwells count on the
// system's clock, as 32-bit differences, so a wrap of the tick count in
// between is harmless.
MvxErrorCode CGMSystem::WaitDone(std::uint32_t flags, std::uint32_t axisMask, std::uint32_t tick) {
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  if (flags & GMWAIT_DI) {
    const MvxErrorCode rc = PollInputs(tick);
    if (rc == GM_PENDING) m_pendingWait = GMWAIT_DI;
    if (rc != MVX_SUCCESS) return rc;
  }
  MvxErrorCode last = MVX_SUCCESS;
  if (flags & GMWAIT_MOTION) {
    last = WaitMotion(axisMask);
    if (last == GM_PENDING) m_pendingWait = GMWAIT_MOTION;
    if (last != MVX_SUCCESS) return last;
  }
  // The dwell's end still lies ahead while the difference reads as a
  // "negative" one.
  if ((flags & GMWAIT_DWELL) && m_api.TickMs() - tick > 0xFFFFFFu) {
    m_pendingWait = GMWAIT_DWELL;
    return GM_PENDING;
  }
  return last;
}

bool CGMSystem::AwaitPending(std::uint32_t sliceEnd) {
  const std::uint32_t now = m_api.TickMs();
  const std::uint32_t left = static_cast<std::int32_t>(sliceEnd - now) > 0 ? sliceEnd - now : 0;
  if (left == 0) return false;
  switch (m_pendingWait) {
    case GMWAIT_DI:
      // Inputs have no events: they are read once a millisecond.
      return !m_api.WaitWake(m_wake, 1);
    case GMWAIT_DWELL: {
      const std::uint32_t toEnd = m_dwellEnd - now;
      return !m_api.WaitWake(m_wake, toEnd < left ? toEnd : left) && toEnd <= left;
    }
    case GMWAIT_MOTION: return AwaitMotionEvent(left);
    default: return false;
  }
}

bool CGMSystem::ArmMotionEvents() {
  if (m_events == GMEvents::kNone || !m_api.EnableMotionEvent || !m_api.CheckMotionEvent) return false;
  // A release since the arming has cleared the masks.
  const std::uint32_t cancels = GMEventCancelCount();
  if (m_events == GMEvents::kArmed && cancels == m_eventsCancelCount) return true;
  // Motion done and error stop of every axis the event words hold, motion
  // done of every group (the group's index on the card is not known here).
  const std::uint32_t n = m_axisCount < kEventAxes ? m_axisCount : kEventAxes;
  std::uint32_t axes[kEventAxes] = {};
  for (std::uint32_t i = 0; i < n; ++i) axes[i] = InUse(i) ? (kEventMotionDone | kEventErrorStop) : 0;
  const std::uint32_t groups[1] = {0xFu};
  if (m_api.EnableMotionEvent(m_device, axes, groups, n, 1) != MVX_SUCCESS) {
    m_events = GMEvents::kNone;
    return false;
  }
  m_events = GMEvents::kArmed;
  m_eventsCancelCount = cancels;
  return true;
}

bool CGMSystem::AwaitMotionEvent(std::uint32_t ms) {
  if (!ArmMotionEvents()) {
    (void)m_api.WaitWake(m_wake, ms);
    return false;
  }
  // A command posted from here on releases the check (see PostCommand).
  m_inEventCheck.store(true, std::memory_order_seq_cst);
  if ((m_mailbox.posted.load(std::memory_order_seq_cst) & 1u) != (m_mailbox.taken.load() & 1u) ||
      m_stopPending.load(std::memory_order_seq_cst)) {
    m_inEventCheck.store(false);
    return false;
  }
  std::uint32_t axes[kEventAxes] = {}, groups[1] = {};
  const std::uint32_t n = m_axisCount < kEventAxes ? m_axisCount : kEventAxes;
  const MvxErrorCode rc = m_api.CheckMotionEvent(m_device, axes, groups, n, 1, ms);
  m_inEventCheck.store(false);
  if (rc != MVX_SUCCESS) {
    // A check that fails is no wait: the time passes here instead.
    m_events = GMEvents::kNone;
    (void)m_api.WaitWake(m_wake, ms);
    return false;
  }
  bool any = groups[0] != 0;
  for (std::uint32_t i = 0; i < n; ++i) any = any || axes[i] != 0;
  return any;
}

// What WaitMotion reads: the masked axes and tangent followers, then the
// group (or robot) when the block moved it.
bool CGMSystem::NothingToWaitFor(std::uint32_t axisMask) const {
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    if (((axisMask & (1u << i)) || m_axisCoupling[i] == 6) && InUse(i)) return false;
  }
  if (m_group && IsGroupKind(m_motionKind)) return false;
  return !(m_robot && IsRobotKind(m_motionKind));
}

MvxErrorCode CGMSystem::WaitMotion(std::uint32_t axisMask) {
  MvxErrorCode last = MVX_SUCCESS;
  std::uint32_t left = 0;
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    const bool moved = (axisMask & (1u << i)) != 0;
    const bool follower = m_axisCoupling[i] == 6;
    if ((!moved && !follower) || !InUse(i)) continue;
    std::uint16_t st = 0;
    last = m_api.AxGetState(m_axes[i], &st);
    if (last != MVX_SUCCESS) return last;
    if (st == MVX_AX_STATE_ERROR_STOP) return m_api.GetLastError(m_axes[i]);
    // A tangent follower reads synchronised (7) for as long as it follows:
    // its turns are waited for, its following is not.
    const bool done = st == MVX_AX_STATE_READY || (follower && !moved && st == MVX_AX_STATE_SYNC);
    if (!done) left |= 1u << i;
  }
  if (left) return GM_PENDING;
  std::uint32_t k = 0, cmd = 0, waiting = 0, free = 0;
  if (m_group && IsGroupKind(m_motionKind)) {
    std::uint16_t st = 0;
    last = m_api.GpGetState(m_group, &st);
    if (last != MVX_SUCCESS) return last;
    m_groupState = static_cast<std::int16_t>(st);
    if (st == MVX_GP_STATE_ERROR_STOP) return m_api.GetLastError(m_group);
    if (st != MVX_GP_STATE_DISABLED && st != MVX_GP_STATE_READY) return GM_PENDING;
    last = m_api.GpGetPathStatus(m_group, &k, &cmd, &waiting, &free);
    if (last == MVX_ERR_FUNCTION_NOT_SUPPORTED) {
      last = MVX_SUCCESS;
    } else if (last != MVX_SUCCESS) {
      return last;
    }
    if (waiting && m_stopped) {
      // A stopped run starts nothing it had queued.
      last = m_api.GpResetPath(&m_group);
    } else if (waiting) {
      last = StartGroupPath();
      return last != MVX_SUCCESS ? last : GM_PENDING;
    }
  } else if (m_robot && IsRobotKind(m_motionKind)) {
    for (std::uint32_t i = 0; i < m_axisCount; ++i) {
      if (!InUse(i)) continue;
      std::uint16_t st = 0;
      last = m_api.AxGetState(m_axes[i], &st);
      if (last != MVX_SUCCESS) return last;
      if (st == MVX_AX_STATE_ERROR_STOP) return m_api.GetLastError(m_axes[i]);
      if (st != MVX_AX_STATE_READY) return GM_PENDING;
    }
    std::uint16_t st = 0;
    last = m_api.RbGetState(m_robot, &st);
    if (last != MVX_SUCCESS) return last;
    m_robotState = static_cast<std::int16_t>(st);
    if (st == MVX_GP_STATE_ERROR_STOP) return m_api.GetLastError(m_robot);
    if (st != MVX_GP_STATE_DISABLED && st != MVX_GP_STATE_READY) return GM_PENDING;
    last = m_api.RbGetPathStatus(m_robot, &k, &cmd, &waiting, &free);
    if (last != MVX_SUCCESS) return last;
    if (waiting && m_stopped) {
      last = m_api.RbResetPath(&m_robot);
    } else if (waiting) {
      last = StartRobotPath();
      return last != MVX_SUCCESS ? last : GM_PENDING;
    }
  }
  return last;
}

}  // namespace mvx::gcode
