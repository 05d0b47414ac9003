#include "simcard/firmware/firmware.h"

#include <cstddef>
#include <cstring>

namespace simcard::fw {

Firmware::Firmware(SharedBlock& shared, std::uint32_t device_number)
    : shared_(shared), device_number_(device_number), paths_(std::make_unique<PathArea>()) {
  shadow_.fw_state = kFwStateReset;
}

Firmware::~Firmware() = default;

void Firmware::SetDeviceEvent(DeviceEventFn fn, void* context) {
  std::lock_guard<std::mutex> guard(lock_);
  device_event_ = fn;
  device_event_context_ = context;
}

void Firmware::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  shadow_.fw_state = kFwStateReset;
  LoadModelProfile();
  regs_.Build();
  for (EncoderIndex& e : index_) e.Reset();
}

void Firmware::SetIndexSpacing(int axis, std::int32_t counts) {
  if (axis < 0 || axis >= kMaxAxes) return;
  std::lock_guard<std::mutex> guard(lock_);
  index_[axis].SetSpacing(counts);
}

void Firmware::TurnHandWheel(std::int64_t counts, std::uint32_t rate) {
  std::lock_guard<std::mutex> guard(lock_);
  wheel_.Turn(counts, rate);
  wheel_remaining_.store(wheel_.Remaining(), std::memory_order_release);
}

void Firmware::LoadModelProfile() {
  // An unknown type changes nothing: the counts stay as they were (zero for
  // a firmware that never loaded a profile).
  const ModelProfile* p = FindModelProfile(BoardTypeOf(device_number_));
  if (p == nullptr) return;
  model_ = p;
  axis_count_ = p->axis_count;
  group_count_ = p->group_count;
  max_axes_per_group_ = p->max_axes_per_group;
}

void Firmware::Tick() {
  std::lock_guard<std::mutex> guard(lock_);
  ++shadow_.cycle_counter;
  shadow_.fw_state = RunStateMachine();
  if (shadow_.fw_state != kFwStateRunning) return;
  TakeHostCommands();
  UpdateMotion();
  PublishStatus();
  FeedCompare();
}

void Firmware::ProcessSystemCommand() {
  std::lock_guard<std::mutex> guard(lock_);
  RunSystemCommand();
}

std::int16_t Firmware::RunStateMachine() {
  switch (shadow_.fw_state) {
    case kFwStateClear:
      ClearSharedBlock();
      return kFwStateInit;
    case kFwStateInit:
      InitialiseAxesAndGroups();
      return kFwStateStarting;
    case kFwStateStarting:
    case kFwStateRunning:
      ExchangeRegisters();
      return kFwStateRunning;
    default:
      ClearWorkArea();
      ResetFirmware();
      return kFwStateClear;
  }
}

void Firmware::ClearWorkArea() {
  ClearParamArea();
  ClearSamplerArea();
  ClearCylinderArea();
}

void Firmware::ResetFirmware() {
  // SharedBlock: words 476 to 480 and DoWord.
  SharedZero(reinterpret_cast<std::byte*>(&shared_) + kResetWords476Offset, kResetWords476Bytes);
  SetSharedField(shared_.do_word, 0u);

  // Shadow: command copies and handshake words of the existing axes and groups.
  std::memset(shadow_.axis_command, 0, axis_count_ * sizeof(AxisCommandRecord));
  std::memset(shadow_.group_command, 0, group_count_ * sizeof(GroupCommandRecord));
  std::memset(shadow_.axis_handshake, 0, axis_count_ * sizeof(AxisHandshake));
  std::memset(shadow_.group_handshake, 0, group_count_ * sizeof(GroupHandshake));

  ResetAxisRecords();
  ResetGroupRecords();
  for (std::uint32_t g = 0; g < group_count_; ++g) {
    GroupStatusBlock& gs = shadow_.group_status[g];
    std::memset(gs.members, kNoMember, sizeof gs.members);
    gs.queued_segments = 0;
    gs.path_index_plus1 = 0;
    gs.segment_code = 0;
    gs.segment_bytes[0] = 0;
    gs.segment_bytes[1] = 0;
    gs.free_slots = kPathSlotsFree;
  }

  // Words 460 to 475, then the model's identification.
  std::memset(reinterpret_cast<std::byte*>(&shadow_) + kPublishRunOffset, 0, kPublishRunBytes);
  if (model_ != nullptr) {
    shadow_.chip_id = model_->chip_id;
    shadow_.variant = model_->variant;
  }
  ClearSimultaneousStart();
  ResetEepromRecords();
  ResetSamplers();
}

void Firmware::ClearSharedBlock() {
  // Clears every handshake (both sides start idle), event, record, status
  // block, the I/O words, the system block and the counters.
  SharedZero(&shared_, kCardMemoryUsedBytes);
  SetSharedField(shared_.fw_version, kFwVersion);
}

void Firmware::InitialiseAxesAndGroups() {
  for (int a = 0; a < AxisCount(); ++a) SetAxisDefaults(a);
  for (int g = 0; g < GroupCount(); ++g) SetGroupDefaults(g);
  if ((MotionFeatures() & kMotionFeatRobotKinematics) != 0) InstallRobotKinematics();
}

void Firmware::ExchangeRegisters() {
  chip_inputs_ = regs_.CombinedChipInputs();
  const std::uint32_t index_changed = SenseEncoderIndex();
  for (int a = 0; a < AxisCount(); ++a) regs_.ReadBackAxis(a, shadow_.axis_status[a], ReadBackSettings(a));
  // The hand wheel's pulses of this cycle; nothing else counts them.
  const std::int32_t wheel = wheel_.Step();
  wheel_remaining_.store(wheel_.Remaining(), std::memory_order_release);
  regs_.SetExtPulseCounter(static_cast<std::int32_t>(static_cast<std::uint32_t>(regs_.ExtPulseCounter()) +
                                                     static_cast<std::uint32_t>(wheel)));
  regs_.ReadBackDevice(shadow_.device_status);
  for (int a = 0; a < AxisCount(); ++a) regs_.OutputPulses(a, shadow_.axis_status[a]);
  regs_.WriteDevice(reg::kDeviceOutputs, static_cast<std::uint16_t>(shadow_.do_word & 0xFFFF));
  SampleMotionData();
  // An index that came on stops a search as a changed input does.
  for (int a = 0; a < AxisCount(); ++a) {
    if (index_changed & (1u << a)) CheckAxisInputs(a);
  }
}

std::uint32_t Firmware::SenseEncoderIndex() {
  std::uint32_t changed = 0;
  for (int a = 0; a < AxisCount(); ++a) {
    EncoderIndex& e = index_[a];
    if (e.Spacing() == 0) continue;
    // The shaft turned by the pulses that brought the counters to what this
    // cycle reads back.
    const bool line = e.Turn(AsicRegisterMap::CycleStep(shadow_.axis_status[a]));
    // The chip reads the line through the axis's index logic, as it reads
    // a real encoder's.
    const bool active = line != regs_.AxisBits(a, reg::kLogicBits, logicreg::kIndex);
    if (regs_.AxisBits(a, reg::kAxisStatus, axst::kIndex) == active) continue;
    regs_.SetAxisStatusBits(a, axst::kIndex, active);
    changed |= 1u << a;
  }
  return changed;
}

namespace {

// Firmware side of a pair: bit 0 of host XOR acknowledge set means posted.
bool Posted(const HandshakePair& p) { return (HandshakeState(p) & 1u) != 0; }

void MarkTaken(HandshakePair& p) {
  AtomicStore(p.ack, AtomicLoad(p.ack, std::memory_order_relaxed) ^ 1u, std::memory_order_release);
}

// A command taken in this cycle: its verdict (the pair's result word as the
// cycle leaves it) goes out first, then the acknowledgement, with release
// order, so that the host that sees the acknowledgement reads the verdict.
void CompleteIfTaken(HandshakePair& p, std::uint32_t& verdict, std::uint32_t result) {
  const std::uint32_t host = AtomicLoad(p.host);
  const std::uint32_t ack = AtomicLoad(p.ack, std::memory_order_relaxed);
  if ((host ^ ack) != kHandshakeTaken) return;
  SetSharedField(verdict, result);
  AtomicStore(p.ack, host, std::memory_order_release);
}

}  // namespace

void Firmware::TakeHostCommands() {
  for (int a = 0; a < AxisCount(); ++a) {
    HandshakePair& hs = shared_.axis_handshake[a];
    if (!Posted(hs)) continue;
    SharedLoad(&shadow_.axis_command[a], &shared_.axis_command[a], sizeof(AxisCommandRecord));
    MarkTaken(hs);
  }
  for (int g = 0; g < GroupCount(); ++g) {
    HandshakePair& hs = shared_.group_handshake[g];
    if (!Posted(hs)) continue;
    // A group move carries its speed block in its first member's axis record.
    const std::uint8_t m = shadow_.group_status[g].members[0];
    if (m < axis_count_) {
      auto* dst = reinterpret_cast<std::byte*>(&shadow_.axis_command[m]);
      const auto* src = reinterpret_cast<const std::byte*>(&shared_.axis_command[m]);
      SharedLoad(dst + kGroupSpeedOffset, src + kGroupSpeedOffset, kGroupSpeedBytes);
      SharedLoad(dst + kGroupFollowOffset, src + kGroupFollowOffset, kGroupFollowBytes);
    }
    SharedLoad(&shadow_.group_command[g], &shared_.group_command[g], sizeof(GroupCommandRecord));
    MarkTaken(hs);
  }
  SharedLoad(&shadow_.do_word, &shared_.do_word, kHostIoWordsBytes);

  DispatchAxisCommands();
  DispatchGroupCommands();
  AxisSteps();
  CylinderSteps();
}

void Firmware::PublishStatus() {
  SharedStore(shared_.axis_status, shadow_.axis_status, axis_count_ * sizeof(AxisStatusBlock));
  SharedStore(shared_.group_status, shadow_.group_status, group_count_ * sizeof(GroupStatusBlock));
  SharedStore(&shared_.device_status, &shadow_.device_status, sizeof(DeviceStatusBlock));
  SetSharedField(shared_.do_state_word, shadow_.do_word);
  SharedStore(reinterpret_cast<std::byte*>(&shared_) + kPublishRunOffset,
              reinterpret_cast<const std::byte*>(&shadow_) + kPublishRunOffset, kPublishRunBytes);
  // Release order: a host that sees its command acknowledged sees the
  // status of the cycle that executed it.
  for (int a = 0; a < AxisCount(); ++a) {
    CompleteIfTaken(shared_.axis_handshake[a], shared_.command_result.axis[a], shadow_.last_error.axis[a]);
  }
  for (int g = 0; g < GroupCount(); ++g) {
    CompleteIfTaken(shared_.group_handshake[g], shared_.command_result.group[g], shadow_.last_error.group[g]);
  }
}

void Firmware::RaiseAxisEvent(int axis, std::uint32_t bits) {
  const auto a = static_cast<std::uint8_t>(axis);
  if (a >= kMaxAxes) return;
  AtomicOr(shared_.axis_events[a], bits);
}

void Firmware::RaiseGroupEvent(int group, std::uint32_t bits) {
  if (group < 0 || group >= kMaxGroups) return;
  AtomicOr(shared_.group_events[group], bits & 0xFFFFu);
}

bool Firmware::EventsPending() const {
  for (int a = 0; a < AxisCount(); ++a)
    if (AtomicLoad(shared_.axis_events[a], std::memory_order_relaxed) != 0) return true;
  for (int g = 0; g < GroupCount(); ++g)
    if (AtomicLoad(shared_.group_events[g], std::memory_order_relaxed) != 0) return true;
  return false;
}

void Firmware::SetEventReporting(std::uint8_t on) {
  if (shadow_.event_enable == 0 && on != 0) {
    for (std::uint32_t& w : shared_.axis_events) TakeEventWord(w);
    for (std::uint32_t& w : shared_.group_events) TakeEventWord(w);
  }
  shadow_.event_enable = on;
}

void Firmware::AwaitCycleEnd() { std::lock_guard<std::mutex> guard(lock_); }

void Firmware::SignalEvents() {
  if (shadow_.event_enable == 0) return;
  if (device_event_ != nullptr) device_event_(device_event_context_);
}

}  // namespace simcard::fw
