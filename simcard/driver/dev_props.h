#pragma once
// Device properties of the simulated card: the read-only facts of the
// feature block and of the open reply, the file versions of the service
// program and of this library, and the few firmware parameters reached by
// property id. The property exports (Mvx_GetProperty and its typed forms)
// dispatch on the handle's kind; this file holds the device side.
#include <cstdint>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/properties.h"
#include "platform/registry/version_marker.h"
#include "simcard/driver/feature_block.h"

namespace tessa {

// The private lengths of the typed exports.
inline constexpr std::uint32_t kTypedTextLength = 256;

// Reads and writes one word of a device parameter through the mailbox
// (index 0, sub-index 0, one word); each call answers the status.
class DevParamAccess {
 public:
  virtual ~DevParamAccess() = default;
  virtual MvxErrorCode Read(std::uint16_t id, std::uint32_t* word) = 0;
  virtual MvxErrorCode Write(std::uint16_t id, std::uint32_t word) = 0;
};

// What the device getter reads of the device record besides the mailbox.
struct DevPropFacts {
  const FeatureBlock* features = nullptr;
  std::uint64_t open_info_a = 0;  // open reply +0x08
  std::uint32_t open_info_b = 0;  // +0x10
  std::uint32_t open_info_c = 0;  // +0x14
  std::uint32_t open_info_d = 0;  // low half of +0x20
  std::uint32_t board_id = 0;     // +0x18
  std::string service_program;    // file of the card's service program ("" when unknown)
  std::string driver_library;     // file of this library
};

// The device getter and setter over those facts. A getter never stores more
// bytes than *len allows: a 4-byte property asked with a length below 4
// answers MVX_ERR_DATA_SIZE_WRONG with *len set to 4.
MvxErrorCode DevGetProperty(const DevPropFacts& facts, DevParamAccess& params, std::uint32_t id,
                            void* buffer, std::uint32_t* len);
MvxErrorCode DevSetProperty(DevParamAccess& params, std::uint32_t id, const void* buffer,
                            std::uint32_t len);

struct DevHandleBlock;

// The device getter and setter on a device record, through its pipe.
MvxErrorCode TessaDevGetProperty(DevHandleBlock& dev, std::uint32_t id, void* buffer, std::uint32_t* len);
MvxErrorCode TessaDevSetProperty(DevHandleBlock& dev, std::uint32_t id, const void* buffer,
                                 std::uint32_t len);

// ---- Version texts

// Four decimal numbers, each followed by a dot: major, the low 8 bits of
// minor, build, the low 8 bits of revision (1.0.3.2 gives "1.0.3.2.").
std::string FileVersionText(const platform::FileVersion& v);

// The four nibbles of the low 16 bits, from the top, each as one lower-case
// hex digit followed by a dot (0x1005 gives "1.0.0.5.").
std::string NibbleVersionText(std::uint32_t word);

// Copies text with its terminating zero when its length is below *len and
// answers 0; otherwise stores nothing and answers MVX_ERR_INVALID_INPUT_PARAM.
// Either way *len becomes the text's length + 1.
MvxErrorCode CopyVersionText(const std::string& text, void* buffer, std::uint32_t* len);

// The version text of a file: MVX_ERR_INVALID_INPUT_PARAM, with *len left
// alone, when the file carries no version; otherwise as CopyVersionText.
MvxErrorCode TessaFileVersionText(const std::string& path, void* buffer, std::uint32_t* len);

// The program file of a card's service: the first argument of the service
// record that the device's registry entry names ("ServiceName"); "" when
// either is missing.
std::string ServiceProgramPath(std::uint32_t device_number);

// The file of this library (the module that holds this code).
std::string DriverLibraryPath();

}  // namespace tessa
