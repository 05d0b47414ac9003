#pragma once
// Installing and removing a simulated card: its registry device entry under
// the motion device key, and its service record.
#include <cstdint>
#include <string>
#include <vector>

namespace simcard::service {

// MotionDeviceKey, below HKEY_LOCAL_MACHINE.
inline constexpr const char kMotionDeviceKey[] = "SYSTEM\\CurrentControlSet\\Services\\KORVANE\\KrvMotion Device\\";
// The driver library that the motion API loads for every simulated card.
inline constexpr const char kDriverLibraryName[] = "KrvTessa.DLL";
// Each text value of the device entry is written as a zero-padded field of
// this many bytes.
inline constexpr std::size_t kRegistryTextField = 100;

// Console lines go to standard error; only the usage text goes to standard
// output.
bool IsServiceInstalled(const std::string& service_name);
bool InstallService(const std::string& service_name, const std::string& display_name,
                    const std::vector<std::string>& command);
bool StopAndDeleteService(const std::string& service_name);

bool WriteDeviceConfigToRegistry(std::uint32_t device_number, const std::string& device_name,
                                 const std::string& service_name);
// Deletes the card's device key with everything under it: 0 when the key
// is gone (also when there was none), else an errno value (EBUSY while
// another process holds the registry's write transaction).
int DeleteDeviceConfigFromRegistry(std::uint32_t device_number);
// Whether the card's device entry opens for reading.
bool DeviceConfigExists(std::uint32_t device_number);

// The full path of the device entry's key.
std::string DeviceKeyPath(std::uint32_t device_number);

}  // namespace simcard::service
