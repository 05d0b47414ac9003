/*
 * Turns one line of job text into the words of a block: slots for codes, value words, axis words
 * and I/O lists. Parse runs the stages in a fixed order: SetLine normalises the text, ExpandPoints
 * replaces point references with coordinates, and ParseWords scans the result and files each word.
 * The stages share m_lineText, which ExpandPoints may rewrite before the scan. The number readers
 * at the top move a cursor that the scanners pass along. Codes of one group exclude each other,
 * and the first error ends the parse, leaving whatever was filed by then.
 */
#include "api/gcode/gm_code_block.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "api/gcode/gm_text.h"
#include "platform/core/numeric.h"

namespace mvx::gcode {

namespace {

// Not a parse error: SetCustomMMarker answers it when a marker is already held.
constexpr MvxErrorCode kGMPending = 0x10000000u;
constexpr std::size_t npos = std::string_view::npos;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsSign(char ch) { return ch == '+' || ch == '-'; }

// Bounds-checked, so scanners may ask about the position just past the text and get false.
bool DigitAt(std::string_view t, std::size_t i) { return i < t.size() && IsDigit(t[i]); }

// A number may start here: a digit or a sign (a point alone does not).
bool NumberAt(std::string_view t, std::size_t i) {
  // A sign counts even with no digit after it; the readers then give zero for the number.
  return i < t.size() && (IsDigit(t[i]) || IsSign(t[i]));
}

bool WordAt(std::string_view t, std::size_t i, std::string_view w) {
  // The test i <= t.size() must come first: the sizes are unsigned, and t.size() - i would wrap to
  // a huge value for a larger i.
  return i <= t.size() && t.size() - i >= w.size() && t.compare(i, w.size(), w) == 0;
}

// Steps over the digits, signs and points that follow a number.
void SkipNumberChars(std::string_view t, std::size_t* c) {
  while (*c < t.size() && (IsDigit(t[*c]) || IsSign(t[*c]) || t[*c] == '.')) ++*c;
}

// An exponent starts at i: "e" or "E" followed by a sign or a digit.
bool ExponentAt(std::string_view t, std::size_t i) {
  // Looking one character ahead keeps keywords apart from exponents: in X1EGSTA the E is followed
  // by G, so the number ends at 1. In X10E2 the E belongs to the number, which reads as 1000, and
  // no E word is filed.
  return i + 1 < t.size() && (t[i] == 'e' || t[i] == 'E') && (IsSign(t[i + 1]) || IsDigit(t[i + 1]));
}

// Reads the exponent at i (known to start there), saturating far beyond
// any exponent a double can use, and advances i.
std::int64_t ReadExponent(std::string_view t, std::size_t* i) {
  // ExponentAt has checked that a character follows the e, so reading t[*i] after this step stays
  // inside the text.
  ++*i;
  bool neg = false;
  if (IsSign(t[*i])) {
    neg = t[*i] == '-';
    ++*i;
  }
  std::int64_t e = 0;
  while (*i < t.size() && IsDigit(t[*i])) {
    // Past the cap the digits are still stepped over but no longer counted. An e just under the
    // cap grows to less than ten times it, which fits 64 bits.
    if (e < 1000000000) e = e * 10 + (t[*i] - '0');
    ++*i;
  }
  return neg ? -e : e;
}

// The "%lf" text of v, whatever the process's locale.
void AppendLf(std::string* out, double v) { GMAppendLf(out, v); }

void AppendInt(std::string* out, std::int64_t v) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars can't run out of room.
  // It writes no terminator, hence the append up to r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

// Reads a real-valued letter word whose number starts at *c; false when the
// value is not a finite number.
bool ReadFiniteReal(std::string_view t, std::size_t* c, GMWord<double>* w) {
  // The cursor moves even when the value is refused, but the word keeps its old state, so an
  // infinite number never shows up as present.
  double v = 0.0;
  GMReadReal(t, &v, c);
  if (!std::isfinite(v)) return false;
  w->present = 1;
  w->value = v;
  return true;
}

// Can't fail: a value outside 32 bits is saturated by GMReadInt, and a sign without digits reads
// as 0.
void ReadIntWord(std::string_view t, std::size_t* c, GMWord<std::int32_t>* w) {
  GMReadInt(t, &w->value, c);
  w->present = 1;
}

// The text is a view, so it must point at storage that outlives the table; the callers pass string
// literals.
struct Keyword {
  std::string_view text;
  GMCode code;
};

// The extent of one literal number at `start`: optional sign, digits,
// optionally (when allowed) a point and digits, optionally an exponent.
struct Literal {
  // Positions are offsets into the scanned text. mantissa is the first place after the sign;
  // intEnd and fracEnd are one past the last digit, so equal bounds mean no digits. The exponent
  // is 0 when none was written.
  bool negative = false;
  std::size_t mantissa = 0, intEnd = 0, fracBegin = 0, fracEnd = 0, end = 0;
  std::int64_t exponent = 0;
};

// Finds only the extent of the number and leaves its value to the callers. With allowPoint false
// the scan stops at a point, so P12.7 yields 12, and callers that use SkipNumberChars then step
// over the .7.
Literal ScanLiteral(std::string_view t, std::size_t start, bool allowPoint) {
  Literal l;
  std::size_t i = std::min(start, t.size());
  if (i < t.size() && IsSign(t[i])) {
    l.negative = t[i] == '-';
    ++i;
  }
  l.mantissa = i;
  while (DigitAt(t, i)) ++i;
  // All three start out equal, so a number without a point has an empty fraction rather than stale
  // bounds.
  l.intEnd = l.fracBegin = l.fracEnd = i;
  if (allowPoint && i < t.size() && t[i] == '.') {
    l.fracBegin = ++i;
    while (DigitAt(t, i)) ++i;
    l.fracEnd = i;
  }
  if (ExponentAt(t, i)) l.exponent = ReadExponent(t, &i);
  l.end = i;
  return l;
}

}  // namespace

// Answers 1 or 2 for a null argument and 0 otherwise. Zero doesn't prove that a number was there:
// text without digits gives a value of zero. An overflow gives infinity, which callers catch with
// std::isfinite.
int GMReadReal(std::string_view t, double* value, std::size_t* cursor) {
  if (!value) return 1;
  if (!cursor) return 2;
  const Literal l = ScanLiteral(t, *cursor, true);
  *cursor = l.end;
  const std::size_t mantissa = l.mantissa, intEnd = l.intEnd, fracBegin = l.fracBegin, fracEnd = l.fracEnd;

  double v = 0.0;
  // One digit on either side of the point is enough; with none, from_chars is not called and the
  // value stays zero.
  if (intEnd > mantissa || fracEnd > fracBegin) {
    const char* first = t.data() + mantissa;
    // from_chars ignores the locale, so the decimal mark is always a point. It rejects a leading
    // plus, which is why it starts after the sign and the sign is applied at the end.
    auto r = std::from_chars(first, t.data() + l.end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the double range: infinity when the first significant digit
      // stands above the units place after scaling, else zero.
      std::int64_t place = 0;
      // The library reports overflow and underflow with the same error, so the size is judged
      // here. 1E400 has place 1, and 1 + 400 is positive: infinity. 0.001E-400 has two zeros after
      // the point, place -2, and the sum -402 gives zero.
      std::size_t k = mantissa;
      while (k < intEnd && t[k] == '0') ++k;
      if (k < intEnd) {
        place = static_cast<std::int64_t>(intEnd - k);
      } else {
        k = fracBegin;
        while (k < fracEnd && t[k] == '0') ++k;
        place = -static_cast<std::int64_t>(k - fracBegin);
      }
      v = (place + l.exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
      v = 0.0;
    }
  }
  *value = l.negative ? -v : v;
  return 0;
}

// Works on digits rather than through a double. 12E2 gives 1200; 1999E-3 keeps 4 - 3 = 1 digit and
// gives 1. Results beyond 32 bits stop at the nearest limit, without an error.
int GMReadInt(std::string_view t, std::int32_t* value, std::size_t* cursor) {
  if (!value) return 1;
  if (!cursor) return 2;
  const Literal l = ScanLiteral(t, *cursor, false);
  *cursor = l.end;
  const bool neg = l.negative;
  const std::int64_t exponent = l.exponent;
  const std::size_t digitsEnd = l.intEnd;
  std::size_t d = l.mantissa;

  // Exact integer arithmetic on the significant digits: digits times 10 to
  // the exponent, truncated toward zero, saturated to 32 bits.
  while (d < digitsEnd && t[d] == '0') ++d;
  // Leading zeros are already skipped, so they don't count towards the ten-digit limit below. A
  // count of 0 means the value is zero whatever the exponent says.
  std::int64_t count = static_cast<std::int64_t>(digitsEnd - d);
  std::uint64_t magnitude = 0;
  bool saturate = false;
  if (count > 0) {
    std::int64_t keep = count;
    std::int64_t zeros = 0;
    if (exponent >= 0) {
      zeros = exponent;
    } else {
      keep = count + exponent;  // drop the last -exponent digits
    }
    if (keep <= 0) {
      magnitude = 0;
    } else if (keep + zeros > 10) {
      // A number of more than ten digits can't fit 32 bits. Deciding this before the loops also
      // keeps a huge exponent from running the multiply loop billions of times; ten digits or
      // fewer fit the 64-bit magnitude easily.
      saturate = true;
    } else {
      for (std::int64_t k = 0; k < keep; ++k) magnitude = magnitude * 10 + static_cast<std::uint64_t>(t[d + k] - '0');
      for (std::int64_t k = 0; k < zeros; ++k) magnitude *= 10;
    }
  }
  constexpr std::uint64_t kMaxPos = 2147483647u;
  constexpr std::uint64_t kMaxNeg = 2147483648u;
  // The negative side reaches one further than the positive. Its limit is written directly, since
  // 2147483648 can't be held as a positive 32-bit value and then negated.
  if (neg) {
    if (saturate || magnitude >= kMaxNeg) {
      *value = std::numeric_limits<std::int32_t>::min();
    } else {
      *value = -static_cast<std::int32_t>(magnitude);
    }
  } else {
    *value = (saturate || magnitude > kMaxPos) ? std::numeric_limits<std::int32_t>::max()
                                              : static_cast<std::int32_t>(magnitude);
  }
  return 0;
}

CGMCodeBlock::CGMCodeBlock() : CGMCodeBlock(6u) {}

CGMCodeBlock::CGMCodeBlock(std::uint32_t axisCount) {
  std::fill(std::begin(m_slots), std::end(m_slots), kGMNoCode);
  SetAxisCount(axisCount);
}

// The result of the parse is dropped here; a caller that needs the error code must call Parse
// itself.
CGMCodeBlock::CGMCodeBlock(std::string_view line) : CGMCodeBlock(6u) { (void)Parse(line); }

CGMCodeBlock::~CGMCodeBlock() = default;

// Sets how many axes a word may address and discards the block parsed so far, so it belongs before
// Parse. The resizing must precede Reset, which walks all m_axisCount entries of the word arrays.
void CGMCodeBlock::SetAxisCount(std::uint32_t n) {
  m_axisCount = n;
  m_axisWords.resize(n);
  m_centreWords.resize(n);
  m_auxWords.resize(n);
  m_namedAxes.resize(n);
  Reset();
}

// Clears the block but not what outlives it: m_lineText, m_namedAxes and m_pointCounters are left
// alone. Words lose only their present flag and keep the old value, so readers must test present
// before using value.
void CGMCodeBlock::Reset() {
  m_blockSkip = 0;
  m_lineLabel = -1;
  m_customMMarker = -1;
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    m_axisWords[i].present = 0;
    m_centreWords[i].present = 0;
    m_auxWords[i].present = 0;
  }
  m_axisMask = 0;
  m_O.present = m_N.present = m_L.present = m_P.present = 0;
  m_F.present = m_S.present = m_R.present = m_Q.present = m_E.present = 0;
  m_T.present = m_H.present = m_D.present = 0;
  m_AC.present = m_DC.present = m_HF.present = m_LF.present = m_JERK.present = 0;
  m_waitList.clear();
  m_outputList.clear();
  m_customMList.clear();
  std::fill(std::begin(m_slots), std::end(m_slots), kGMNoCode);
}

// The order matters: ExpandPoints and the scan expect capitals without blanks, which SetLine
// provides. If either of the first two stages fails, the words of the previous block are still in
// place, because Reset runs only with the scan. Parsing a line with P5++ again moves on to the
// next point.
MvxErrorCode CGMCodeBlock::Parse(std::string_view line) {
  MvxErrorCode rc = SetLine(line);
  if (rc != MVX_SUCCESS) return rc;
  rc = ExpandPoints();
  if (rc != MVX_SUCCESS) return rc;
  return ParseStoredLine();
}

// Leaves the text in capitals, without comment, blanks or control characters: "g1 x10 ; go"
// becomes G1X10. A byte outside ASCII before the comment is refused, and the text is then stored
// but not normalised.
MvxErrorCode CGMCodeBlock::SetLine(std::string_view line) {
  // The comment is cut first, so it may hold any bytes.
  std::size_t cut = line.find(';');
  if (cut != npos) line = line.substr(0, cut);
  cut = line.find("//");
  if (cut != npos) line = line.substr(0, cut);
  m_lineText.assign(line);
  for (char ch : m_lineText) {
    if (static_cast<unsigned char>(ch) >= 0x80) return MVX_ERR_GM_INVALID_CHARACTER;
  }
  // Compacts in place. The write position w never passes the read position, so no character is
  // overwritten before it has been read.
  std::size_t w = 0;
  for (char ch : m_lineText) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u == 0x7F) continue;  // blanks and control characters go
    m_lineText[w++] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  m_lineText.resize(w);
  return MVX_SUCCESS;
}

MvxErrorCode CGMCodeBlock::NormalizeStoredLine() {
  // SetLine assigns to m_lineText while reading its argument, so it gets a view of a separate
  // copy.
  std::string copy = m_lineText;
  return SetLine(copy);
}

// Holds one marker at a time, -1 meaning free; a second call is turned away and the first marker
// stays. ReadMWord sets the marker directly instead, so that one line may carry several custom M
// words.
MvxErrorCode CGMCodeBlock::SetCustomMMarker(GMCode c) {
  if (m_customMMarker != -1) return kGMPending;
  m_customMMarker = c;
  return MVX_SUCCESS;
}

// Searches letters in the text because ExpandPoints asks before any word has been filed.
bool CGMCodeBlock::HasAxisWord() const { return m_lineText.find_first_of("XYZABC") != npos; }

// A letter G that is not the G of the keywords EGSTA and EGSTP.
bool CGMCodeBlock::IsGWord(std::string_view t, std::size_t i) const {
  if (t[i] != 'G') return false;
  return !(i >= 1 && (WordAt(t, i - 1, "EGSTA") || WordAt(t, i - 1, "EGSTP")));
}

std::size_t CGMCodeBlock::NextGWord(std::string_view t, std::size_t from) const {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (IsGWord(t, i)) return i;
  }
  return npos;
}

// Reads a plain reference such as P5, or the counting form P5++, which gives 5 on first use, then
// 6, then 7. The counter is kept under the written number, so P5++ and P9++ advance separately,
// and it lasts across blocks. Without a digit nothing changes, the cursor included.
int CGMCodeBlock::ReadPointIndex(std::string_view t, std::int32_t* point, std::size_t* cursor) {
  if (!point || !cursor) return 1;
  std::size_t i = *cursor;
  if (!DigitAt(t, i)) return 1;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t n = 0;
  while (DigitAt(t, i)) {
    // Clamped after each digit, so n * 10 can't overflow 64 bits however many digits follow.
    n = std::min(n * 10 + (t[i] - '0'), kMax);
    ++i;
  }
  std::int64_t ref = n;
  if (WordAt(t, i, "++")) {
    i += 2;
    auto it = m_pointCounters.find(static_cast<std::int32_t>(n));
    if (it == m_pointCounters.end()) {
      m_pointCounters.emplace(static_cast<std::int32_t>(n), 0);
    } else {
      // Both the counter and the sum stop at the 32-bit maximum, so the reference never wraps to a
      // negative number.
      if (it->second < kMax) ++it->second;
      ref = std::min(n + it->second, kMax);
    }
  }
  *point = static_cast<std::int32_t>(ref);
  *cursor = i;
  return 0;
}

// Reads the point reference after the P at p (a digit must follow) and
// fetches the point; *after is the text position after the reference.
MvxErrorCode CGMCodeBlock::FetchReference(std::string_view t, std::size_t p, std::size_t* after,
                                          std::vector<double>* values) {
  // Reading the reference advances a P5++ counter at once, so the point number is used up even
  // when the system is missing or GetPoint fails.
  std::size_t r = p + 1;
  std::int32_t n = 0;
  if (ReadPointIndex(t, &n, &r) != 0) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
  *after = r;
  if (!m_system) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  // Sized to the axis count and zeroed, so an entry that GetPoint leaves unwritten counts as 0.
  values->assign(m_axisCount, 0.0);
  return m_system->GetPoint(static_cast<std::uint32_t>(n), values->data(), m_axisCount);
}

namespace {

// The word that names axis i in rewritten text: X, Y, Z, A, B, C for the
// first six, then the indexed form (X1= is axis 6). In robot mode C names
// axis 3 and A and B name none, so the axes that only they could name are
// left out.
bool AxisWordName(std::uint32_t i, bool robot, std::string* out) {
  static constexpr char kLetters[] = "XYZABC";
  // The letter comes from the place within the group of six, the index from the group. Axis 7
  // becomes Y1=, and axis 9 becomes A1=, or C1= in robot mode; ParseAxisWord turns these back into
  // the same axes.
  const std::uint32_t base = i % 6;
  char letter = kLetters[base];
  if (robot) {
    if (base == 3) {
      letter = 'C';
    } else if (base > 3) {
      return false;
    }
  }
  out->push_back(letter);
  if (i >= 6) {
    AppendInt(out, i / 6);
    out->push_back('=');
  }
  return true;
}

}  // namespace

// The limit caps how many axes are written: arcs pass 4, the straight moves and G10 pass the full
// count.
void CGMCodeBlock::AppendAxisWords(std::string* out, const std::vector<double>& values,
                                   std::uint32_t limit) const {
  const std::uint32_t n = std::min<std::uint32_t>(limit, static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t i = 0; i < n; ++i) {
    // AxisWordName writes nothing when it answers false, so a skipped axis leaves neither a letter
    // nor a stray number.
    if (AxisWordName(i, m_robotMode != 0, out)) AppendLf(out, values[i]);
  }
}

// Rewrites a line that moves to stored points into one with plain coordinates. If point 5 holds
// 10, 20, 30, G1P5F100 becomes G1.000000X10.000000Y20.000000Z30.000000, further axes if there are
// any, and then F100. Lines without a G or a P return at once, unchanged.
MvxErrorCode CGMCodeBlock::ExpandPoints() {
  const std::string_view t = m_lineText;
  std::size_t g = NextGWord(t, 0);
  if (g == npos || t.find('P') == npos) return MVX_SUCCESS;
  // The new text grows in a scratch string because t is a view of m_lineText, which must stay
  // untouched until finish swaps the two. Any return before that leaves the line as it was.
  std::string& out = m_textScratch;
  out.assign(t.substr(0, g));
  // A G53 between the move code and its reference lies in the stretch that the rewrite replaces,
  // so head writes it again.
  const bool g53 = t.find("G53") != npos;
  std::vector<double>& point = m_pointScratch;

  while (g != npos) {
    std::size_t c = g + 1;
    if (!NumberAt(t, c)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
    double number = 0.0;
    GMReadReal(t, &number, &c);
    if (!std::isfinite(number)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
    SkipNumberChars(t, &c);
    // Codes are stored times ten, so G2.1 becomes 21. Digits beyond the first decimal are cut off.
    const GMCode gc = platform::TruncToI32(number * 10.0);
    if (gc < 0) return MVX_ERR_GM_INVALID_G_CODE;

    auto head = [&]() {
      out.push_back('G');
      AppendLf(&out, number);
      if (g53) out.append("G53");
    };
    auto finish = [&](std::size_t rest) {
      out.append(t.substr(rest));
      m_lineText.swap(out);
      return MVX_SUCCESS;
    };

    switch (gc) {
      case code::G17: case code::G18: case code::G19: case code::G90: case code::G91:
      case code::G62: case code::G64: case code::G54: case code::G41: case code::G42:
        // Carried along in front of the expanded code.
        out.push_back('G');
        AppendLf(&out, number);
        // Goes on to the next G word, as the code that takes the points may come later in the
        // line. If none follows, the loop ends and the text collected in out is not used.
        g = NextGWord(t, c);
        continue;

      case code::G0: case code::G1: case code::G28: case code::G29: case code::G92:
      case code::G2: case code::G3: case code::G2_1: case code::G3_1: case code::G5: {
        // Straight moves and arcs: the end point.
        if (HasAxisWord()) return MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS;
        // A move without a reference after its code needs no rewriting and is left to the scan.
        const std::size_t p = t.find('P', c);
        if (p == npos) return MVX_SUCCESS;
        std::size_t r = 0;
        MvxErrorCode rc = FetchReference(t, p, &r, &point);
        if (rc != MVX_SUCCESS) return rc;
        const bool arc = gc == code::G2 || gc == code::G3 || gc == code::G2_1 || gc == code::G3_1 || gc == code::G5;
        if (!arc) {
          head();
          AppendAxisWords(&out, point, m_axisCount);
          return finish(r);
        }
        // An arc's second reference is its centre, else an R word follows.
        const std::size_t p2 = t.find('P', r);
        if (p2 != npos) {
          // The end point is copied because point refers to the shared scratch vector, which the
          // next fetch overwrites with the centre.
          std::vector<double> end = point;
          std::size_t r2 = 0;
          rc = FetchReference(t, p2, &r2, &point);
          if (rc != MVX_SUCCESS) return rc;
          head();
          AppendAxisWords(&out, end, 4);
          static constexpr char kCentre[] = "IJK";
          // Only as many centre words as there are axes: point holds m_axisCount values, which may
          // be fewer than three.
          for (std::uint32_t i = 0; i < 3 && i < m_axisCount; ++i) {
            out.push_back(kCentre[i]);
            AppendLf(&out, point[i]);
          }
          return finish(r2);
        }
        const std::size_t rr = t.find('R', r);
        // With a single reference the arc has only its end point, so a radius is required to
        // define it.
        if (rr == npos) return MVX_ERR_GM_INVALID_G_CODE;
        std::size_t rc2 = rr + 1;
        if (!NumberAt(t, rc2)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        double radius = 0.0;
        GMReadReal(t, &radius, &rc2);
        if (!std::isfinite(radius)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        SkipNumberChars(t, &rc2);
        head();
        AppendAxisWords(&out, point, 4);
        out.push_back('R');
        AppendLf(&out, radius);
        return finish(rc2);
      }

      case code::G10: {
        // Here the first P is a plain number and only the second is a point reference: G10P2P7
        // becomes G10P2 followed by the coordinates of point 7.
        const std::size_t p = t.find('P', c);
        if (p == npos) return MVX_SUCCESS;
        std::size_t dc = p + 1;
        if (!NumberAt(t, dc)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        std::int32_t d = 0;
        GMReadInt(t, &d, &dc);
        SkipNumberChars(t, &dc);
        const std::size_t p2 = t.find('P', dc);
        if (p2 == npos) return MVX_SUCCESS;  // the plain form G10 P<system>
        if (HasAxisWord()) return MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS;
        std::size_t r = 0;
        MvxErrorCode rc = FetchReference(t, p2, &r, &point);
        if (rc != MVX_SUCCESS) return rc;
        out.append("G10P");
        AppendInt(&out, d);
        AppendAxisWords(&out, point, m_axisCount);
        return finish(r);
      }

      default:
        return MVX_SUCCESS;
    }
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMCodeBlock::ParseStoredLine() {
  Reset();
  return ParseWords(m_lineText);
}

// The group number is also the slot index, so two codes of one group in a line collide and are
// refused, even when they are the same code. The table is asked first; only a code it doesn't know
// can count as a macro call.
MvxErrorCode CGMCodeBlock::FileGCode(double number) {
  const GMCode gc = platform::TruncToI32(number * 10.0);
  if (gc < 0) return MVX_ERR_GM_INVALID_G_CODE;
  GMGroup group = 0;
  if (g_GMCodeGroupMap.FindG(gc, &group)) {
    if (m_slots[group] != kGMNoCode) return MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP;
    m_slots[group] = gc;
    return MVX_SUCCESS;
  }
  if (gc >= code::kFirstMacro && gc <= code::kLastMacro) {
    m_slots[kSlotMacro] = gc;  // a later call in the same line replaces it
    return MVX_SUCCESS;
  }
  return MVX_ERR_GM_INVALID_G_CODE;
}

// Expects the cursor on the M. A number found in the table takes its group's slot, at most one per
// group; any other is kept as a custom M code. M3=5 is filed as M5, the 3 being checked for its
// sign and then dropped.
MvxErrorCode CGMCodeBlock::ReadMWord(std::string_view t, std::size_t* c) {
  ++*c;
  if (!NumberAt(t, *c)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
  std::int32_t n = 0;
  GMReadInt(t, &n, c);
  SkipNumberChars(t, c);
  if (*c < t.size() && t[*c] == '=') {
    // M<n>=<v> files the block as M<v>; both numbers must be non-negative.
    ++*c;
    if (!NumberAt(t, *c)) return MVX_ERR_GM_INVALID_M_CODE;
    const std::int32_t first = n;
    GMReadInt(t, &n, c);
    SkipNumberChars(t, c);
    if (first < 0) return MVX_ERR_GM_INVALID_M_CODE;
  }
  if (n < 0) return MVX_ERR_GM_INVALID_M_CODE;
  // Added in 64 bits, since a large M number plus the offset could overflow 32. The range test
  // must stay ahead of the cast.
  const std::int64_t mc = static_cast<std::int64_t>(n) + code::kMOffset;
  GMGroup group = 0;
  if (mc <= std::numeric_limits<std::int32_t>::max() &&
      g_GMCodeGroupMap.FindM(static_cast<GMCode>(mc), &group)) {
    const int slot = kFirstMSlot + group;
    if (m_slots[slot] != kGMNoCode) return MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP;
    m_slots[slot] = static_cast<GMCode>(mc);
    return MVX_SUCCESS;
  }
  // The list takes the number without the offset, in the order written and with duplicates kept.
  m_customMMarker = code::kCustomMMarker;
  m_customMList.push_back(n);
  return MVX_SUCCESS;
}

// Scans from left to right: an optional slash, an optional line number, then words in any order.
// Codes may not repeat within a slot, but value words may, the last one winning: F100F200 leaves
// 200.
MvxErrorCode CGMCodeBlock::ParseWords(std::string_view t) {
  Reset();
  std::size_t c = 0;
  if (c < t.size() && t[c] == '/') {
    m_blockSkip = 1;
    ++c;
  }
  if (c < t.size() && t[c] == 'N') {
    ++c;
    // Only a digit will do here, not a sign, so a label is never negative and -1 keeps its meaning
    // of no label. An N later in the line goes to m_N instead.
    if (!DigitAt(t, c)) return MVX_ERR_GM_INVALID_G_CODE;
    GMReadInt(t, &m_lineLabel, &c);
    SkipNumberChars(t, &c);
  }

  auto fileKeyword = [&](int slot, GMCode kc) -> MvxErrorCode {
    if (m_slots[slot] != kGMNoCode) return MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP;
    m_slots[slot] = kc;
    return MVX_SUCCESS;
  };
  // Tries the keywords at the cursor in order; true with *rc set when one
  // matched.
  auto keyword = [&](std::initializer_list<Keyword> words, int slot, MvxErrorCode* rc) {
    for (const Keyword& k : words) {
      if (WordAt(t, c, k.text)) {
        c += k.text.size();
        *rc = fileKeyword(slot, k.code);
        return true;
      }
    }
    return false;
  };
  // A real word whose letters take `len` characters, and an integer word of
  // one letter: a number must follow, else `missing`.
  auto realWord = [&](std::size_t len, GMWord<double>* w, MvxErrorCode missing) -> MvxErrorCode {
    if (!NumberAt(t, c + len)) return missing;
    c += len;
    return ReadFiniteReal(t, &c, w) ? MVX_SUCCESS : missing;
  };
  auto intWord = [&](GMWord<std::int32_t>* w, MvxErrorCode missing) -> MvxErrorCode {
    if (!NumberAt(t, c + 1)) return missing;
    ++c;
    ReadIntWord(t, &c, w);
    return MVX_SUCCESS;
  };

  // Each pass must move c forward or return an error. A new case that does neither would loop
  // forever.
  while (c < t.size()) {
    MvxErrorCode rc = MVX_SUCCESS;
    switch (t[c]) {
      case 'G': {
        ++c;
        if (!NumberAt(t, c)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        double number = 0.0;
        GMReadReal(t, &number, &c);
        if (!std::isfinite(number)) return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        SkipNumberChars(t, &c);
        rc = FileGCode(number);
        break;
      }
      case 'M':
        rc = ReadMWord(t, &c);
        break;
      case 'S':
        // A digit or sign decides for the value word; only otherwise are the keywords that begin
        // with the same letter tried. T and E work the same way.
        if (NumberAt(t, c + 1)) {
          rc = realWord(1, &m_S, MVX_ERR_GM_INVALID_CODE);
        } else if (!keyword({{"SSPND", code::SSPND}, {"SSVEL", code::SSVEL}, {"SSTA", code::SSTA},
                             {"SSTP", code::SSTP}},
                            kSlotSimStart, &rc)) {
          return MVX_ERR_GM_INVALID_CODE;
        }
        break;
      case 'T':
        if (NumberAt(t, c + 1)) {
          rc = realWord(1, &m_T, MVX_ERR_GM_INVALID_CODE);
        } else if (!keyword({{"TIN", code::TIN}, {"TSTP", code::TSTP}, {"TSV", code::TSV}}, kSlotTangent,
                            &rc)) {
          return MVX_ERR_GM_INVALID_CODE;
        }
        break;
      case 'E':
        if (NumberAt(t, c + 1)) {
          rc = realWord(1, &m_E, MVX_ERR_GM_INVALID_CODE);
        } else if (!keyword({{"EGSTA", code::EGSTA}, {"EGSTP", code::EGSTP}}, kSlotGear, &rc)) {
          return MVX_ERR_GM_INVALID_CODE;
        }
        break;
      case 'D':
        if (NumberAt(t, c + 1)) {
          rc = realWord(1, &m_D, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else if (WordAt(t, c, "DC")) {
          rc = realWord(2, &m_DC, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else if (WordAt(t, c, "DO")) {
          // DO and WDI share one slot, so a line can hold a single I/O list. The slot is claimed
          // first, so a second list is refused before its items are read.
          rc = fileKeyword(kSlotIoList, code::DO);
          if (rc == MVX_SUCCESS) rc = ParseIoList(t, &c);
        } else {
          return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        }
        break;
      case 'W': case 'A': case 'B': case 'C': case 'U': case 'V': case 'X': case 'Y': case 'Z':
        // WDI and AC must be tested before the axis words, because W and A alone would be taken as
        // axis letters. JERK comes before J for the same reason.
        if (WordAt(t, c, "WDI")) {
          rc = fileKeyword(kSlotIoList, code::WDI);
          if (rc == MVX_SUCCESS) rc = ParseIoList(t, &c);
        } else if (WordAt(t, c, "AC")) {
          rc = realWord(2, &m_AC, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else {
          rc = ParseAxisWord(t, &c);
        }
        break;
      case 'I': case 'J': case 'K':
        if (WordAt(t, c, "JERK")) {
          rc = realWord(4, &m_JERK, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else {
          rc = ParseAxisWord(t, &c);
        }
        break;
      case 'H':
        if (NumberAt(t, c + 1)) {
          rc = realWord(1, &m_H, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else if (WordAt(t, c, "HF") && NumberAt(t, c + 2)) {
          rc = realWord(2, &m_HF, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else {
          return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        }
        break;
      case 'L':
        if (NumberAt(t, c + 1)) {
          rc = intWord(&m_L, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else if (WordAt(t, c, "LF") && NumberAt(t, c + 2)) {
          rc = realWord(2, &m_LF, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        } else {
          return MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER;
        }
        break;
      case 'F':
        rc = realWord(1, &m_F, MVX_ERR_GM_INVALID_CODE);
        break;
      case 'O':
        rc = intWord(&m_O, MVX_ERR_GM_INVALID_CODE);
        break;
      case 'N':
        rc = intWord(&m_N, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        break;
      case 'P':
        rc = intWord(&m_P, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        break;
      case 'Q':
        rc = realWord(1, &m_Q, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        break;
      case 'R':
        rc = realWord(1, &m_R, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
        break;
      default:
        // Other letters, digits, signs, points and punctuation start no word.
        ++c;
        break;
    }
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

// Files one axis, centre or auxiliary word. X25 sets axis 0; X1=25 sets axis 6, provided the block
// has that many axes. Works on a local position and moves the caller's cursor only on success. A
// repeated word replaces the earlier value.
MvxErrorCode CGMCodeBlock::ParseAxisWord(std::string_view t, std::size_t* cursor) {
  std::size_t c = *cursor;
  if (c >= t.size()) return MVX_ERR_GM_INVALID_CHARACTER;
  enum { kAxis, kCentre, kAux } kind = kAxis;
  std::int64_t index = 0;
  bool named = true;
  const bool robot = m_robotMode != 0;
  switch (t[c]) {
    case 'X': index = 0; break;
    case 'Y': index = 1; break;
    case 'Z': index = 2; break;
    // In robot mode A and B name no axis. Their number is still read, so a malformed one gets its
    // own error before the name is refused below.
    case 'A': index = 3; named = !robot; break;
    case 'B': index = 4; named = !robot; break;
    case 'C': index = robot ? 3 : 5; break;
    case 'I': kind = kCentre; index = 0; break;
    case 'J': kind = kCentre; index = 1; break;
    case 'K': kind = kCentre; index = 2; break;
    case 'U': kind = kAux; index = 0; break;
    case 'V': kind = kAux; index = 1; break;
    case 'W': kind = kAux; index = 2; break;
    default: return MVX_ERR_GM_INVALID_CHARACTER;
  }
  ++c;
  if (!NumberAt(t, c)) return MVX_ERR_GM_INVALID_CHARACTER;
  double v = 0.0;
  GMReadReal(t, &v, &c);
  if (!std::isfinite(v)) return MVX_ERR_GM_INVALID_CHARACTER;
  SkipNumberChars(t, &c);
  if (c < t.size() && t[c] == '=') {
    // Indexed form: the number read is a group number.
    ++c;
    if (!NumberAt(t, c)) return MVX_ERR_GM_INVALID_CODE;
    // Must be taken before the second read, which overwrites v with the actual value.
    const std::int64_t group = platform::TruncToI32(v);
    GMReadReal(t, &v, &c);
    if (!std::isfinite(v)) return MVX_ERR_GM_INVALID_CODE;
    SkipNumberChars(t, &c);
    // Centre words come in groups of three, the others in groups of six: J1= is centre 4, Y1= is
    // axis 7. The 64-bit index can't overflow here, and a negative group number ends below zero,
    // where the next test refuses it.
    index += group * (kind == kCentre ? 3 : 6);
  }
  if (!named || index < 0 || index >= static_cast<std::int64_t>(m_axisCount)) {
    return MVX_ERR_GM_INVALID_AXIS_VALUE_2;
  }
  const std::size_t i = static_cast<std::size_t>(index);
  switch (kind) {
    case kAxis:
      m_axisWords[i] = {1, v};
      m_namedAxes[i] = 1;
      // The mask has 32 bits, and a shift by 32 or more is undefined, so higher axes appear only
      // in m_axisWords.
      if (i < 32) m_axisMask |= 1u << i;
      break;
    case kCentre:
      m_centreWords[i] = {1, v};
      break;
    case kAux:
      m_auxWords[i] = {1, v};
      break;
  }
  *cursor = c;
  return MVX_SUCCESS;
}

// Reads items that follow one another without separators, up to the end of the text, so the list
// must come last in its line. DOYIO3=1 means port 1, channel 3, value 1. An error leaves the
// cursor alone, but items already read stay in the list.
MvxErrorCode CGMCodeBlock::ParseIoList(std::string_view t, std::size_t* cursor) {
  std::size_t c = *cursor;
  bool isDo = false;
  if (WordAt(t, c, "DO")) {
    isDo = true;
    c += 2;
  } else if (WordAt(t, c, "WDI")) {
    c += 3;
  } else {
    return MVX_ERR_GM_INVALID_G_CODE;
  }
  if (c >= t.size()) return MVX_ERR_GM_MISSING_AXIS_WORD;
  const MvxErrorCode portError = isDo ? MVX_ERR_INVALID_DO_PORT : MVX_ERR_INVALID_DI_PORT;
  const MvxErrorCode valueError = isDo ? MVX_ERR_INVALID_DO_VALUE : MVX_ERR_GM_INVALID_DI_VALUE;
  std::vector<GMIoWord>& list = isDo ? m_outputList : m_waitList;
  const bool robot = m_robotMode != 0;

  while (c < t.size() && t[c] != '\n') {
    std::int64_t port = -1;  // none
    if (WordAt(t, c, "IO")) {
      // Only recognised here, not stepped over: the same letters are consumed further down, where
      // axis ports need them too.
      port = kIoPortDevice;
    } else if (WordAt(t, c, "DIO")) {
      port = kIoPortExternal;
    } else {
      switch (t[c]) {
        case 'X': port = 0; break;
        case 'Y': port = 1; break;
        case 'Z': port = 2; break;
        case 'A': port = robot ? -1 : 3; break;
        case 'B': port = robot ? -1 : 4; break;
        case 'C': port = robot ? 3 : 5; break;
        default: break;
      }
      ++c;
      if (NumberAt(t, c)) {
        std::int32_t k = 0;
        GMReadInt(t, &k, &c);
        if (k < 0) return MVX_ERR_GM_INVALID_AXIS_VALUE_2;
        // The guard keeps an unnamed port at -1. Without it, A2 in robot mode would become -1 + 12
        // = 11 and might pass as a real port.
        if (port >= 0) port += 6 * static_cast<std::int64_t>(k);
        SkipNumberChars(t, &c);
      }
    }
    if (WordAt(t, c, "IO")) {
      c += 2;
    } else if (WordAt(t, c, "DIO")) {
      c += 3;
    } else {
      return MVX_ERR_GM_INVALID_CODE;
    }
    // An axis port must also fit the item's port byte beside 254 and 255.
    const bool portOk = port == kIoPortDevice || port == kIoPortExternal ||
                        (port >= 0 && port < static_cast<std::int64_t>(m_axisCount) && port < kIoPortExternal);
    if (!portOk) return portError;
    if (!DigitAt(t, c)) return portError;
    double number = 0.0;
    GMReadReal(t, &number, &c);
    const std::uint32_t channel = platform::TruncToU32(number);
    // Channels run from 0 to 255 on the external port and from 0 to 7 elsewhere, so they fit the
    // eight bits they get in the packed item. A sign was already refused by DigitAt.
    if (channel >= (port == kIoPortExternal ? 256u : 8u)) return portError;
    SkipNumberChars(t, &c);
    // The separator, written "=" in practice; a list that ends here has no value.
    if (c >= t.size()) return valueError;
    ++c;
    if (!DigitAt(t, c)) return valueError;
    GMReadReal(t, &number, &c);
    const std::uint32_t value = platform::TruncToU32(number);
    // An output takes 0 or 1; a wait value may go up to 0x7FFF, which stays clear of the channel
    // bits.
    if (isDo ? value > 1 : value > 0x7FFF) return valueError;
    SkipNumberChars(t, &c);
    // Packed as port in the top byte, channel in the next and value in the low 16 bits. DOYIO3=1
    // is stored as 0x01030001.
    list.push_back((static_cast<std::uint32_t>(port) << 24) | (channel << 16) | value);
  }
  *cursor = c;
  return MVX_SUCCESS;
}

// Counts the words present among the first n axes, so n = 3 covers X, Y and Z. An n beyond the
// axis count is cut down, which keeps the index inside the array.
std::uint32_t CGMCodeBlock::AxisWordCount(std::uint32_t n) const {
  n = std::min(n, m_axisCount);
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) count += m_axisWords[i].present ? 1 : 0;
  return count;
}

// The same count for centre words; with n = 3 it covers I, J and K without an index.
std::uint32_t CGMCodeBlock::CentreWordCount(std::uint32_t n) const {
  n = std::min(n, m_axisCount);
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) count += m_centreWords[i].present ? 1 : 0;
  return count;
}

}  // namespace mvx::gcode
