#pragma once
// Writes binary path files the way an application's tool would: the path
// count, four unread bytes, then records of 48 + 8 * axes bytes (command,
// merge mode, six unread bytes, fh, fl, three centre values, one end value
// per device axis), little-endian.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mvxtest {

struct PathFileRecord {
  PathFileRecord(std::uint8_t command_, double fh_, std::vector<double> end_, std::vector<double> centre_ = {},
                 double fl_ = 0.0, std::uint8_t merge_ = 0)
      : command(command_), fh(fh_), end(std::move(end_)), centre(std::move(centre_)), fl(fl_), merge(merge_) {}
  std::uint8_t command = 0;
  double fh = 0.0;
  std::vector<double> end;     // padded with zeros to the device's axis count
  std::vector<double> centre;  // up to three values
  double fl = 0.0;
  std::uint8_t merge = 0;
};

// The bytes of a file with the given head count and records.
inline std::vector<unsigned char> PathFileBytes(std::uint32_t count, unsigned axes,
                                                const std::vector<PathFileRecord>& records) {
  const std::size_t r = 48 + 8 * static_cast<std::size_t>(axes);
  std::vector<unsigned char> out(8 + r * records.size(), 0);
  std::memcpy(out.data(), &count, 4);
  out[4] = 0xA5;  // not read
  for (std::size_t k = 0; k < records.size(); ++k) {
    unsigned char* p = out.data() + 8 + k * r;
    const PathFileRecord& rec = records[k];
    p[0] = rec.command;
    p[1] = rec.merge;
    std::memset(p + 2, 0x5A, 6);  // not read
    std::memcpy(p + 8, &rec.fh, 8);
    std::memcpy(p + 16, &rec.fl, 8);
    for (std::size_t i = 0; i < rec.centre.size() && i < 3; ++i) std::memcpy(p + 24 + 8 * i, &rec.centre[i], 8);
    for (std::size_t i = 0; i < rec.end.size() && i < axes; ++i) std::memcpy(p + 48 + 8 * i, &rec.end[i], 8);
  }
  return out;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A complete file: N = records - 1.
inline bool WritePathFile(const std::string& path, unsigned axes, const std::vector<PathFileRecord>& records) {
  return WriteFileBytes(path, PathFileBytes(static_cast<std::uint32_t>(records.size() - 1), axes, records));
}

}  // namespace mvxtest
