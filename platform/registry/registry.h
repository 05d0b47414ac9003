#pragma once
// The registry: a tree of keys with typed values, kept in one SQLite
// database (registry.db under the platform root) that several processes read
// and write at once. Only HKEY_LOCAL_MACHINE exists; paths are given below
// it ("SYSTEM\CurrentControlSet\Services\..."), a leading "HKLM\" or
// "HKEY_LOCAL_MACHINE\" and a trailing backslash are accepted. Key and value
// names compare without regard to letter case and keep the case they were
// created with.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegType : std::uint32_t {
  kNone = 0,
  kString = 1,  // REG_SZ: the bytes as written (normally text and its zero)
  kExpandString = 2,
  kBinary = 3,
  kDword = 4,  // REG_DWORD: 4 bytes, little-endian
  kMultiString = 7,
  kQword = 11,
};

enum class RegStatus {
  kOk,
  kNotFound,   // no such key or value (or the key was deleted meanwhile)
  kMoreData,   // the caller's buffer is too small; the size needed is reported
  kHasSubkeys, // a key with subkeys cannot be deleted without its tree
  kInvalid,    // a malformed path or name
  kBusy,       // a write waited its bounded time for another process's write transaction
  kFailed,     // the database could not be opened, read or written
};

const char* RegStatusText(RegStatus s);
const char* RegTypeName(RegType t);

struct RegValueInfo {
  std::string name;
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;
};

class RegistryKey {
 public:
  RegistryKey();
  ~RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens an existing key (the test that it exists). kNotFound when missing.
  static RegStatus Open(std::string_view path, RegistryKey* out);
  // True when the key opens; nothing is kept open.
  static bool Exists(std::string_view path);
  // Opens the key, creating it and any missing parents in one transaction.
  static RegStatus Create(std::string_view path, RegistryKey* out, bool* created = nullptr);
  // Deletes a key with its values. A key with subkeys answers kHasSubkeys
  // unless tree is set, in which case the whole tree goes.
  static RegStatus Delete(std::string_view path, bool tree = false);

  bool valid() const { return impl_ != nullptr; }
  // The key's path as stored: "HKLM\" and the names in their stored case.
  const std::string& path() const;
  void Close();

  // Reads a value's bytes into buf (capacity *size). On kOk and kMoreData,
  // *size is set to the value's length; on kMoreData nothing is copied.
  // buf may be null to ask for the size. type may be null.
  RegStatus ReadValue(std::string_view name, void* buf, std::uint32_t* size, RegType* type = nullptr) const;
  // Reads a whole value.
  RegStatus ReadValue(std::string_view name, RegValueInfo* out) const;
  // A REG_DWORD value (a value of another type or size answers kInvalid).
  RegStatus ReadDword(std::string_view name, std::uint32_t* out) const;
  // A REG_SZ value as text, up to its first zero byte.
  RegStatus ReadString(std::string_view name, std::string* out) const;

  // Each write is one transaction.
  RegStatus WriteValue(std::string_view name, RegType type, const void* data, std::size_t size);
  // REG_SZ with the text's bytes and a terminating zero.
  RegStatus WriteString(std::string_view name, std::string_view text);
  // REG_SZ as exactly the given bytes (for fixed-size, zero-padded fields).
  RegStatus WriteStringBytes(std::string_view name, const void* data, std::size_t size);
  RegStatus WriteDword(std::string_view name, std::uint32_t value);
  RegStatus DeleteValue(std::string_view name);

  // Subkey or value by index, in case-insensitive name order; kNotFound past
  // the end.
  RegStatus EnumSubkey(std::uint32_t index, std::string* name) const;
  RegStatus EnumValue(std::uint32_t index, RegValueInfo* out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The path of the registry database under the current platform root.
std::string RegistryFile();

}  // namespace platform
