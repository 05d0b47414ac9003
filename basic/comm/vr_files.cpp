#include "basic/comm/vr_files.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "basic/comm/export_guard.h"
#include "basic/comm/user_files.h"
#include "basic/comm/vr_region.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace fs = boost::filesystem;

namespace {

constexpr std::int64_t kMaxIndex = 65535;

enum class Format { kNone, kBas, kCsv };

// From the text after the last "." of the name as given (the whole name
// without a dot), in any case.
Format FormatOf(const char* name) {
  std::string ext = name;
  const std::size_t dot = ext.rfind('.');
  if (dot != std::string::npos) ext = ext.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "BAS") return Format::kBas;
  if (ext == "CSV") return Format::kCsv;
  return Format::kNone;
}

// The line forms a reader accepts, on a line without white space.
struct LineForms {
  boost::regex bas_plain, bas_exponent, csv_plain, csv_exponent;
};
const LineForms& Forms() {
  static const std::string bas = R"(^(VR)\([\d]+\)(=))";
  static const std::string plain = R"([+-]?[\d]+[\.]?[\d]*)";
  static const std::string exponent = R"([\+\-]?[\d]+([\.][\d]*)?([Ee][+-]?[\d]+)?)";
  static const LineForms forms{boost::regex(bas + plain, boost::regex::perl),
                               boost::regex(bas + exponent + "$", boost::regex::perl),
                               boost::regex("^" + plain + "," + plain + "," + "$", boost::regex::perl),
                               boost::regex("^" + plain + "," + exponent + "," + "$", boost::regex::perl)};
  return forms;
}

// The first run of digits of text, saturated past the largest index.
std::int64_t FirstDigits(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) == 0) ++i;
  std::int64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kMaxIndex) v = kMaxIndex + 1;
  }
  return v;
}

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

// A decimal number as the C library reads it, whatever the process's locale.
double ReadNumber(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

// Writes every byte or fails.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The lines go to a temporary beside the target, every write and the close
// checked, and the temporary is renamed over the target: the file is
// replaced whole or stays as it was, and no temporary is left.
bool WriteVr(const char* name, std::int32_t first, std::int32_t last) {
  if (name == nullptr || first < 0 || first > last || last > kMaxIndex) return false;
  const Format format = FormatOf(name);
  if (format == Format::kNone || !vr::Attached()) return false;
  UserPath target;
  if (!ResolveUserPath(name, &target) || target.is_folder()) return false;
  // What a writer killed in the middle of a write left here goes first.
  RemoveDeadTemporaries(target.path.parent_path(), false);
  fs::path temp;
  int fd = -1;
  // A name that a dead writer of the same process id left, and nothing
  // could remove, is passed over.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = TemporaryBeside(target.path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  std::string chunk;
  for (std::int64_t i = first; i <= last && ok; ++i) {
    const std::string value = FormatVrValue(vr::Read(static_cast<std::uint64_t>(i)));
    if (format == Format::kBas) {
      chunk += "VR(" + std::to_string(i) + ")=" + value + "\r\n";
    } else {
      chunk += std::to_string(i) + "," + value + ",\r\n";
    }
    if (chunk.size() >= 65536 || i == last) {
      ok = WriteAll(fd, chunk);
      chunk.clear();
    }
  }
  if (::close(fd) != 0) ok = false;
  boost::system::error_code ec;
  if (ok) {
    fs::rename(temp, target.path, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

// Every line accepted sets its register; the first line that is not
// accepted ends the reading with false, keeping what earlier lines set.
bool ReadVr(const char* name) {
  if (name == nullptr || FormatOf(name) == Format::kNone) return false;
  UserPath source;
  if (!ResolveUserPath(name, &source) || source.is_folder()) return false;
  std::ifstream in(source.path.string(), std::ios::binary);
  if (!in) return false;
  const LineForms& forms = Forms();
  std::string line;
  while (std::getline(in, line)) {
    std::string text;
    for (char c : line) {
      if (std::isspace(static_cast<unsigned char>(c)) == 0) text.push_back(c);
    }
    std::int64_t index = 0;
    std::string value;
    if (boost::regex_match(text, forms.bas_plain) || boost::regex_match(text, forms.bas_exponent)) {
      const std::size_t eq = text.find('=');
      index = FirstDigits(text.substr(0, eq));
      value = text.substr(eq + 1);
    } else if (boost::regex_match(text, forms.csv_plain) || boost::regex_match(text, forms.csv_exponent)) {
      const std::size_t comma = text.find(',');
      index = FirstDigits(text.substr(0, comma));
      value = text.substr(comma + 1, text.find(',', comma + 1) - comma - 1);
    } else {
      return false;
    }
    if (index > kMaxIndex) return false;
    vr::Write(static_cast<std::uint64_t>(index), ReadNumber(value));
  }
  return in.eof();
}

}  // namespace

std::string FormatVrValue(double value) {
  char buf[64];
  // A decimal point whatever locale the task program chose.
  const locale_t previous = uselocale(CLocale());
  std::snprintf(buf, sizeof buf, "%g", value);
  uselocale(previous);
  std::string text = buf;
  const std::size_t e = text.find('e');
  if (e == std::string::npos || e + 2 > text.size()) return text;
  // "e", the sign, then the digits padded to three.
  const std::string digits = text.substr(e + 2);
  if (digits.size() < 3) text = text.substr(0, e + 2) + std::string(3 - digits.size(), '0') + digits;
  return text;
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT bool ZBAS_File_WriteVR(const char* name, int32_t first, int32_t last) {
  return zeb::GuardExport([&] { return zeb::WriteVr(name, first, last); }, false);
}

ZEB_EXPORT bool ZBAS_File_ReadVR(const char* name) {
  return zeb::GuardExport([&] { return zeb::ReadVr(name); }, false);
}

}  // extern "C"
