// The system-command processor and the device table.
#include <cstring>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/following.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

namespace {
// Bounds the data in both directions: with the 12-byte header, at most 12 + 4 x 32 = 140 bytes of
// the block are copied in.
constexpr std::uint32_t kMaxDataWords = 32;
constexpr std::uint32_t kFwVersionNumber = 4101;     // FWP_DEV_FW_VERSION
constexpr std::uint32_t kFwVersionWord = 0x10050000;  // FWP_DEV_10
}  // namespace

// ---- Firmware area hooks ----

void Firmware::RunSystemCommand() { ParamTables(*this).ProcessSystemCommand(); }

void Firmware::ClearParamArea() { params_.Clear(); }

// Clears the records alone, keys and failure counters included, and leaves the CAM tables, latches
// and parameter blocks as they are; ParamArea::Clear() resets the records too.
void Firmware::ResetEepromRecords() { params_.eeprom.Reset(); }

void Firmware::SetAxisDefaults(int axis) { ParamTables(*this).SetAxisDefaults(axis); }

void Firmware::SetGroupDefaults(int group) { ParamTables(*this).SetGroupDefaults(group); }

AxisReadBackSettings Firmware::ReadBackSettings(int axis) const {
  return params_.axis[axis].ReadBackSettings();
}

// Puts every block back to its member defaults. Resetting the CAM store also zeroes the loaded
// flags and use counts, so a table must be written again before use. Clearing a latch buffer only
// drops its count and head. The emergency word is zeroed here without touching the register map.
void ParamArea::Clear() {
  for (auto& a : axis) a = AxisParamBlock{};
  for (auto& g : group) g = GroupParamBlock{};
  robot = RobotParams{};
  eeprom.Reset();
  cam.Reset();
  for (auto& l : latch) l.Clear();
  emg_word = 0;
}

// ---- The processor ----

void ParamTables::ProcessSystemCommand() {
  SharedBlock& shared = fw_.Shared();
  SystemHandshake& hs = shared.system_handshake;
  const std::uint32_t host = AtomicLoad(hs.host);
  const std::uint32_t ack = AtomicLoad(hs.ack, std::memory_order_relaxed);
  // Equal words mean no command is waiting, so an idle call ends after two loads and leaves the
  // block alone.
  if (host == ack) return;

  // Id, index, set flag, sub-index and word count, then no more data words
  // than the block holds.
  SystemCommandBlock& c = fw_.Shadow().system_command;
  // The header comes first because its word count sets how much data to copy. From here on the
  // handlers work on this private copy, so a value that was checked cannot change under them if
  // the host writes the block again.
  SharedLoad(&c, &shared.system_command, 12);
  if (c.word_count > kMaxDataWords) c.word_count = kMaxDataWords;
  SharedLoad(c.data, shared.system_command.data, 4 * c.word_count);

  const bool set = c.set_flag == 1;
  // A read answers one word and a set none unless the handler changes the count through the
  // reference, as EepromRead does with 2.
  std::uint32_t answer = set ? 0 : 1;
  FwResult result;
  // Only the axis and group classes have their index checked here. Device commands use the index
  // for different things, a CAM table or an EEPROM record, so their stores check it.
  if (IsDeviceParam(c.id)) {
    result = Device(c, set, answer);
  } else if (IsAxisParam(c.id)) {
    result = c.index >= fw_.AxisCount() ? MVX_ERR_AX_INVALID_PHYSICAL_AXIS
                                        : Axis(c.index, c, set, false, answer);
  } else if (IsGroupParam(c.id)) {
    result = c.index >= fw_.GroupCount() ? MVX_ERR_GP_NOT_FOUND_IN_DEVICE
                                         : Group(c.index, c, set, false, answer);
  } else {
    // Classes 0xC00 to 0xF00 have no table; answering "not served" keeps
    // the previous command's result from reading as this one's.
    result = MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
  }
  // A refused command answers no data.
  if (result != MVX_SUCCESS) answer = 0;
  // Keeps the store below inside the block, whatever count a handler has set.
  if (answer > kMaxDataWords) answer = kMaxDataWords;

  c.result = result;
  // Data and result must be in place before the acknowledge flips: its release order makes them
  // visible to a host that sees the new value. The word alternates, 0 to 1 and 1 to 0, which makes
  // it equal to the host's word again.
  if (answer != 0) SharedStore(shared.system_command.data, c.data, 4 * answer);
  SetSharedField(shared.system_command.result, result);
  AtomicStore(hs.ack, ack == 0 ? 1u : 0u, std::memory_order_release);
}

// ---- Device table ----

namespace {

// The read-only words of the device table and where each value comes from:
// a word of the model's device information, the model's extra word, or a
// fixed value.
enum class DevWordSource : std::uint8_t { kInfo, kExtra, kFixed };
// One row per id; value is ignored for a kExtra row, which reads the model's extra word instead.
struct DeviceWordRow {
  std::uint16_t id;
  DevWordSource source;
  std::uint32_t value;  // the device-information word, or the fixed value
};
// An id listed here is answered before the switch in Device() is reached, and a set of it is
// refused as read-only. A new word needs only a row.
constexpr DeviceWordRow kDeviceWords[] = {
    {FWP_DEV_MOTION_FEATURE_FLAGS, DevWordSource::kInfo, kDevInfoMotionFeatures},
    {FWP_DEV_AXIS_COUNT, DevWordSource::kInfo, kDevInfoAxisCount},
    {FWP_DEV_IO_FEATURE_FLAGS, DevWordSource::kInfo, kDevInfoIoFeatures},
    {FWP_DEV_4, DevWordSource::kInfo, kDevInfo4},
    {FWP_DEV_5, DevWordSource::kInfo, kDevInfo5},
    {FWP_DEV_6, DevWordSource::kInfo, kDevInfo6},
    {FWP_DEV_9, DevWordSource::kInfo, kDevInfoLatchBufCapacity},
    {FWP_DEV_EMG_FEATURE_FLAGS, DevWordSource::kInfo, kDevInfoEmgFeatures},
    {FWP_DEV_7, DevWordSource::kFixed, 4},
    {FWP_DEV_8, DevWordSource::kFixed, 2000},
    {FWP_DEV_10, DevWordSource::kFixed, kFwVersionWord},
    {FWP_DEV_50, DevWordSource::kExtra, 0},
    {FWP_DEV_51, DevWordSource::kExtra, 0},
    {FWP_DEV_52, DevWordSource::kFixed, 0},
    {FWP_DEV_54, DevWordSource::kFixed, 0},
    {FWP_DEV_55, DevWordSource::kFixed, 0},
    {FWP_DEV_56, DevWordSource::kFixed, 0},
    {FWP_DEV_FW_VERSION, DevWordSource::kFixed, kFwVersionNumber},
};

// Null means the id is not a plain read-only word, and Device() goes on to its switch.
const DeviceWordRow* FindDeviceWord(std::uint16_t id) {
  for (const DeviceWordRow& r : kDeviceWords) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// The bit in emg_word is what a read answers, and the register map is what acts on it, so a set
// updates both. A value above 1 is refused before either changes.
FwResult EmgLogic(ParamArea& p, AsicRegisterMap& regs, SystemCommandBlock& c, bool set) {
  if (!set) {
    c.data[0] = (p.emg_word & kEmgLogicBit) ? 1 : 0;
    return MVX_SUCCESS;
  }
  const std::uint32_t value = c.data[0];
  if (value > 1) return MVX_ERR_AX_INVALID_PROPERTY_VALUE;
  p.emg_word = value ? (p.emg_word | kEmgLogicBit) : (p.emg_word & ~kEmgLogicBit);
  regs.SetEmergencyLogic(value == 1);
  return MVX_SUCCESS;
}

// No copy is kept in the parameter area: the register map holds the time, and its refusal of a
// value becomes the error.
FwResult EmgFilterTime(AsicRegisterMap& regs, SystemCommandBlock& c, bool set) {
  if (!set) {
    c.data[0] = regs.FilterTime(0, 0);
    return MVX_SUCCESS;
  }
  return regs.SetFilterTime(0, 0, c.data[0]) ? MVX_SUCCESS : MVX_ERR_AX_INVALID_PROPERTY_VALUE;
}

// The index is the table and the sub-index the point. A point takes 18 data words, 72 bytes, the
// nine doubles of one CamPoint. Device() passes only three ids here, so what falls through is the
// table init.
FwResult CamCommand(ParamArea& p, SystemCommandBlock& c) {
  if (c.id == FWP_CAM_POINT) return p.cam.SetPoint(c.index, c.sub_index, c.data);
  if (c.id == FWP_CAM_CONFIG) {
    CamConfigData data;
    std::memcpy(&data, c.data, sizeof data);
    // A loaded table made periodic must end where it starts.
    if (data.periodic != 0 && c.index < CamStore::kTables) {
      // The index test above must come first, since table() does not check it. The ends can be
      // compared only once all points are loaded, and in unscaled slave values, as no coupling's
      // scale is known here. A table in use skips the comparison so that SetConfig answers with
      // the in-use error.
      const CamTable& t = p.cam.table(c.index);
      if (t.info.loaded != 0 && t.info.in_use == 0 && !FwCamEndsMeet(t, 1.0f)) {
        return MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE;
      }
    }
    return p.cam.SetConfig(c.index, data);
  }
  return p.cam.Init(c.index, c.data[0], c.data[1]);
}

// The data words arrive holding the two keys and leave holding the record's data. The local buffer
// keeps them unchanged when the read is refused.
FwResult EepromRead(ParamArea& p, SystemCommandBlock& c, std::uint32_t& answer) {
  std::uint32_t out[2];
  const FwResult r = p.eeprom.Read(c.index, c.data[0], c.data[1], out);
  if (r != MVX_SUCCESS) return r;
  c.data[0] = out[0];
  c.data[1] = out[1];
  answer = 2;
  return MVX_SUCCESS;
}

}  // namespace

FwResult ParamTables::Device(SystemCommandBlock& c, bool set, std::uint32_t& answer) {
  const ModelProfile* m = fw_.Model();
  ParamArea& p = fw_.Params();
  AsicRegisterMap& regs = fw_.Registers();
  // Without a model every information word reads 0, so the feature tests below fail and the
  // emergency commands are refused.
  const auto info = [&](std::size_t w) -> std::uint32_t { return m ? m->device_info[w] : 0; };

  if (const DeviceWordRow* row = FindDeviceWord(c.id)) {
    if (set) return MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;
    switch (row->source) {
      case DevWordSource::kInfo: c.data[0] = info(row->value); break;
      case DevWordSource::kExtra: c.data[0] = m ? m->extra : 0; break;
      case DevWordSource::kFixed: c.data[0] = row->value; break;
    }
    return MVX_SUCCESS;
  }
  // Bit 0 admits the logic setting and bit 1 the filter time; each refuses with its own error
  // code.
  const std::uint32_t emg_features = info(kDevInfoEmgFeatures);
  switch (c.id) {
    case FWP_DEV_530:
      if (set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      c.data[0] = regs.DeviceStatus();
      return MVX_SUCCESS;
    case FWP_DEV_EMG_LOGIC:
      if ((emg_features & 0x1) == 0) return MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;
      return EmgLogic(p, regs, c, set);
    case FWP_DEV_EMG_FILTER_TIME:
      if ((emg_features & 0x2) == 0) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      return EmgFilterTime(regs, c, set);
    case FWP_DEV_563: case FWP_DEV_564: case FWP_DEV_565:
      // A set is accepted and stores nothing, so a later read still answers the fixed 17 or 1.
      if (set) return MVX_SUCCESS;
      if (c.id == FWP_DEV_565) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      c.data[0] = c.id == FWP_DEV_563 ? 17u : 1u;
      return MVX_SUCCESS;
    case FWP_CAM_POINT: case FWP_CAM_CONFIG: case FWP_CAM_TABLE_INIT:
      if (!set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      // CamStore relies on this feature test and does not repeat it.
      if ((fw_.MotionFeatures() & kMotionFeatCam) == 0) return MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;
      return CamCommand(p, c);
    case FWP_EVENT_ENABLE:
      if (!set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      // Only the low byte counts: 0x101 arrives as 1, and 0x100 as 0.
      fw_.SetEventReporting(static_cast<std::uint8_t>(c.data[0] & 0xFF));
      return MVX_SUCCESS;
    case FWP_EEPROM_WRITE:
      if (!set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      // The four words are key 0, key 1, data 0 and data 1; the store checks the index and the
      // key.
      return p.eeprom.Write(c.index, c.data);
    case FWP_EEPROM_READ:
      if (set) return MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;
      return EepromRead(p, c, answer);
    case FWP_MDAQ_CONFIG: case FWP_MDAQ_START: case FWP_MDAQ_STOP: case FWP_MDAQ_RESET:
    case FWP_MDAQ_STATUS: case FWP_MDAQ_DATA:
      return fw_.SamplerCommand(c, set, answer);
    case FWP_DEV_785:
      // An EEPROM write is always over at once: 0, with the data word as it
      // came.
      if (set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      return MVX_SUCCESS;
    case FWP_CYL_CREATE: case FWP_CYL_FWD_INP_CFG: case FWP_CYL_BWD_INP_CFG: case FWP_CYL_FWD_INP_EXTRA:
    case FWP_CYL_BWD_INP_EXTRA: case FWP_CYL_MOVE: case FWP_CYL_STOP: case FWP_CYL_STATUS:
    case FWP_DEV_812: case FWP_DEV_813: case FWP_DEV_814:
      return fw_.CylinderCommand(c, set, answer);
    default:
      return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
  }
}

}  // namespace simcard::fw
