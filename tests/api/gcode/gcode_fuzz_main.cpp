// Bounded fuzz run of the G-code line entry: seed lines (edge lines of the
// parser and checker, lines of real programs, very long lines, every byte
// value) and mutations of them from a fixed seed, within a count and a time
// budget. Built with AddressSanitizer and UndefinedBehaviorSanitizer, so a
// fault stops the program.
//
//   api_gcode_fuzz [--iterations N] [--seconds S] [--seed X] [--write-seeds DIR]
// (tests/support/fuzz_run.h)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const char* const kLines[] = {
    // parser edge lines
    "G 1 X 10 ; feed move", "G1X1//\x80", "G1X1;\xff\xfe", "/N10G1X5", "N10/G1X5", "G1X10E2", "G1X10 E2",
    "G1G0X1", "G90G91", "G200G201", "M3M4M3", "M0M1", "M30M98N5", "X1=5", "C7", "A7", "G1P5++",
    "G1X0P5", "G1P5AC100", "G2P3P4", "G2P3R10", "G2P3", "G10P54P2", "G10P54X0", "G1G53P5", "G53G1P5",
    "G40G1P5", "EGSTAX1P0", "EGSTP", "DOIO9=1", "DODIO200=1", "WDIIO1=40000", "DOIO1=1G1X5",
    "DOIO1=1XIO0=0", "WDIDIO3=1", "N5G90G1P7F300", "G2.1X1Y1I1J1", "G42.10", "G0.5", "G250.5", "M5=30",
    "I1=2.5", "W1=4", "DOX1IO1=1", "DOCIO1=1", "X-.5", "F.5", "P1E2",
    // out-of-range numbers
    "G1E12", "X1E12=5", "N99999999999", "X1E999", "DOIO1", "WDIIO1", "G1P2147483647++",
    "G1P99999999999", "M1E12", "X1E-999", "G1P7", "G1P8", "G1P9",
    // checker edge lines
    "G4P0", "G4P1", "G4X0.0005", "G4", "G4P1G1X5", "G10P53X0", "G10P54", "G27X3.1", "G27X3.2",
    "G27X16", "G27X-1", "G28X0", "G29X10", "SSPNDX10", "SSTAX0", "SSTA", "G2X1Y1R5", "G2X1R5",
    "G2X1Y1I1", "G2X1Y1Z1A1R1", "G92", "G92X0G1X5", "X1Y1Z1A1", "M98N100", "M98N10", "G200", "G201",
    "TINX1Y1", "TSVX1Y2Z3", "TSTPX1", "EGSTPX1", "HF100X1", "JERK1AC10DC10LF5",
    // lines of real programs
    "%", "O1000", "(T1 12MM END MILL) G90 G54 G17", "#1=5", "G1 X#1 Y[#2+1]", "N20 G0 X0 Y0 Z5 S1200 M3",
    "N30 G1 Z-1 F100", "N40 G2 X10 Y0 I5 J0", "N50 G3 X0 Y0 R5", "G91 G28 Z0", "M30", "M99",
    "G83 X1 Y1 Z-5 R1 Q1 F50", "G43 H1 Z10", "G41 D1 X5", "T1 M6", "G4 P500", "G65 P9000 A1 B2",
    "g01 x1.0 y-2.5 f300.; comment", "N100 G1 X1.2.3 Y4", "\r\n", "",
    // command texts and point files
    "x q n 1 2 ;c", "XQ70000", "CV-5", "\xc3\xa9XQ", "PointIndex,X,Y,Z,R\r\nP3=,1.000000,2.000000,3.000000,4.000000\r\n",
    "h\r\n\"P2=\",\"1.5\",\"2\"\"x\",3,4\r\nP9999=,1,2,3,4", "h\nP-1=,1\nP10000=,1,2,3,4,5,6,7,8,9",
};

std::vector<std::string> Seeds() {
  std::vector<std::string> lines(std::begin(kLines), std::end(kLines));
  // Very long lines.
  lines.push_back("G1X" + std::string(10000, '9'));
  lines.push_back("G1X0." + std::string(10000, '0') + "1E10000");
  lines.push_back(std::string(10000, 'G'));
  std::string many;
  while (many.size() < 10000) many += "X1=1Y2=2P1++G1";
  lines.push_back(many);
  std::string list = "DO";
  while (list.size() < 10000) list += "IO1=1XIO0=0";
  lines.push_back(list);
  lines.push_back(std::string(10000, '+'));
  // Every byte value, alone and together.
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
    lines.push_back(std::string(1, static_cast<char>(b)));
    lines.push_back("G1X" + std::string(1, static_cast<char>(b)) + "1");
  }
  lines.push_back(bytes);

  // Each line under a few system shapes (axis count, robot, points, blending).
  std::vector<std::string> seeds;
  for (const std::string& l : lines) {
    for (unsigned char shape : {0x03, 0x05, 0x13, 0x28, 0xC3, 0x4A}) {
      seeds.push_back(std::string(1, static_cast<char>(shape)) + l);
    }
  }
  return seeds;
}

const char kAlphabet[] = "GMXYZABCIJKUVWPDOEFSTNHLRQ0123456789.+-=/;EGSTADOWDIIOSSPNDJERKHFLF";

std::string Mutate(std::mt19937_64& rng, const std::vector<std::string>& seeds) {
  std::string s = seeds[rng() % seeds.size()];
  const int steps = 1 + static_cast<int>(rng() % 6);
  for (int k = 0; k < steps; ++k) {
    const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 8) {
      case 0:  // replace a byte with any byte
        if (!s.empty()) s[pos % s.size()] = static_cast<char>(rng());
        break;
      case 1:  // insert a character of the language
        s.insert(pos, 1, kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        break;
      case 2:  // erase a run
        if (!s.empty()) s.erase(pos % s.size(), 1 + rng() % 4);
        break;
      case 3: {  // duplicate a run
        if (s.empty()) break;
        const std::size_t from = pos % s.size();
        s.insert(pos, s.substr(from, 1 + rng() % 16));
        break;
      }
      case 4: {  // splice in part of another seed
        const std::string& o = seeds[rng() % seeds.size()];
        if (o.size() > 1) s.insert(pos, o.substr(1 + rng() % (o.size() - 1), 1 + rng() % 12));
        break;
      }
      case 5:  // a number that is large, small, long or signed
        s.insert(pos, std::to_string(static_cast<std::int64_t>(rng())) + (rng() % 2 ? "E" : "") +
                          (rng() % 2 ? std::to_string(static_cast<int>(rng() % 700) - 350) : ""));
        break;
      case 6:  // another system shape
        if (!s.empty()) s[0] = static_cast<char>(rng());
        break;
      default:  // a keyword
        static const char* const kWords[] = {"SSPND", "SSVEL", "SSTA", "SSTP", "TSV", "TIN", "TSTP",
                                             "EGSTA", "EGSTP", "DO",   "WDI",  "DIO", "IO",   "++",
                                             "=",     "G53",   "AC",   "JERK", "HF",  "LF"};
        s.insert(pos, kWords[rng() % (sizeof kWords / sizeof kWords[0])]);
        break;
    }
  }
  return s;
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  return mvxtest::RunBoundedFuzz(argc, argv, {200000, 0x6c696e6573ull, "inputs"}, Seeds(), Mutate, Run);
}
