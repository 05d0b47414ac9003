#pragma once
// How every part of the runtime records a failure: a code in a shared error
// word, a text in this process's last message, and for the start-up steps a
// detail text that the code's message ends with. Several threads of one
// process report (a waiter and the thread that cancels it): the texts are
// kept under one lock.
#include <cstdint>
#include <string>

#include "basic/core/error_codes.h"

namespace zeb {

// LastMessage: empty when the library is loaded.
std::string LastMessage();
void ReportMessage(const std::string& text);

// SystemErrorWord = code, then ReportMessage(text).
void ReportError(std::uint32_t code, const std::string& text);

// The text of a code: the runtime's own for its codes, else the motion
// API's (at most 127 characters); a code nobody knows reads "Unknown error
// code <hex>".
std::string CodeText(std::uint32_t code);
// ReportMessage(CodeText(code)).
void ReportMvxError(std::uint32_t code);

// ReportMessage(text + " : " + the motion API's text of an invalid input
// parameter).
void ReportParamError(const std::string& text);

// The error word of every base axis below 32 = code; answers the code.
std::uint32_t SetBaseAxesError(std::uint32_t code);
void ReportBaseAxesError(std::uint32_t code);

// Error word of one axis (0 to 31; other numbers have none).
void SetAxisError(int axis, std::uint32_t code);

// Whether this process reaches a runtime: its view of the segment is
// mapped and a host has initialised the runtime in it.
bool RuntimeAttached();
// The failure of a statement in a process that reaches no runtime:
// ZEB_ERR_NOT_INITIALIZED in the system error word and its text as the
// last message.
void ReportNotAttached();

// The detail texts.
std::string DetailText(ErrorDetail which);
void SetDetailText(ErrorDetail which, const std::string& text);

// The message of a code as ZEB_GetBasicErrorMessage gives it; false for a
// code nobody knows.
bool BasicErrorMessage(std::uint32_t code, std::string* message);

// A code in lower-case hexadecimal without a prefix, as message texts carry it.
std::string HexCode(std::uint32_t code);

}  // namespace zeb
