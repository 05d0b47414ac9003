#pragma once
// Resets of VR registers and digital outputs to the values of the BASIC
// project's files ZebVR.xml and ZebVarDetail.xml, in ZEB/ZEB_Work_Project
// beside the current directory.
#include <cstdint>
#include <string>

namespace zeb {

std::string GetVrXmlPath();         // "ZEB/ZEB_Work_Project/ZebVR.xml"
std::string GetVarDetailXmlPath();  // "ZEB/ZEB_Work_Project/ZebVarDetail.xml"

void ResetVrFromXml(const std::string& path, std::uint32_t start, std::uint32_t count);
void ResetOutputsFromXml(const std::string& path, std::uint32_t start, std::uint32_t count);

// Switches one global digital output through its card (the card's own
// output or an axis output); a failure goes to the system error word and
// the last message.
void WriteResetOutput(std::uint16_t channel, std::uint8_t value);

}  // namespace zeb
