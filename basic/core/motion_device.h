#pragma once
// The runtime's object for one configured motion card inside one process:
// its motion API handles (card, axes, cylinders), the axis and cylinder
// configuration copied from the card's record, and its channel ranges.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "mvx/types.h"

namespace platform {
class Event;
}

namespace zeb {

// The named events of an axis, in this order.
enum AxisEventKind : int { kEventMotionDone = 0, kEventCompared, kEventLatched, kEventBufferLatched };
inline constexpr int kAxisEventKinds = 4;
// Group event slots of a card.
inline constexpr int kGroupSlots = 4;
using EventHandle = std::shared_ptr<platform::Event>;

struct AxisEntry {
  std::uint16_t axis_id = 0;
  std::uint16_t phy_id = 0;
  std::uint16_t record = 0;  // position of its AxisCfg record in the card's
  MvxHandle handle = nullptr;
  // Motion done, compared, latched, buffer latched (empty until made).
  EventHandle events[kAxisEventKinds];
  // Bytes 8 to 551 of the axis's configuration record (PPU to KillDec).
  std::uint8_t cfg[544] = {};
  // The configured HomeMode word (record offset 176).
  std::uint32_t home_mode() const {
    std::uint32_t v;
    std::memcpy(&v, cfg + 176 - 8, sizeof v);
    return v;
  }
};

struct CylinderEntry {
  std::uint16_t id = 0;
  std::uint16_t index = 0;  // on the card
  std::uint32_t outputs[2] = {0, 0};
  std::uint32_t output_count = 0;
  std::uint32_t fwd_mode = 0, bwd_mode = 0;
  std::uint32_t fwd_input = 0, bwd_input = 0;
  std::uint32_t fwd_delay = 0, bwd_delay = 0;
  std::uint32_t fwd_warn = 0, bwd_warn = 0;
  std::uint32_t fwd_axis = 0, bwd_axis = 0;
  double fwd_position = 0.0, bwd_position = 0.0;
  MvxHandle handle = nullptr;
  EventHandle event;  // motion done (empty until made)
};

// A group of this process on the card, keyed by its group index.
struct GroupEntry {
  std::uint16_t index = 0;
  std::uint16_t mask = 0;        // bit p for each member of PhyID p
  std::uint32_t axis_count = 0;  // base axes when it was made: the element count of its calls
  std::uint16_t card_group = 0;  // the card's number for it (property 706): its event and record slot
  MvxHandle handle = nullptr;
};

// The 16-byte GroupCfg record of a card: in use, group index, card group
// number, axis mask, axis count, a last word.
struct GroupCfgRecord {
  std::uint32_t in_use = 0;
  std::uint16_t index = 0;
  std::uint16_t card_group = 0;
  std::uint16_t mask = 0;
  std::uint16_t axis_count = 0;
  std::uint32_t last = 0;
};
static_assert(sizeof(GroupCfgRecord) == 16);

// A channel range: first global channel, count, enabled flag.
struct ChannelRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t enabled = 0;
  bool Holds(std::uint32_t c) const { return c >= first && c - first < count; }
};

class MotionDevice {
 public:
  // From a MotionCardInfo record of the segment.
  explicit MotionDevice(const std::uint8_t* record);
  ~MotionDevice();
  MotionDevice(const MotionDevice&) = delete;
  MotionDevice& operator=(const MotionDevice&) = delete;

  // The card, then its axes in ascending AxisID order; the first failure's
  // code (what was opened stays open).
  std::uint32_t Open();
  // Every axis, then the card, however many fail: the first failure's code.
  // The event handles are closed with them.
  std::uint32_t Close();

  // The card's motion events (mask 0x47 per axis, groups {0xFFFF, 0, 0}).
  std::uint32_t EnableMotionEvents() const;
  // Each cylinder's events, in id order; the first failure's code.
  std::uint32_t EnableCylEvents() const;
  // The id of the first cylinder (id order) with this index on the card: 0,
  // or 1 when none has it.
  int FindCyl(std::uint16_t index, std::uint16_t* id) const;

  bool HasAxis(std::uint16_t axis) const { return axes_.count(axis) != 0; }
  // A global channel as this card serves it: axis -1 and the bit for a
  // channel of the card itself, else the axis number and its bit (outputs
  // bits 4 to 7). kind 3 is output, any other value input.
  bool MapIoChannel(std::uint32_t channel, std::uint32_t kind, std::uint16_t* bit, std::int16_t* axis) const;

  // Writes the emergency-stop logic and filter time; always 0 (a refused
  // write leaves its id in failed_property_id).
  std::uint32_t ApplyEmgConfig();
  // Writes the 104 configured properties of the axis in their order; always
  // 0. A refused write does not stop the others: its id goes to
  // failed_property_id, and the axis's first refusal is told.
  std::uint32_t ApplyAxisConfig(std::uint16_t axis, std::uint32_t* first_failed_id, std::uint32_t* first_failed_code);
  // The card's own code of a global input channel, checked to be this
  // card's: 0, ZEB_ERR_CYL_DI_CFG or ZEB_ERR_CYL_DI_CARD.
  std::uint32_t CheckCylDi(std::uint32_t* channel) const;
  // Sets the input configuration of one direction of a cylinder of the
  // card: the global input channel checked and, with the global axis, made
  // the card's own before the motion API call; its code.
  std::uint32_t CylSetInpCfg(std::uint16_t cylinder, bool backward, std::uint32_t mode, std::uint32_t delay,
                             std::uint32_t input, std::uint32_t warn, std::uint32_t axis, double position) const;

  // One motion API call on the handle of one of the card's axes (two for
  // the couplings), the other arguments unchanged. An axis the card does
  // not hold passes no handle: the motion API answers an invalid handle.
  std::uint32_t SetAxisProperty(std::uint16_t axis, std::uint32_t id, const void* value, std::uint32_t length) const;
  std::uint32_t AxGetCmdPosition(std::uint16_t axis, double* out) const;
  std::uint32_t AxGetActualPosition(std::uint16_t axis, double* out) const;
  std::uint32_t AxGetCmdVelocity(std::uint16_t axis, double* out) const;
  std::uint32_t AxGetState(std::uint16_t axis, std::uint16_t* out) const;
  std::uint32_t AxGetMotionStatus(std::uint16_t axis, std::uint32_t* out) const;
  std::uint32_t AxGetMotionIO(std::uint16_t axis, std::uint32_t* out) const;
  std::uint32_t AxDoSetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t value) const;
  std::uint32_t AxDoGetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t* out) const;
  std::uint32_t AxDiGetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t* out) const;
  std::uint32_t GearInAx(std::uint16_t slave, std::uint16_t master, std::int32_t numerator, std::int32_t denominator,
                         std::uint32_t flag1, std::uint32_t flag2) const;
  std::uint32_t GantryInAx(std::uint16_t slave, std::uint16_t master, std::uint16_t value,
                           std::uint16_t direction) const;
  std::uint32_t CamInAx(std::uint16_t slave, std::uint16_t master, std::uint32_t table, double a, double b,
                        std::uint32_t v1, std::uint32_t v2, std::uint32_t v3, std::uint32_t v4, std::uint32_t v5) const;

  // Creates the card's cylinders (the motion API's handles); the first
  // failure's code.
  std::uint32_t CreateCyl();
  // The channel codes of a cylinder's outputs, checked to be this card's.
  std::uint32_t CheckCylDo(const std::uint32_t* channels, std::uint32_t count, std::uint32_t* codes) const;

  // Interpolation groups (interp_group.cpp). CreateGroup makes the group of
  // cfg's index, mask and count and fills in its in-use word and card group
  // number: 0 or the motion API's code (a group made half way is closed).
  std::uint32_t CreateGroup(GroupCfgRecord* cfg);
  // Closes the group, after its motion when wait_first is 1: 0, the motion
  // API's code or ZEB_ERR_EVENT_CHECK (a failed wait). The group leaves the
  // table once the card closed it, even after a failed wait.
  std::uint32_t CloseGroup(std::uint16_t index, std::uint16_t wait_first);
  std::uint32_t ResetPath(std::uint16_t index);
  // The axis's position in the group's member arrays (its rank among the
  // members by PhyID); false when it is no member or the card cannot say.
  bool GetGroupAxisSlot(std::uint16_t index, std::uint16_t axis, std::uint32_t* slot) const;
  const GroupEntry* FindGroup(std::uint16_t index) const;
  MvxHandle GroupHandle(std::uint16_t index) const;
  std::uint32_t TangentInGp(std::uint16_t axis, std::uint16_t index, const std::int16_t* start, std::uint8_t plane,
                            std::uint16_t direction) const;

  // Path link (path_link.cpp): each scales its values by the axes' pulses
  // per unit and writes one mailbox; MVX_ERR_INVALID_INPUT_PARAM for an
  // axis without a factor or a value that no 32-bit word holds.
  std::uint32_t PathLinkInitAxes(std::uint16_t a, std::uint16_t b, const double* p, const double* q) const;
  std::uint32_t PathLinkInitRatio(std::uint16_t a, std::uint16_t b, double r0, double r1, double r2) const;
  // l: four values, scaled in place.
  std::uint32_t PathLinkInitLimits(std::uint16_t m, double* l, double x) const;
  std::uint32_t PathLinkSetProcBuffer(std::uint16_t c, std::uint16_t a, std::uint16_t b, const double* v,
                                      double s) const;
  std::uint32_t PathLinkStart(std::uint16_t axis, std::uint16_t index) const;

  MvxHandle handle() const { return handle_; }
  std::uint32_t device_number() const { return device_number_; }
  const std::string& name() const { return name_; }
  std::uint32_t axis_count() const { return axis_count_; }
  std::uint32_t first_axis() const { return first_axis_; }
  std::uint32_t cyl_count() const { return static_cast<std::uint32_t>(cyls_.size()); }
  std::uint32_t emg_logic() const { return emg_logic_; }
  std::uint32_t emg_filter_time() const { return emg_filter_time_; }
  const std::map<std::uint16_t, AxisEntry>& axes() const { return axes_; }
  const std::map<std::uint16_t, CylinderEntry>& cylinders() const { return cyls_; }
  // For the event set-up, which stores the handles.
  std::map<std::uint16_t, AxisEntry>& axes_for_events() { return axes_; }
  std::map<std::uint16_t, CylinderEntry>& cylinders_for_events() { return cyls_; }
  const ChannelRange& own_inputs() const { return ranges_[0]; }
  const ChannelRange& own_outputs() const { return ranges_[1]; }
  const ChannelRange& axis_inputs() const { return ranges_[2]; }
  const ChannelRange& axis_outputs() const { return ranges_[3]; }
  MvxHandle AxisHandle(std::uint16_t axis) const;

  // Group motion-done events, one per card group number.
  EventHandle group_events[kGroupSlots];
  std::uint32_t failed_property_id = 0;
  // Set when a watch thread of this card could not be ended: the card is
  // then never closed under it.
  bool keep_open = false;
  std::int16_t path_link_master = -1;

 private:
  MvxHandle handle_ = nullptr;
  std::uint32_t device_number_ = 0;
  std::string name_;
  std::uint32_t axis_count_ = 0;
  std::uint32_t first_axis_ = 0;
  std::uint32_t emg_logic_ = 0;
  std::uint32_t emg_filter_time_ = 0;
  std::map<std::uint16_t, AxisEntry> axes_;
  std::map<std::uint16_t, GroupEntry> groups_;
  ChannelRange ranges_[4];
  std::map<std::uint16_t, CylinderEntry> cyls_;
};

// The channel code of a channel of the card itself at position c of its
// range: bit 24, port c / 8, bit c mod 8.
constexpr std::uint32_t CardChannelCode(std::uint32_t c) { return 0x01000000u + (c / 8) * 256 + (c % 8); }

}  // namespace zeb
