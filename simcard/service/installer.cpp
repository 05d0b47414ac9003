/*
 * Keeps the two records of a simulated card: a service entry, handled through the platform's
 * service manager, and a device key in the registry. The service functions and the registry
 * functions do not call each other, so a full install or removal takes a call to both sides. Each
 * service function opens the service manager first and gives up when that fails. Writing, deleting
 * and looking up the device entry all take their path from DeviceKeyPath, so they address the same
 * key for a given device number.
 */
#include "simcard/service/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "simcard/service/service_names.h"

namespace simcard::service {

namespace {

// The argument is used as the printf format itself, so it must hold exactly one %d for the error
// number.
bool ManagerOpens(const char* failure_format) {
  int err = platform::OpenServiceManager();
  if (err != 0) {
    std::fprintf(stderr, failure_format, err);
    return false;
  }
  return true;
}

// The value written is the whole zero-filled field, not just the text. Text of 100 characters or
// more is cut to 99, which keeps a terminating zero in the field.
platform::RegStatus WriteTextField(platform::RegistryKey& key, const char* name, const std::string& text) {
  char field[kRegistryTextField] = {};
  std::snprintf(field, sizeof field, "%s", text.c_str());
  return key.WriteStringBytes(name, field, sizeof field);
}

}  // namespace

// The base path already ends in a backslash, so the device's key name is appended without a
// separator.
std::string DeviceKeyPath(std::uint32_t device_number) {
  return std::string(kMotionDeviceKey) + DeviceKeyNameOf(device_number);
}

// False also covers a service manager that did not open, so it does not prove the service is
// absent.
bool IsServiceInstalled(const std::string& service_name) {
  if (!ManagerOpens("OpenSCManager failed (%d)\n")) return false;
  return platform::FindService(service_name) == 0;
}

bool InstallService(const std::string& service_name, const std::string& display_name,
                    const std::vector<std::string>& command) {
  if (!ManagerOpens("OpenSCManager failed (%d)\n")) return false;
  platform::ServiceConfig config;
  config.name = service_name;
  config.display_name = display_name;
  config.command = command;
  config.service_type = platform::kServiceOwnProcess;
  config.start_type = platform::kStartAuto;
  config.error_control = platform::kErrorControlNormal;
  return platform::CreateService(config) == 0;
}

bool StopAndDeleteService(const std::string& service_name) {
  if (!ManagerOpens("OpenSCManager ERROR:%d\n")) return false;
  int err = platform::FindService(service_name);
  if (err != 0) {
    std::fprintf(stderr, "OpenService ERROR:%d\n", err);
    return false;
  }
  platform::ServiceStatus status;
  err = platform::QueryServiceStatus(service_name, &status);
  if (err != 0) {
    std::fprintf(stderr, "QueryServiceStatus ERROR:%d\n", err);
    return false;
  }
  // A service that is already stopped gets no stop request and goes straight on to deletion.
  if (status.state != platform::ServiceState::kStopped) {
    err = platform::ControlService(service_name, platform::ServiceControl::kStop);
    if (err != 0) {
      std::fprintf(stderr, "ControlService ERROR:%d\n", err);
      return false;
    }
  }
  std::fprintf(stderr, "Service stopped successfully\n");
  err = platform::DeleteService(service_name);
  if (err != 0) {
    std::fprintf(stderr, "DeleteService ERROR:%d\n", err);
    return false;
  }
  std::fprintf(stderr, "DeleteService success:%d\n", 0);
  return true;
}

bool WriteDeviceConfigToRegistry(std::uint32_t device_number, const std::string& device_name,
                                 const std::string& service_name) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Create(DeviceKeyPath(device_number), &key) != platform::RegStatus::kOk) return false;
  // The pipe name is derived from the device number alone and is stored below under the value name
  // GUID.
  char pipe_name[kPipeNameBufferSize] = {};
  BuildPipeName(device_number, pipe_name, sizeof pipe_name);
  using platform::RegStatus;
  // In this order; the first failure ends the write.
  if (WriteTextField(key, "DevName", device_name) != RegStatus::kOk) return false;
  if (key.WriteDword("DevNumber", device_number) != RegStatus::kOk) return false;
  if (key.WriteString("DLL_NAME", kDriverLibraryName) != RegStatus::kOk) return false;
  if (WriteTextField(key, "ServiceName", service_name) != RegStatus::kOk) return false;
  if (WriteTextField(key, "GUID", pipe_name) != RegStatus::kOk) return false;
  for (const char* name : {"IOBase", "BusNumber", "SlotNumber", "Irq"}) {
    if (key.WriteDword(name, 0) != RegStatus::kOk) return false;
  }
  return true;
}

int DeleteDeviceConfigFromRegistry(std::uint32_t device_number) {
  // The whole key goes, with whatever subkeys it holds: a key left behind
  // would still list the card as installed.
  switch (platform::RegistryKey::Delete(DeviceKeyPath(device_number), true)) {
    case platform::RegStatus::kOk:
    case platform::RegStatus::kNotFound:
      return 0;
    case platform::RegStatus::kBusy:
      return EBUSY;
    case platform::RegStatus::kInvalid:
      return EINVAL;
    // Statuses without a case of their own are folded into EIO, so a new one still reports
    // failure.
    default:
      return EIO;
  }
}

bool DeviceConfigExists(std::uint32_t device_number) {
  return platform::RegistryKey::Exists(DeviceKeyPath(device_number));
}

}  // namespace simcard::service
