// The DXF conversion over scripted reader libraries beside the test
// program: exact texts, the buffer and file forms, missing entry points,
// failing queries, and that every conversion closes what it opened.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_dxf.h"
#include "mvx/error_codes.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using mvx::gcode::GMDxfConverter;

const char kAnchor = 0;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path LibraryFile(const std::string& name) { return mvxtest::BinDir() / ("lib" + name + ".so"); }

// The scripted library's counters, read through its own handle.
struct Counts {
  int opens = 0, closes = 0, openNow = 0;
};

Counts CountsOf(const std::string& name) {
  Counts c;
  void* h = dlopen(LibraryFile(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return c;
  auto fn = reinterpret_cast<void (*)(int*, int*, int*)>(dlsym(h, "MvxDxfScript_Counts"));
  if (fn) fn(&c.opens, &c.closes, &c.openNow);
  dlclose(h);
  return c;
}

bool IsLoaded(const std::string& name) {
  void* h = dlopen(LibraryFile(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class DxfConvert : public ::testing::Test {
 protected:
  // A script file in the test's own directory.
  std::string Script(const std::string& text) {
    const fs::path p = root_.path() / ("drawing" + std::to_string(++serial_) + ".script");
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string Out() { return (root_.path() / ("out" + std::to_string(++serial_) + ".nc")).string(); }

  // The text form with a large buffer; the text, or the code.
  MvxErrorCode Text(GMDxfConverter& c, const std::string& script, std::string* text) {
    std::vector<char> buf(1 << 16, 'x');
    std::uint32_t len = static_cast<std::uint32_t>(buf.size());
    const MvxErrorCode rc = c.ToText(script.c_str(), 0.0, 1, 100, buf.data(), &len);
    if (rc == MVX_SUCCESS) {
      EXPECT_EQ(buf[len], '\0');
      text->assign(buf.data(), len);
    }
    return rc;
  }

  mvxtest::TempRoot root_;
  int serial_ = 0;
  GMDxfConverter scripted_{&kAnchor, "MvxDxfScripted.DLL"};
};

TEST_F(DxfConvert, SamplesBecomeLinesOfText) {
  struct Case {
    const char* what;
    const char* script;
    const char* text;  // text variants
    const char* file;  // file variants, when they differ
  };
  const Case cases[] = {
      {"no loci", "", "", nullptr},
      {"an empty locus", "locus\n", "", nullptr},
      {"three lines: the first start, then three ends",
       "locus\nline 0 0 0 10 0 0\nline 10 0 0 10 10 0\nline 10 10 0 0 10 -1.5\n",
       "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X10.000000 Y0.000000 Z0.000000\r\n"
       "G1 X10.000000 Y10.000000 Z0.000000\r\nG1 X0.000000 Y10.000000 Z-1.500000\r\n",
       nullptr},
      {"an arc first: its start with blanks in files only, G3 and G2 by direction",
       "locus\narc 5 0 0 10 0 0 0 0 0 1 0\narc 5 0 0 0 0 0 10 0 0 0 0\n",
       "G0 X10.000000 Y0.000000 Z0.000000\r\nG3 X0.000000 Y0.000000 I5.000000 J0.000000\r\n"
       "G2 X10.000000 Y0.000000 I5.000000 J0.000000\r\n",
       "G0 X 10.000000 Y 0.000000 Z 0.000000\r\nG3 X0.000000 Y0.000000 I5.000000 J0.000000\r\n"
       "G2 X10.000000 Y0.000000 I5.000000 J0.000000\r\n"},
      {"planes 1 and other take their words",
       "locus\narc 1 2 3 4 5 6 7 8 9 1 1\narc 1 2 3 4 5 6 7 8 9 0 2\n",
       "G0 X4.000000 Y5.000000 Z6.000000\r\nG3 Y8.000000 Z9.000000 J2.000000 K3.000000\r\n"
       "G2 X7.000000 Z9.000000 I1.000000 K3.000000\r\n",
       "G0 X 4.000000 Y 5.000000 Z 6.000000\r\nG3 Y8.000000 Z9.000000 J2.000000 K3.000000\r\n"
       "G2 X7.000000 Z9.000000 I1.000000 K3.000000\r\n"},
      {"direction 2 writes only its start, and nothing later in a locus",
       "locus\narc 0 0 0 1 0 0 0 1 0 2 0\nline 0 1 0 0 2 0\narc 0 0 0 1 0 0 0 1 0 2 0\n",
       "G0 X1.000000 Y0.000000 Z0.000000\r\nG1 X0.000000 Y2.000000 Z0.000000\r\n",
       "G0 X 1.000000 Y 0.000000 Z 0.000000\r\nG1 X0.000000 Y2.000000 Z0.000000\r\n"},
      {"a point is its own rapid move, first or later; other types write nothing",
       "locus\npoint 1 2 3\nline 1 2 3 4 5 6\npoint 7 8 9\nother 1\nother 7\nlocus\nother 4\n",
       "G0 X1.000000 Y2.000000 Z3.000000\r\nG1 X4.000000 Y5.000000 Z6.000000\r\n"
       "G0 X7.000000 Y8.000000 Z9.000000\r\n",
       nullptr},
      {"every locus starts with its rapid move",
       "locus\nline 0 0 0 1 0 0\nlocus\nline 5 5 0 6 5 0\n",
       "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X1.000000 Y0.000000 Z0.000000\r\n"
       "G0 X5.000000 Y5.000000 Z0.000000\r\nG1 X6.000000 Y5.000000 Z0.000000\r\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = Script(c.script);
    std::string text;
    ASSERT_EQ(Text(scripted_, script, &text), MVX_SUCCESS);
    EXPECT_EQ(text, c.text);
    const std::string out = Out();
    std::uint32_t len = 12345;
    ASSERT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, out.c_str(), &len), MVX_SUCCESS);
    const std::string file = ReadFile(out);
    EXPECT_EQ(file, c.file ? c.file : c.text);
    EXPECT_EQ(len, file.size());
  }
  const Counts n = CountsOf("MvxDxfScripted");
  EXPECT_EQ(n.opens, n.closes);
  EXPECT_EQ(n.openNow, 0);
}

// Numbers as "%lf" prints them in the C locale: six decimals, rounded, all
// the digits of large values, a sign on negative zero.
TEST_F(DxfConvert, NumbersAreFormattedAsPercentLf) {
  const double values[] = {0.0, -0.0, 1.0 / 3.0, -2.0000005, 123456789.125, 1e20, -7.25e-7, 0.0000015};
  for (double v : values) {
    char script[256];
    std::snprintf(script, sizeof script, "locus\npoint %.17g 0 0\n", v);
    std::string text;
    ASSERT_EQ(Text(scripted_, Script(script), &text), MVX_SUCCESS);
    char expected[256];
    std::snprintf(expected, sizeof expected, "G0 X%lf Y%lf Z%lf\r\n", v, 0.0, 0.0);
    EXPECT_EQ(text, expected) << v;
  }
}

TEST_F(DxfConvert, BufferSizes) {
  const std::string script = Script("locus\nline 0 0 0 1 0 0\n");
  std::string text;
  ASSERT_EQ(Text(scripted_, script, &text), MVX_SUCCESS);
  const std::uint32_t L = static_cast<std::uint32_t>(text.size());
  // L + 1 fits exactly.
  std::vector<char> buf(L + 8, 'x');
  std::uint32_t len = L + 1;
  ASSERT_EQ(scripted_.ToText(script.c_str(), 0.0, 1, 100, buf.data(), &len), MVX_SUCCESS);
  EXPECT_EQ(len, L);
  EXPECT_EQ(std::string(buf.data()), text);
  EXPECT_EQ(buf[L + 1], 'x');
  // L does not: *length stays, the drawing is closed, the next opens.
  Counts before = CountsOf("MvxDxfScripted");
  len = L;
  EXPECT_EQ(scripted_.ToText(script.c_str(), 0.0, 1, 100, buf.data(), &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(len, L);
  Counts after = CountsOf("MvxDxfScripted");
  EXPECT_EQ(after.opens, before.opens + 1);
  EXPECT_EQ(after.closes, before.closes + 1);
  EXPECT_EQ(after.openNow, 0);
  ASSERT_EQ(Text(scripted_, script, &text), MVX_SUCCESS);
  // An empty text fits in one byte.
  const std::string empty = Script("");
  len = 1;
  buf[0] = 'x';
  ASSERT_EQ(scripted_.ToText(empty.c_str(), 0.0, 1, 100, buf.data(), &len), MVX_SUCCESS);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(buf[0], '\0');
  // A size of 0 is refused before the reader is asked.
  before = CountsOf("MvxDxfScripted");
  len = 0;
  EXPECT_EQ(scripted_.ToText(script.c_str(), 0.0, 1, 100, buf.data(), &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(CountsOf("MvxDxfScripted").opens, before.opens);
  // Null arguments.
  len = 10;
  EXPECT_EQ(scripted_.ToText(nullptr, 0.0, 1, 100, buf.data(), &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(scripted_.ToText(script.c_str(), 0.0, 1, 100, nullptr, &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(scripted_.ToText(script.c_str(), 0.0, 1, 100, buf.data(), nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  const std::string out = Out();
  EXPECT_EQ(scripted_.ToFile(nullptr, 0.0, 1, 100, out.c_str(), &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, nullptr, &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, out.c_str(), nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(DxfConvert, OpenArgumentsGoUnchanged) {
  const std::string script = Script("");
  char buf[4];
  std::uint32_t len = sizeof buf;
  ASSERT_EQ(scripted_.ToText(script.c_str(), -2.5, 7, 9, buf, &len), MVX_SUCCESS);
  void* h = dlopen(LibraryFile("MvxDxfScripted").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto last = reinterpret_cast<void (*)(double*, std::uint32_t*, std::uint32_t*)>(dlsym(h, "MvxDxfScript_LastOpen"));
  double value = 0;
  std::uint32_t a = 0, b = 0;
  last(&value, &a, &b);
  dlclose(h);
  EXPECT_EQ(value, -2.5);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 9u);
}

// A refused open answers its own code and closes nothing; a failing query
// answers its code and closes the drawing; in a file the lines before the
// failure stay and *length counts them.
TEST_F(DxfConvert, ReaderFailuresAreAnswered) {
  struct Case {
    const char* what;
    const char* script;
    MvxErrorCode rc;
    const char* kept;  // the file's lines before the failure
  };
  const Case cases[] = {
      {"open", "open 0x80000042\nlocus\nline 0 0 0 1 1 1\n", MVX_ERR_FAILED_OPEN_FILE, nullptr},
      {"locus count", "locuscount 0x8000ABCD\n", 0x8000ABCDu, ""},
      {"sample count of the second locus", "locus\npoint 1 1 1\nlocus 0x1000\n", 0x1000u,
       "G0 X1.000000 Y1.000000 Z1.000000\r\n"},
      {"type", "locus\nline 0 0 0 1 0 0\ntypefail -5\n", 0xFFFFFFFBu,
       "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X1.000000 Y0.000000 Z0.000000\r\n"},
      {"line", "locus\nfail 0 0x80000009\n", MVX_ERR_INVALID_INPUT_PARAM, ""},
      {"arc", "locus\nline 0 0 0 1 0 0\nfail 2 0x81000001\n", 0x81000001u,
       "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X1.000000 Y0.000000 Z0.000000\r\n"},
      {"point", "locus\npoint 1 2 3\nlocus\nfail 6 7\n", 7u, "G0 X1.000000 Y2.000000 Z3.000000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = Script(c.script);
    const Counts before = CountsOf("MvxDxfScripted");
    std::string text;
    EXPECT_EQ(Text(scripted_, script, &text), c.rc);
    const std::string out = Out();
    std::uint32_t len = 777;
    EXPECT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, out.c_str(), &len), c.rc);
    const Counts after = CountsOf("MvxDxfScripted");
    EXPECT_EQ(after.openNow, 0);
    EXPECT_EQ(after.opens - before.opens, after.closes - before.closes);
    if (c.kept == nullptr) {
      EXPECT_EQ(after.opens, before.opens);
      EXPECT_FALSE(fs::exists(out));
      EXPECT_EQ(len, 777u);
    } else {
      EXPECT_EQ(ReadFile(out), c.kept);
      EXPECT_EQ(len, std::string(c.kept).size());
    }
  }
  // An output file that cannot be opened: 0x80000042, *length unchanged,
  // the drawing closed.
  const std::string script = Script("locus\npoint 1 2 3\n");
  std::uint32_t len = 5;
  const std::string bad = (root_.path() / "no-such-dir" / "out.nc").string();
  EXPECT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, bad.c_str(), &len), MVX_ERR_FAILED_OPEN_FILE);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(CountsOf("MvxDxfScripted").openNow, 0);
  // A file that exists is emptied first.
  const std::string out = Out();
  std::ofstream(out) << "old text that is longer than the new one\r\n";
  ASSERT_EQ(scripted_.ToFile(script.c_str(), 0.0, 1, 100, out.c_str(), &len), MVX_SUCCESS);
  EXPECT_EQ(ReadFile(out), "G0 X1.000000 Y2.000000 Z3.000000\r\n");
}

TEST_F(DxfConvert, MissingEntryPoints) {
  const std::string empty = Script("");
  const std::string one = Script("locus\nline 0 0 0 1 0 0\n");
  char buf[256];
  std::uint32_t len = sizeof buf;
  // Without QdOpenDXF or QdCloseDXF the library is released again, and
  // every conversion tries anew.
  for (const char* name : {"MvxDxfNoOpen", "MvxDxfNoClose"}) {
    SCOPED_TRACE(name);
    GMDxfConverter c(&kAnchor, std::string(name) + ".DLL");
    for (int attempt = 0; attempt < 2; ++attempt) {
      len = sizeof buf;
      EXPECT_EQ(c.ToText(one.c_str(), 0.0, 1, 100, buf, &len), MVX_ERR_FAILED_GET_PROCESS_ADDRESS);
      EXPECT_EQ(len, sizeof buf);
      EXPECT_FALSE(c.Loaded());
      EXPECT_FALSE(IsLoaded(name));
    }
  }
  // Without QdGetType: an empty drawing converts, a sample answers
  // 0x80000054 after the open, and the drawing is closed.
  GMDxfConverter noType(&kAnchor, "MvxDxfNoType.DLL");
  len = sizeof buf;
  ASSERT_EQ(noType.ToText(empty.c_str(), 0.0, 1, 100, buf, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 0u);
  len = sizeof buf;
  EXPECT_EQ(noType.ToText(one.c_str(), 0.0, 1, 100, buf, &len), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  const Counts n = CountsOf("MvxDxfNoType");
  EXPECT_EQ(n.opens, 2);
  EXPECT_EQ(n.closes, 2);
  EXPECT_TRUE(noType.Loaded());
}

// No library: 0x80000002, nothing kept, and the next conversion tries
// again (here after the library was put beside the program).
TEST_F(DxfConvert, LibraryThatIsNotThereIsLookedForAgain) {
  const std::string name = "MvxDxfLate" + std::to_string(::getpid());
  const fs::path file = LibraryFile(name);
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove(p); }
  } remove{file};
  GMDxfConverter late(&kAnchor, name + ".DLL");
  const std::string script = Script("locus\npoint 1 2 3\n");
  char buf[256];
  std::uint32_t len = sizeof buf;
  EXPECT_EQ(late.ToText(script.c_str(), 0.0, 1, 100, buf, &len), MVX_ERR_FAILED_LOAD_DLL);
  EXPECT_FALSE(late.Loaded());
  fs::copy_file(LibraryFile("MvxDxfScripted"), file);
  ASSERT_EQ(late.ToText(script.c_str(), 0.0, 1, 100, buf, &len), MVX_SUCCESS);
  EXPECT_STREQ(buf, "G0 X1.000000 Y2.000000 Z3.000000\r\n");
}

// The reader has one current drawing: conversions of several threads, also
// through different converters, run one at a time (the scripted reader
// refuses an open while its drawing is open).
TEST_F(DxfConvert, ConversionsOfThreadsRunOneAtATime) {
  GMDxfConverter second(&kAnchor, "MvxDxfScripted.DLL");
  const std::string script = Script("locus\nline 0 0 0 1 0 0\nline 1 0 0 1 1 0\nlocus\npoint 5 5 5\n");
  std::string expected;
  ASSERT_EQ(Text(scripted_, script, &expected), MVX_SUCCESS);
  auto convert = [&](GMDxfConverter* c, int* failures) {
    for (int i = 0; i < 300; ++i) {
      char buf[512];
      std::uint32_t len = sizeof buf;
      if (c->ToText(script.c_str(), 0.0, 1, 100, buf, &len) != MVX_SUCCESS || expected != buf) ++*failures;
    }
  };
  int f1 = 0, f2 = 0, f3 = 0;
  std::thread t1(convert, &scripted_, &f1), t2(convert, &second, &f2), t3(convert, &scripted_, &f3);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(f1 + f2 + f3, 0);
}

}  // namespace
