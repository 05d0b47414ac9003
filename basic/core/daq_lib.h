#pragma once
// The runtime's one adapter to the outside data-acquisition library lyndaq
// ("lyndaq.dll", loaded from beside the runtime on first use, never
// unloaded): only this file knows the library's table slots. Every call
// answers as if nothing is installed while the library or its entry is
// missing: no control, no items, and a failure code for bit operations.
#include <cstdint>
#include <string>

namespace zeb::daq {

using Control = void*;
using Collection = void*;
using Item = void*;

// Kinds of controls.
inline constexpr std::uint32_t kOutputSide = 64;
inline constexpr std::uint32_t kInputSide = 32;

// Description characters of the selection record, NUL included.
inline constexpr int kDescriptionChars = 64;

// The record that names a card when a control is bound to it (a layout of
// the library).
struct Selection {
  std::int32_t first = -1;
  std::uint32_t second = 3;
  std::uint32_t third = 0;
  char16_t description[kDescriptionChars] = {};
};
static_assert(sizeof(Selection) == 140);
// The record for a card's description (cut to 63 characters).
Selection SelectionFor(const std::string& description);
// "<model>,BID#<board id>", the form the library describes a card in.
std::string CardDescription(const std::string& model, std::uint32_t board_id);

// True once the library and its entry were found (loading on first use).
bool Loaded();
// The library's file name; tests point it elsewhere before the first use.
void SetLibraryName(const std::string& name);

// The result of a call that could not be made (no library).
inline constexpr std::uint32_t kNoLibrary = 0xB0001000u;  // ZEB_ERR_NO_CARD

Control NewControl(std::uint32_t kind);  // nullptr without the library
void DisposeControl(Control c);
Collection InstalledDevices(Control c);  // nullptr without the library
void DisposeCollection(Collection c);
std::int32_t Count(Collection c);  // 0 for none
Item ItemAt(Collection c, std::int32_t index);
// The UTF-16 description of an installed-device item, as narrow (UTF-8) text.
std::string Description(Item item);

std::uint32_t Bind(Control c, const Selection& record);
std::uint32_t PortCount(Control c);  // the low 16 bits of the library's answer
Collection PortItems(Control c);
std::uint32_t ApplyPortByte(Item port, std::uint8_t value);
std::uint32_t ReadInputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t* out);
std::uint32_t WriteOutputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t value);
std::uint32_t ReadOutputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t* out);

// A control of kind 64 with its installed-device collection, disposed
// (collection, then control) however the scope is left.
class InstalledList {
 public:
  InstalledList();
  ~InstalledList();
  InstalledList(const InstalledList&) = delete;
  InstalledList& operator=(const InstalledList&) = delete;
  std::int32_t count() const { return Count(devices_); }
  std::string description(std::int32_t index) const { return Description(ItemAt(devices_, index)); }

 private:
  Control control_ = nullptr;
  Collection devices_ = nullptr;
};

}  // namespace zeb::daq
