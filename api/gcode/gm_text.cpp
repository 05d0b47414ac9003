/*
 * Turns G-code and point-file text into numbers, fields and comparable command strings, and writes
 * doubles back as text. The character tests and number conversions here don't consult the process
 * locale. Point loading runs as a chain: the text is cut at line feeds, each line is split into
 * fields, the first field becomes a point index and the next ones axis values, and the result goes
 * to the caller's callback. The functions share no state, so they can be called in any order.
 */
#include "api/gcode/gm_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mvx::gcode {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Steps over leading blanks and a sign; true for "-".
bool SkipBlanksAndSign(const char** p) {
  while (IsBlank(**p)) ++*p;
  bool neg = false;
  if (**p == '+' || **p == '-') {
    neg = **p == '-';
    ++*p;
  }
  return neg;
}

}  // namespace

double GMTextToDouble(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  const bool neg = SkipBlanksAndSign(&p);
  double v = 0.0;
  const char* end = p + std::strlen(p);
  // from_chars accepts neither leading blanks nor a plus sign, so both must be consumed before
  // this call.
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone here: infinity when the first significant
    // digit stands above the units place after scaling, else zero.
    const char* k = p;
    while (*k == '0') ++k;
    std::int64_t place = 0;
    if (*k >= '1' && *k <= '9') {
      const char* d = k;
      while (*d >= '0' && *d <= '9') ++d;
      place = d - k;
    } else if (*k == '.') {
      const char* z = ++k;
      while (*z == '0') ++z;
      place = -(z - k);
    }
    std::int64_t exponent = 0;
    // The search stops at r.ptr, so a letter e in text after the number is not taken for an
    // exponent.
    const char* e = p;
    while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
    if (e < r.ptr) {
      const char* x = e + 1;
      bool eneg = false;
      if (*x == '+' || *x == '-') eneg = *x++ == '-';
      for (; x < r.ptr && *x >= '0' && *x <= '9'; ++x) {
        // Digits stop accumulating once the exponent reaches 1000000000, which keeps it far inside
        // 64 bits however many follow.
        if (exponent < 1000000000) exponent = exponent * 10 + (*x - '0');
      }
      if (eneg) exponent = -exponent;
    }
    // For "123e400" place is 3 and the sum 403, giving infinity; for "0.001e-400" place is -2 and
    // the sum -402, giving zero.
    v = (place + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    v = 0.0;
  }
  return neg ? -v : v;
}

long long GMTextToInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  const bool neg = SkipBlanksAndSign(&p);
  long long n = 0;
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  // Once n passes kMax it is frozen while the remaining digits are still consumed, so n never
  // exceeds eleven digits and cannot overflow.
  for (; *p >= '0' && *p <= '9'; ++p) n = n > kMax ? n : n * 10 + (*p - '0');
  // The negative side reaches one further, so "-2147483648" comes out exact, while "99999999999"
  // gives 2147483647.
  if (n > kMax) n = kMax + (neg ? 1 : 0);
  return neg ? -n : n;
}

bool GMReadFile(const char* path, std::string* text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // Cleared only after the open succeeds, so a failed open leaves the caller's string as it was.
  text->clear();
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  std::fclose(f);
  return true;
}

void GMAppendLf(std::string* out, double v) {
  char buf[400];
  // The largest double needs 309 integer digits, a sign, a point and 6 decimals, 317 characters in
  // all, so the buffer always suffices.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out->append(buf, r.ptr);
}

// A null text gives an empty result. For example, "g01 x10 ; move" becomes "G01X10".
std::string GMNormalizeCommandText(const char* text) {
  std::string s = text ? text : "";
  std::size_t cut = s.find(';');
  if (cut != std::string::npos) s.resize(cut);
  cut = s.find("//");
  if (cut != std::string::npos) s.resize(cut);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(s[i]);
    if (u & 0x80u) {
      // The second byte may lie in the ASCII range and would otherwise be kept as a letter. If the
      // pair is cut off at the end, i just passes the size and the loop ends.
      ++i;  // a two-byte character goes whole
      continue;
    }
    if (u <= 0x20 || u == 0x7F) continue;
    out.push_back((u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : static_cast<char>(u));
  }
  return out;
}

bool GMIsCsvPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view tail = path.substr(path.size() - 4);
  static constexpr char kCsv[] = ".csv";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCsv[i]) return false;
  }
  return true;
}

// The result always holds at least one field, even for an empty line, and GMParsePointFile relies
// on that when it reads fields[0]. A trailing separator yields a final empty field.
std::vector<std::string> GMCsvSplit(std::string_view line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  bool quoting = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\0') break;
    if (quoting) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one literal quote: "a""b",c splits into a"b and
        // c.
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoting = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    // A quote opens quoting only at the start of a field; later in an unquoted field it is an
    // ordinary character.
    if (c == '"' && field.empty()) {
      quoting = true;
    } else if (c == separator) {
      fields.push_back(field);
      field.clear();
    } else if (c == '\r' || c == '\n') {
      break;
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(field);
  return fields;
}

// Points stored before a refused line stay stored, since each line is handed over as soon as it
// passes.
MvxErrorCode GMParsePointFile(std::string_view text, std::uint32_t axisCount,
                              const std::function<void(std::uint32_t, std::vector<double>)>& store) {
  std::size_t at = text.find('\n');
  if (at == std::string_view::npos) return MVX_SUCCESS;  // the header alone
  ++at;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();  // a last line without a break loads too
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::vector<std::string> fields = GMCsvSplit(line, ',');
    if (fields[0].empty()) continue;  // a blank line names no point
    // The first character is skipped without being checked, so "P12" gives 12 and a lone "P" gives
    // 0. The empty check above keeps the + 1 within the string.
    const long long index = GMTextToInt(fields[0].c_str() + 1);
    if (index < 0 || index > 9999) return MVX_ERR_GM_INVALID_P_POINT_ID;
    // One field for the index plus one per axis: with two axes, "P3,1.5,2" has the three fields
    // needed. Widening before the addition keeps the sum from wrapping at 32 bits.
    if (fields.size() < static_cast<std::size_t>(axisCount) + 1) return MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT;
    std::vector<double> values(axisCount);
    for (std::uint32_t i = 0; i < axisCount; ++i) values[i] = GMTextToDouble(fields[i + 1].c_str());
    // Fields after the last axis's value are ignored.
    store(static_cast<std::uint32_t>(index), std::move(values));
  }
  return MVX_SUCCESS;
}

}  // namespace mvx::gcode
