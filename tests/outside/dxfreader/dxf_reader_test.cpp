// libKrvDXFReader.so on small ASCII drawings: the exact G-code texts the
// converter makes of them (every line parsing as a block, closed contours
// ending where they began), and the reader's own answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_dxf.h"
#include "outside/dxfreader/krv_dxf_reader.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

const char kAnchor = 0;

std::string Data(const char* name) { return std::string(MVX_DXF_DATA_DIR) + "/" + name; }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The number after the word's letter ("X10.000000" -> 10), blanks allowed.
bool Word(const std::string& line, char letter, double* v) {
  for (std::size_t i = 2; i < line.size(); ++i) {
    if (line[i] == letter && line[i - 1] == ' ') {
      *v = std::strtod(line.c_str() + i + 1, nullptr);
      return true;
    }
  }
  return false;
}

class DxfReader : public ::testing::Test {
 protected:
  std::string Text(const std::string& path, double tolerance = 0.0, std::uint32_t a = 1) {
    std::vector<char> buf(1 << 16);
    std::uint32_t len = static_cast<std::uint32_t>(buf.size());
    EXPECT_EQ(conv_.ToText(path.c_str(), tolerance, a, 100, buf.data(), &len), MVX_SUCCESS) << path;
    return std::string(buf.data(), len);
  }
  std::string File(const std::string& path) {
    const fs::path out = root_.path() / "out.nc";
    std::uint32_t len = 0;
    EXPECT_EQ(conv_.ToFile(path.c_str(), 0.0, 1, 100, out.c_str(), &len), MVX_SUCCESS) << path;
    const std::string text = ReadFile(out);
    EXPECT_EQ(len, text.size());
    return text;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = root_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  mvxtest::TempRoot root_;
  mvx::gcode::GMDxfConverter conv_{&kAnchor, "KrvDXFReader.dll"};
};

TEST_F(DxfReader, DrawingsBecomeExactTexts) {
  struct Case {
    const char* file;
    std::vector<const char*> lines;
    bool closed;  // every locus ends where it began
  };
  const Case cases[] = {
      {"square.dxf",
       {"G0 X0.000000 Y0.000000 Z0.000000", "G1 X10.000000 Y0.000000 Z0.000000", "G1 X10.000000 Y10.000000 Z0.000000",
        "G1 X0.000000 Y10.000000 Z0.000000", "G1 X0.000000 Y0.000000 Z0.000000"},
       true},
      {"arc.dxf", {"G0 X10.000000 Y5.000000 Z0.000000", "G3 X5.000000 Y10.000000 I5.000000 J5.000000"}, false},
      // The arc meets the line's end with its own end: walked reversed, clockwise.
      {"reversed_arc.dxf",
       {"G0 X0.000000 Y0.000000 Z0.000000", "G1 X10.000000 Y0.000000 Z0.000000",
        "G2 X10.000000 Y10.000000 I10.000000 J5.000000", "G1 X0.000000 Y10.000000 Z0.000000"},
       false},
      {"circle.dxf", {"G0 X7.000000 Y5.000000 Z0.000000", "G3 X7.000000 Y5.000000 I5.000000 J5.000000"}, true},
      {"bulge.dxf",
       {"G0 X0.000000 Y0.000000 Z0.000000", "G1 X10.000000 Y0.000000 Z0.000000",
        "G3 X10.000000 Y10.000000 I10.000000 J5.000000", "G1 X0.000000 Y10.000000 Z0.000000",
        "G1 X0.000000 Y0.000000 Z0.000000"},
       true},
      // Extrusion (0, 0, -1): mirrored into world XY, clockwise there.
      {"mirrored_arc.dxf", {"G0 X-10.000000 Y0.000000 Z0.000000", "G2 X-5.000000 Y5.000000 I-5.000000 J0.000000"},
       false},
      // Text, dimension, multi-line text, an insert and a block definition
      // skipped; a triangle of lines (one stored the other way round) and a
      // closed POLYLINE with a bulge; a point on its own.
      {"two_contours.dxf",
       {"G0 X20.000000 Y0.000000 Z0.000000", "G1 X30.000000 Y0.000000 Z0.000000", "G1 X25.000000 Y8.000000 Z0.000000",
        "G1 X20.000000 Y0.000000 Z0.000000", "G0 X40.000000 Y0.000000 Z0.000000", "G1 X50.000000 Y0.000000 Z0.000000",
        "G3 X50.000000 Y10.000000 I50.000000 J5.000000", "G1 X40.000000 Y10.000000 Z0.000000",
        "G1 X40.000000 Y0.000000 Z0.000000", "G0 X60.000000 Y5.000000 Z1.000000"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> lines = Lines(Text(Data(c.file)));
    EXPECT_EQ(lines, std::vector<std::string>(c.lines.begin(), c.lines.end()));
    // The file variant differs only in the blanks of an arc's start.
    const std::vector<std::string> fileLines = Lines(File(Data(c.file)));
    ASSERT_EQ(fileLines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string squeezed;
      for (std::size_t k = 0; k < fileLines[i].size(); ++k) {
        if (!(fileLines[i][k] == ' ' && k > 0 && std::isalpha(static_cast<unsigned char>(fileLines[i][k - 1])) &&
              fileLines[i][k - 1] != 'G')) {
          squeezed.push_back(fileLines[i][k]);
        }
      }
      EXPECT_EQ(squeezed, lines[i]);
      const bool arcStart = i + 1 < lines.size() && lines[i].rfind("G0", 0) == 0 &&
                            (lines[i + 1].rfind("G2", 0) == 0 || lines[i + 1].rfind("G3", 0) == 0);
      EXPECT_EQ(fileLines[i] != lines[i], arcStart) << fileLines[i];
    }
    // Every line parses as a block, with the file's blanks too.
    for (const std::string& l : lines) EXPECT_EQ(mvx::gcode::CGMCodeBlock(3).Parse(l), MVX_SUCCESS) << l;
    for (const std::string& l : fileLines) EXPECT_EQ(mvx::gcode::CGMCodeBlock(3).Parse(l), MVX_SUCCESS) << l;
    // Closed contours end where their rapid move began.
    if (c.closed) {
      double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
      ASSERT_TRUE(Word(lines.front(), 'X', &x0) && Word(lines.front(), 'Y', &y0));
      ASSERT_TRUE(Word(lines.back(), 'X', &x1) && Word(lines.back(), 'Y', &y1));
      EXPECT_EQ(x0, x1);
      EXPECT_EQ(y0, y1);
    }
  }
}

// Chaining: a = 0 gives a locus per entity; the tolerance bridges gaps up
// to it; of two ends in reach, the nearer joins.
TEST_F(DxfReader, ChainingFollowsTheTolerance) {
  EXPECT_EQ(Lines(Text(Data("square.dxf"), 0.0, 0)).size(), 8u);
  const std::string body =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n10\n0\n20\n0\n11\n10\n21\n0\n"
      "0\nLINE\n10\n10.004\n20\n0\n11\n20\n21\n0\n"
      "0\nLINE\n10\n10.002\n20\n-5\n11\n10.002\n21\n0\n"
      "0\nENDSEC\n0\nEOF\n";
  const std::string gaps = Write("gaps.dxf", body);
  // Default tolerance: three loci of one line each.
  EXPECT_EQ(Lines(Text(gaps)).size(), 6u);
  // 0.01: the third line's end is nearer than the second line's start, so
  // it joins reversed; the second line starts a locus of its own.
  EXPECT_EQ(Lines(Text(gaps, 0.01)), (std::vector<std::string>{"G0 X0.000000 Y0.000000 Z0.000000",
                                                                "G1 X10.000000 Y0.000000 Z0.000000",
                                                                "G1 X10.002000 Y-5.000000 Z0.000000",
                                                                "G0 X10.004000 Y0.000000 Z0.000000",
                                                                "G1 X20.000000 Y0.000000 Z0.000000"}));
}

// What dxflib would take on trust: a line longer than its line buffer (on
// which it loops for ever) and an LWPOLYLINE whose vertex count disagrees
// with its vertices, with a bulge before the first vertex.
TEST_F(DxfReader, LinesAndCountsThatDxflibTrustsAreMadeSafe) {
  const std::string drawing = Write(
      "trust.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n" + std::string(5000, 'L') +
                       "\n10\n0\n20\n0\n11\n1\n21\n0\n"
                       "0\nLWPOLYLINE\n42\n1\n90\n100000\n70\n0\n10\n1\n20\n0\n10\n2\n20\n0\n90\n-3\n"
                       "0\nENDSEC\n0\nEOF\n");
  EXPECT_EQ(Lines(Text(drawing)), (std::vector<std::string>{"G0 X0.000000 Y0.000000 Z0.000000",
                                                            "G1 X1.000000 Y0.000000 Z0.000000",
                                                            "G1 X2.000000 Y0.000000 Z0.000000"}));
}

// The reader's own answers, through its exports.
class DxfReaderExports : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dlopen((mvxtest::BinDir() / "libKrvDXFReader.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr);
    open_ = reinterpret_cast<QdOpenDXFFn*>(dlsym(lib_, "QdOpenDXF"));
    close_ = reinterpret_cast<QdCloseDXFFn*>(dlsym(lib_, "QdCloseDXF"));
    loci_ = reinterpret_cast<QdGetLocusCountFn*>(dlsym(lib_, "QdGetLocusCount"));
    samples_ = reinterpret_cast<QdGetSampleCountFn*>(dlsym(lib_, "QdGetSampleCount"));
    type_ = reinterpret_cast<QdGetTypeFn*>(dlsym(lib_, "QdGetType"));
    line_ = reinterpret_cast<QdGetLineFn*>(dlsym(lib_, "QdGetLine"));
    arc_ = reinterpret_cast<QdGetArcFn*>(dlsym(lib_, "QdGetArc"));
    most_ = reinterpret_cast<QdGetMostValueFn*>(dlsym(lib_, "QdGetMostValue"));
    point_ = reinterpret_cast<QdGetPointFn*>(dlsym(lib_, "QdGetPoint"));
    ASSERT_TRUE(open_ && close_ && loci_ && samples_ && type_ && line_ && arc_ && most_ && point_);
  }
  void TearDown() override {
    if (close_) close_();
    if (lib_) dlclose(lib_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = root_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  mvxtest::TempRoot root_;
  void* lib_ = nullptr;
  QdOpenDXFFn* open_ = nullptr;
  QdCloseDXFFn* close_ = nullptr;
  QdGetLocusCountFn* loci_ = nullptr;
  QdGetSampleCountFn* samples_ = nullptr;
  QdGetTypeFn* type_ = nullptr;
  QdGetLineFn* line_ = nullptr;
  QdGetArcFn* arc_ = nullptr;
  QdGetMostValueFn* most_ = nullptr;
  QdGetPointFn* point_ = nullptr;
};

constexpr std::int32_t kInvalid = static_cast<std::int32_t>(0x80000009u);
constexpr std::int32_t kNotReadable = static_cast<std::int32_t>(0x80000042u);
constexpr std::int32_t kNotParsed = static_cast<std::int32_t>(0x81000237u);

TEST_F(DxfReaderExports, FilesThatAreNoAsciiDxfAreRefusedAsSuch) {
  const std::string square = ReadFile(Data("square.dxf"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x00"},
      {"a NUL byte", square.substr(0, 20) + std::string(1, '\0') + square.substr(20)},
      {"no final EOF", square.substr(0, square.size() - 6)},
      {"a code line that is no number", "0\nSECTION\nX2\nENTITIES\n0\nEOF\n"},
      {"a code without its value", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\n"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open_(Write("bad.dxf", c.bytes).c_str(), 0.0, 1, 100), kNotParsed);
    std::uint32_t n = 0;
    EXPECT_EQ(loci_(&n), kInvalid) << "nothing is open";
  }
  EXPECT_EQ(open_((root_.path() / "missing.dxf").c_str(), 0.0, 1, 100), kNotReadable);
  EXPECT_EQ(open_(nullptr, 0.0, 1, 100), kInvalid);
  EXPECT_EQ(open_(Data("square.dxf").c_str(), 0.0, 2, 100), kInvalid);
  // Blank lines after EOF and blanks around codes are fine.
  EXPECT_EQ(open_(Write("ok.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n\n\n").c_str(), 0.0, 1, 7), 0);
  std::uint32_t n = 99;
  EXPECT_EQ(loci_(&n), 0);
  EXPECT_EQ(n, 0u);
}

// As dxflib reads it: the drawing ends at its EOF group, whatever follows.
TEST_F(DxfReaderExports, BytesAfterTheEofGroupAreIgnored) {
  const std::string square = ReadFile(Data("square.dxf"));
  ASSERT_EQ(open_(Data("square.dxf").c_str(), 0.0, 1, 100), 0);
  std::uint32_t loci = 0, samples = 0;
  ASSERT_EQ(loci_(&loci), 0);
  ASSERT_EQ(samples_(&samples, 1), 0);
  const std::string tails[] = {"0\nLINE\n", "garbage that is no pair\r\n", std::string("\0\x1a\xff", 3),
                               "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n0\nENDSEC\n0\nEOF\n"};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(testing::PrintToString(tail));
    ASSERT_EQ(open_(Write("tail.dxf", square + tail).c_str(), 0.0, 1, 100), 0);
    std::uint32_t n = 0, m = 0;
    EXPECT_EQ(loci_(&n), 0);
    EXPECT_EQ(n, loci);
    EXPECT_EQ(samples_(&m, 1), 0);
    EXPECT_EQ(m, samples);
  }
}

TEST_F(DxfReaderExports, QueriesAnswerTheWalkedSamples) {
  ASSERT_EQ(open_(Data("reversed_arc.dxf").c_str(), 0.0, 1, 100), 0);
  std::uint32_t n = 0;
  ASSERT_EQ(loci_(&n), 0);
  ASSERT_EQ(n, 1u);
  ASSERT_EQ(samples_(&n, 1), 0);
  ASSERT_EQ(n, 3u);
  std::int32_t t = -1;
  ASSERT_EQ(type_(&t, 0, 1, 2), 0);
  EXPECT_EQ(t, GM_DXF_ARC);
  double c[3], r, s[3], e[3], a1, a2;
  std::int32_t dir = -1, plane = -1;
  ASSERT_EQ(arc_(&c[0], &c[1], &c[2], &r, &s[0], &s[1], &s[2], &e[0], &e[1], &e[2], &dir, &a1, &a2, &plane, 0, 1, 2), 0);
  EXPECT_EQ(r, 5.0);
  EXPECT_EQ(dir, 0);  // reversed: clockwise
  EXPECT_EQ(plane, 0);
  EXPECT_EQ(a1, 270.0);
  EXPECT_EQ(a2, 90.0);
  double extra = 0;
  ASSERT_EQ(line_(&s[0], &s[1], &s[2], &e[0], &e[1], &e[2], &extra, 0, 1, 1), 0);
  EXPECT_EQ(extra, 10.0);
  // The wrong type, numbers out of range, another drawing, null pointers.
  EXPECT_EQ(line_(&s[0], &s[1], &s[2], &e[0], &e[1], &e[2], &extra, 0, 1, 2), kInvalid);
  EXPECT_EQ(point_(&s[0], &s[1], &s[2], 0, 1, 1), kInvalid);
  EXPECT_EQ(type_(&t, 0, 1, 4), kInvalid);
  EXPECT_EQ(type_(&t, 0, 2, 1), kInvalid);
  EXPECT_EQ(type_(&t, 0, 0, 1), kInvalid);
  EXPECT_EQ(type_(&t, 1, 1, 1), kInvalid);
  EXPECT_EQ(samples_(&n, 2), kInvalid);
  EXPECT_EQ(type_(nullptr, 0, 1, 1), kInvalid);
  // Extents: the arc bulges to x = 5.
  double lo[3], hi[3];
  ASSERT_EQ(most_(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), 0);
  EXPECT_EQ((std::vector<double>{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}),
            (std::vector<double>{0, 0, 0, 10, 10, 0}));
  ASSERT_EQ(open_(Data("circle.dxf").c_str(), 0.0, 1, 100), 0);
  ASSERT_EQ(most_(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), 0);
  EXPECT_EQ((std::vector<double>{lo[0], lo[1], hi[0], hi[1]}), (std::vector<double>{3, 3, 7, 7}));
  ASSERT_EQ(open_(Data("mirrored_arc.dxf").c_str(), 0.0, 1, 100), 0);
  ASSERT_EQ(most_(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), 0);
  EXPECT_EQ((std::vector<double>{lo[0], lo[1], hi[0], hi[1]}), (std::vector<double>{-10, 0, -5, 5}));
  // After the close nothing answers.
  EXPECT_EQ(close_(), 0);
  EXPECT_EQ(loci_(&n), kInvalid);
  EXPECT_EQ(most_(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), kInvalid);
}

}  // namespace
