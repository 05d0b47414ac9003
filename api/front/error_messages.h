#pragma once
// The message table of the result codes: one text per code that has one,
// and the shared text of the EtherCAT drive-error family.
#include <cstdint>
#include <span>

#include "mvx/error_codes.h"

namespace mvx::front {

struct ErrorText {
  MvxErrorCode code;
  const char* text;
};

// Every code that has a text of its own, in ascending order of code.
std::span<const ErrorText> ErrorTexts();

// Codes that EtherCAT drives report are passed on unchanged and share one
// text: every value but 0xFFFFFFFF with all bits of MVX_ERR_ECAT_DRIVE_ERROR.
constexpr bool IsEcatDriveError(MvxErrorCode code) {
  return code != 0xFFFFFFFFu && (code & MVX_ERR_ECAT_DRIVE_ERROR) == MVX_ERR_ECAT_DRIVE_ERROR;
}

// The text of a code, or nullptr for a value that has none.
const char* ErrorMessageText(MvxErrorCode code);

// Copies the text of a code into buffer[0 .. length-1], cut to length-1
// characters and zero-terminated. Answers 1 when it wrote, 0 (and leaves the
// buffer alone) for length 0 or a code without a text.
uint32_t CopyErrorMessage(MvxErrorCode code, char* buffer, uint32_t length);

}  // namespace mvx::front
