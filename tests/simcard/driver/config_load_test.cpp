// Configuration files: the INI fixtures of every reader rule through the
// image they fill, and the loads against a fake card that records the
// property sets they make, in order.
#include "simcard/driver/config_load.h"

#include <locale.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/driver/axis_props.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/config_fixtures.h"
#include "tests/simcard/driver/fake_card.h"
#include "tests/support/temp_root.h"

namespace {

using tessa::ConfigImage;

// ---- The readers, through the image

// A process locale whose decimal separator is a comma, made for the test
// in its own directory; "" when it cannot be made.
std::string CommaLocale(const std::string& dir) {
  // The locale is compiled from this source into the test's own directory, so the test does not
  // depend on which locales the machine has installed.
  const std::string src = dir + "/comma.src";
  std::ofstream(src) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
                        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n"
                        "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\nLC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n"
                        "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";
  const std::string cmd = "localedef -c -i '" + src + "' -f ANSI_X3.4-1968 '" + dir + "/xx_XX' >/dev/null 2>&1";
  // Catches only a shell that could not be started. When localedef itself fails, no usable locale
  // is there and the setlocale below returns null.
  if (std::system(cmd.c_str()) == -1) return "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  // LOCPATH stays set after the return, because the caller selects the locale again by name.
  if (::setlocale(LC_ALL, "xx_XX") == nullptr) return "";
  // Copied into a string before the locale changes back, since a later setlocale may overwrite
  // what localeconv points to.
  const std::string point = ::localeconv()->decimal_point;
  ::setlocale(LC_ALL, "C");
  return point == "," ? "xx_XX" : "";
}

// The field is read as a double so that one table serves signed, unsigned and floating fields. A
// double holds each 32-bit integer exactly, so the test can compare with plain equality.
struct ParseCase {
  const char* rule;
  std::string text;
  std::function<double(const ConfigImage&)> field;
  double expected;
  bool comma_locale = false;
};

double Pls(const ConfigImage& i) { return i.axes[0].pls_per_unit; }
double MaxVel(const ConfigImage& i) { return i.axes[0].max_vel; }

TEST(ConfigIni, EachReaderRuleOnItsFixture) {
  mvxtest::TempRoot root;
  const std::string comma = CommaLocale(root.path().string());
  ASSERT_FALSE(comma.empty()) << "no decimal-comma locale could be made";

  const std::string a0 = "[Axis 0 Config]\n";
  // "0." and 97 zeros fill the 99 characters the reader keeps, so a 5 appended to them is cut off
  // and the value is 0. With one zero fewer the 5 is the 99th character and the 97th decimal,
  // which gives 5e-97.
  const std::string cut_zeros = "0." + std::string(97, '0');  // 99 characters
  // The integer rows follow 32-bit limits on every platform. -4294967295 fits as a magnitude and
  // is negated modulo 2^32, which gives 1. -4294967296 does not fit, so it saturates to 4294967295
  // instead of wrapping to 0.
  const ParseCase cases[] = {
      {"names without case, blanks trimmed", "  [ axis 0 CONFIG ]\n  plsperunit =  250  \n", Pls, 250},
      {"first section of a name wins", a0 + "PlsPerUnit=10\n" + a0 + "PlsPerUnit=20\n", Pls, 10},
      {"first key wins", a0 + "PlsPerUnit=10\nPLSPERUNIT=20\n", Pls, 10},
      {"CR LF", "[Device Config]\r\nEmgLogic=1\r\n",
       [](const ConfigImage& i) { return double(i.header.emg_logic); }, 1},
      {"junk lines skipped", "[SCARA Config]\njunk\n[broken\nLengthArm1=350.5\n",
       [](const ConfigImage& i) { return i.header.length_arm1; }, 350.5},
      {"150 characters cut to 99", a0 + "HomeCrossDis=" + cut_zeros + "5" + std::string(50, '0') + "\n",
       [](const ConfigImage& i) { return i.axes[0].home_cross_dis; }, 0.0},
      {"uncut, the same digit counts", a0 + "HomeCrossDis=" + cut_zeros.substr(0, 98) + "5\n",
       [](const ConfigImage& i) { return i.axes[0].home_cross_dis; }, 5e-97},
      {"trailing text ignored", a0 + "PlsPerUnit=250 pulses\n", Pls, 250},
      {"trailing text after a decimal", a0 + "MaxVel=12.5e1mm\n", MaxVel, 125},
      {"no hex prefix", a0 + "PlsPerUnit=0x10\n", Pls, 0},
      {"-1 through strtoul", a0 + "BacklashPulses=-1\n",
       [](const ConfigImage& i) { return double(i.axes[0].backlash_pulses); }, 4294967295.0},
      {"a minus negates in 32 bits", a0 + "PlsPerUnit=-4294967295\n", Pls, 1},
      {"strtoul saturates at 32 bits", a0 + "PlsPerUnit=4294967296\n", Pls, 4294967295.0},
      {"strtoul saturates a large negative", a0 + "PlsPerUnit=-4294967296\n", Pls, 4294967295.0},
      {"strtol saturates upward", a0 + "SwPelValue=2147483648\n",
       [](const ConfigImage& i) { return double(i.axes[0].sw_pel_value); }, 2147483647.0},
      {"strtol saturates downward", a0 + "SwMelValue=-2147483649\n",
       [](const ConfigImage& i) { return double(i.axes[0].sw_mel_value); }, -2147483648.0},
      {"a missing key reads 0", a0 + "MaxVel=5\n", Pls, 0},
      {"HandMode keeps its low byte", "[SCARA Config]\nHandMode=257\n",
       [](const ConfigImage& i) { return double(i.header.hand_mode); }, 1},
      {"VectorEnable read", "[SCARA Config]\nVectorEnable=1\n",
       [](const ConfigImage& i) { return double(i.header.vector_enable); }, 1},
      {"a decimal point in a decimal-comma locale", a0 + "MaxVel=1.5\n", MaxVel, 1.5, true},
      {"a comma stops the number there too", a0 + "MaxVel=1,5\n", MaxVel, 1.0, true},
      {"no PelLogic: PelLogic -1", a0 + "MelLogic=1\n",
       [](const ConfigImage& i) { return double(i.axes[0].pel_logic); }, -1},
      {"no PelLogic: MelLogic -1, not read", a0 + "MelLogic=1\n",
       [](const ConfigImage& i) { return double(i.axes[0].mel_logic); }, -1},
      {"an empty PelLogic is none", a0 + "PelLogic=\nMelLogic=0\n",
       [](const ConfigImage& i) { return double(i.axes[0].mel_logic); }, -1},
      {"with PelLogic both read unsigned", a0 + "PelLogic=1\nMelLogic=-1\n",
       [](const ConfigImage& i) { return double(i.axes[0].mel_logic); }, -1},
      {"sections past the axis count are not read", "[Axis 4 Config]\nPlsPerUnit=5\n",
       [](const ConfigImage& i) { return double(i.axes[4].pls_per_unit); }, 0},
  };
  for (const ParseCase& c : cases) {
    // The comma locale is active only during the parse and is put back to "C" straight after, so a
    // row can't affect the next one.
    if (c.comma_locale) ::setlocale(LC_ALL, comma.c_str());
    ConfigImage image;
    std::memset(&image, 0xA5, sizeof image);  // the parse zeroes it first
    tessa::TessaParseIniConfig(platform::IniText(c.text), image, 4);
    ::setlocale(LC_ALL, "C");
    EXPECT_EQ(c.field(image), c.expected) << c.rule;
    // Axis 7 is past the four axes parsed. Its 0 shows that the whole image was cleared, not just
    // the sections that were read.
    EXPECT_EQ(image.axes[7].max_vel, 0.0) << c.rule;
  }
}

// ---- Loads against a fake card

using devtest::FakeCard;
using devtest::FakeCardOptions;

// Runs the real driver against one fake card at a time. A test that needs several cards calls Open
// and TearDown itself for each case, so both have to leave the fixture ready for another round.
class ConfigLoadTest : public ::testing::Test {
 protected:
  // Answers a request of type T in place when `edit` takes it.
  template <typename T, typename Edit>
  static bool Reply(std::uint8_t* p, std::size_t n, Edit edit) {
    // A payload too short for T, or one that the edit declines, is left untouched. The copies
    // through a local avoid any demand on the alignment of the byte buffer.
    if (n < sizeof(T)) return false;
    T r;
    std::memcpy(&r, p, sizeof r);
    if (!edit(r)) return false;
    std::memcpy(p, &r, sizeof r);
    return true;
  }
  // A card of the board type with four axes, of which `open` are opened.
  void Open(std::uint32_t board_type, const std::vector<std::uint16_t>& open = {0, 1, 2, 3}) {
    static unsigned board = 0;
    // The board type fills the top byte and a running number starts at bit 12: the first card of a
    // run, with type 0xA7, is 0xA7000000 | (41 << 12) = 0xA7029000. The counter is static, so each
    // card in the process gets a number of its own.
    number_ = (board_type << 24) | ((++board + 40) << 12);
    card_ = std::make_unique<FakeCard>(number_);
    ASSERT_TRUE(card_->listening());
    // Bounds of the model well above the fixture's maxima.
    for (std::uint32_t id : {1026u, 1027u, 1028u}) card_->SetValue(0, id, 100000000);
    // The answers read the fixture's fields when a request arrives, not when this is set.
    // pls_per_unit_ therefore has to be right before the first request that uses it, which means
    // before Open for a test that changes it.
    card_->SetAnswer([this](std::uint32_t code, std::uint8_t* p, std::size_t n) {
      switch (code) {
        case simcard::IOCTL_AX_OPEN:
          return Reply<simcard::AxOpenRequest>(p, n, [](auto& r) {
            r.axis_token = 7 + r.axis;
            return true;
          });
        case simcard::IOCTL_GP_OPEN:
          return Reply<simcard::GpOpenRequest>(p, n, [](auto& r) {
            r.group_token = 5;
            r.member_mask = 0xF;
            r.member_count = 4;
            return true;
          });
        case simcard::IOCTL_RB_OPEN:
          return Reply<simcard::GpCmdRequest>(p, n, [](auto& r) {
            r.group_token = 6;
            return true;
          });
        case simcard::IOCTL_AX_GET_PROPERTY:  // the unit factor as the property setters read it
          return Reply<simcard::AxPropRequest>(p, n, [this](auto& r) {
            // Only the two halves of the unit factor are answered here; any other property is
            // declined.
            if (r.property != MVX_PROP_AX_PLS_PER_UNIT && r.property != MVX_PROP_AX_PPU_DENOMINATOR) return false;
            r.value = static_cast<std::int32_t>(r.property == MVX_PROP_AX_PLS_PER_UNIT ? pls_per_unit_ : 1);
            return true;
          });
        case simcard::IOCTL_AX_READ_PARAMS:
          return Reply<simcard::AxParamSnapshot>(p, n, [this](auto& s) {
            s.pls_per_unit = pls_per_unit_;
            s.ppu_denominator = 1;
            s.max_vel = 100000;
            s.max_acc = 1000000;
            s.max_dec = 1000000;
            return true;
          });
        default:
          return false;
      }
    });
    ASSERT_EQ(Mvx_DevOpen(number_, &dev_), MVX_SUCCESS);
    // Axes left out of the list keep a null handle, which TearDown skips.
    for (std::uint16_t a : open) ASSERT_EQ(Mvx_AxOpen(dev_, a, &ax_[a]), MVX_SUCCESS);
    // Drops the traffic of the opens, so the log starts with what the test itself causes.
    card_->ClearRequests();
  }
  void TearDown() override {
    // Axes are closed before their device, and the device before the card that answers it. Each
    // handle is nulled, so the test framework's own call after a test that already tore down finds
    // nothing left to close.
    for (MvxHandle& a : ax_) {
      if (a != nullptr) Mvx_AxClose(&a);
      a = nullptr;
    }
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
    dev_ = nullptr;
    card_.reset();
  }
  // The opaque handle is the driver's own block, which lets a test look at the loaded image
  // directly.
  tessa::DevHandleBlock& Dev() { return *static_cast<tessa::DevHandleBlock*>(dev_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = root_.path().string() + "/" + name;
    // A name may hold a directory, as "saved.bin.d/card.ini" does.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps raw images and line ends byte for byte. The stream is a temporary, so the
    // file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The property sets that reached the card, in order: "dev 220",
  // "ax0 551", ... (a set that its checks refused sends nothing).
  std::vector<std::string> Sets() {
    // A set reaches the card by one of two requests: a property request, or a mailbox message.
    // Both are turned into the same form here, in the order they arrived, so tests need not know
    // which one a property takes. Other requests are left out.
    std::vector<std::string> out;
    for (const devtest::Request& r : card_->requests()) {
      if (r.code == simcard::IOCTL_AX_SET_PROPERTY) {
        const auto q = r.As<simcard::AxPropRequest>();
        out.push_back("ax" + std::to_string(q.axis) + " " + std::to_string(q.property));
      } else if (r.code == simcard::IOCTL_DEV_WRITE_MAILBOX) {
        const auto m = r.As<simcard::MailboxMessage>();
        out.push_back(MailboxSet(m));
      }
    }
    return out;
  }
  // Translates a parameter id back to the property that was set: the two device ids first, then
  // the robot's, then the axis table. An id that none of them knows comes out as "param" and its
  // number, so it shows in a comparison instead of vanishing.
  static std::string MailboxSet(const simcard::MailboxMessage& m) {
    if (m.id == 531) return "dev 220";
    if (m.id == 533) return "dev 222";
    // The robot's parameters, by their robot property.
    const std::pair<std::uint32_t, std::uint32_t> robot[] = {
        {2569, 1203}, {2577, 1207}, {2578, 1208}, {2568, 1204}, {2312, 1005}, {2579, 1209},
        {2580, 1210}, {2581, 1211}, {2570, 1200}, {2571, 1201}, {2572, 1202}, {2305, 1000},
        {2306, 1001}, {2307, 1002}, {2308, 1003}, {2309, 1004}};
    for (const auto& [param, property] : robot)
      if (m.id == param) return "rb " + std::to_string(property);
    for (const tessa::AxPropRow& row : tessa::AxPropTable()) {
      // The same parameter id may stand for more than one property, so the sub-index has to match
      // too.
      if (row.path == tessa::AxPropPath::kMailbox && row.arg == m.id && row.sub == m.sub_index)
        return "ax" + std::to_string(m.index) + " " + std::to_string(row.id);
    }
    return "param " + std::to_string(m.id);
  }
  // The sets of one axis, in order.
  std::vector<std::string> SetsOf(const std::string& who) {
    // The blank is part of the prefix, so a name can't match a longer one that starts the same
    // way. "ax0 551" is returned as "551".
    std::vector<std::string> out;
    for (const std::string& s : Sets())
      if (s.rfind(who + " ", 0) == 0) out.push_back(s.substr(who.size() + 1));
    return out;
  }

  mvxtest::TempRoot root_;  // before the card, which works under it
  std::uint32_t number_ = 0;
  std::uint32_t pls_per_unit_ = 1;  // what the card reports for every axis
  // Destroyed before root_, because members go in the reverse of their order here.
  std::unique_ptr<FakeCard> card_;
  MvxHandle dev_ = nullptr;
  // Indexed by axis number, so the lists given to Open may hold 0 to 3.
  MvxHandle ax_[4] = {};
};

// The number of property steps for one axis when none is skipped. Steps that the driver refuses
// without sending are subtracted where the tests count sets.
constexpr std::size_t kAllAxisSteps = 119;

TEST_F(ConfigLoadTest, AFullIniAppliesTheDeviceAndEveryAxisInOrder) {
  Open(0xA7);
  // Axis 0 loses its PelLogic and the other axes keep theirs, so one load shows both outcomes.
  const std::string path = Write("card.ini", configtest::FullIni(4, {{"Axis 0 Config", "PelLogic", nullptr}}));
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  const std::vector<std::string> sets = Sets();
  ASSERT_GE(sets.size(), 2u);
  EXPECT_EQ(sets[0], "dev 220");
  EXPECT_EQ(sets[1], "dev 222");  // 223 to 269 are not served: nothing sent
  const std::vector<std::string> ax0 = SetsOf("ax0"), ax3 = SetsOf("ax3");
  // A fatal check, because the next line takes iterators three entries in.
  ASSERT_GE(ax0.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(ax0.begin(), ax0.begin() + 3)), (std::vector<std::string>{"551", "657", "610"}));
  EXPECT_EQ(ax0.back(), "700");
  // Refused and ignored: the feedback ratio, jerk percentages (no key
  // sets them), and on axis 0 the two limit logics (no "PelLogic").
  for (const char* refused : {"683", "444", "727"}) {
    EXPECT_EQ(std::count(ax3.begin(), ax3.end(), refused), 0) << refused;
  }
  EXPECT_EQ(std::count(ax0.begin(), ax0.end(), "704"), 0);
  EXPECT_EQ(std::count(ax3.begin(), ax3.end(), "704"), 1);
  // 119 steps less the three refused ones leave 116 sets. Axis 0 also loses its two limit logics,
  // which leaves 114.
  EXPECT_EQ(ax3.size(), kAllAxisSteps - 3);
  EXPECT_EQ(ax0.size(), kAllAxisSteps - 5);
  // The maxima before the profile values.
  const auto at = [&](const char* p) { return std::find(ax3.begin(), ax3.end(), p) - ax3.begin(); };
  EXPECT_LT(at("553"), at("402"));
  // The -1 stays in the image as the mark of a limit logic that the file did not give.
  EXPECT_EQ(Dev().config->axes[0].pel_logic, -1);
  EXPECT_EQ(Dev().config->axes[3].pls_per_unit, 1000u);
}

TEST_F(ConfigLoadTest, TheFormFollowsBinInThePathExactly) {
  Open(0xA7);
  ConfigImage raw{};
  raw.header.emg_logic = 1;
  raw.axes[0].pls_per_unit = 77;
  // A raw file is the image exactly as it lies in memory.
  const std::string raw_bytes(reinterpret_cast<const char*>(&raw), sizeof raw);
  // Read as INI: the raw bytes name no key, so PlsPerUnit reads 0.
  const std::string upper = Write("card.BIN", "[Axis 0 Config]\nPlsPerUnit=33\n");
  // The answer is not checked, since a file with so few values stops at a refused zero. The image
  // is filled before the properties are applied, so it still shows which reader was used.
  Mvx_DevLoadConfig(dev_, upper.c_str());
  EXPECT_EQ(Dev().config->axes[0].pls_per_unit, 33u);
  // ".bin" in a directory name: read raw although it ends in ".ini".
  const std::string in_dir = Write("saved.bin.d/card.ini", raw_bytes);
  Mvx_DevLoadConfig(dev_, in_dir.c_str());
  EXPECT_EQ(Dev().config->axes[0].pls_per_unit, 77u);
  EXPECT_EQ(Dev().config->header.emg_logic, 1u);
}

TEST_F(ConfigLoadTest, AShortBinFileIsZeroPastItsEndAndStopsAtTheFirstRefusedZero) {
  Open(0xA7);
  ConfigImage raw{};
  raw.header.emg_filter_time = 3;
  std::memset(reinterpret_cast<unsigned char*>(&raw) + 100, 0xFF, sizeof raw - 100);  // never read
  // Only the first 100 bytes go to the file. The 0xFF bytes behind them stay in this test's
  // memory, so a nonzero value past the end could not have come from the file.
  const std::string path = Write("short.bin", std::string(reinterpret_cast<const char*>(&raw), 100));
  // 630 (the backlash velocity) takes 1 up to MaxVel: its 0 stops axis 0.
  EXPECT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Dev().config->header.emg_filter_time, 3u);
  // A field of the last axis, far past the 100 bytes, has to read as zero too.
  EXPECT_EQ(Dev().config->axes[7].pulse_out_reverse, 0u);
  const std::vector<std::string> ax0 = SetsOf("ax0");
  ASSERT_FALSE(ax0.empty());
  EXPECT_EQ(ax0.front(), "551");  // PlsPerUnit 0 is sent
  EXPECT_EQ(ax0.back(), "594");   // the step before 630
  // The first refusal that counts ends the axis loop, so axis 1 is not started.
  EXPECT_TRUE(SetsOf("ax1").empty());
}

TEST_F(ConfigLoadTest, EachStopOfTheLoadAnswersItsCodeAfterWhatCameBefore) {
  // Each case gives the answer of the load and how far each axis got. "700" means that the axis
  // was applied to its last step, "594" that it stopped at the backlash velocity that follows, and
  // "" that nothing was sent for it.
  struct Case {
    const char* what;
    std::uint32_t board_type;
    std::vector<std::uint16_t> open;
    bool close_axis_1;
    std::vector<configtest::Edit> edits;
    MvxErrorCode answer;
    std::vector<std::string> last_sets;  // of axes 0 to 3: the last set that reached the card, "" for none
  };
  const Case cases[] = {
      {"no BacklashVel on axis 2", 0xA7, {0, 1, 2, 3}, false, {{"Axis 2 Config", "BacklashVel", nullptr}},
       MVX_ERR_INVALID_INPUT_PARAM, {"700", "700", "594", ""}},
      {"a BacklashVel of 0 on axis 1", 0xA7, {0, 1, 2, 3}, false, {{"Axis 1 Config", "BacklashVel", "0"}},
       MVX_ERR_INVALID_INPUT_PARAM, {"700", "594", "", ""}},
      {"axis 1 never opened", 0xA7, {0, 2, 3}, false, {}, MVX_ERR_NOT_OPEN_ALL_AXES, {"700", "", "", ""}},
      {"axis 1 opened and closed", 0xA7, {0, 1, 2, 3}, true, {}, MVX_ERR_INVALID_HANDLE, {"700", "", "", ""}},
      {"a board of type 0xB4", 0xB4, {0, 1, 2, 3}, false, {}, MVX_ERR_INVALID_DEVICE_NUMBER, {"610", "", "", ""}},
      {"a board without the compare list", 0xA9, {0, 1, 2, 3}, false, {}, MVX_SUCCESS, {"700", "700", "700", "700"}},
  };
  for (const Case& c : cases) {
    Open(c.board_type, c.open);
    // An axis that was opened and then closed gets a different code from one that was never
    // opened, so the two need separate cases.
    if (c.close_axis_1) {
      ASSERT_EQ(Mvx_AxClose(&ax_[1]), MVX_SUCCESS);
    }
    card_->ClearRequests();
    // The card's number in the name gives each case a file of its own.
    const std::string path = Write(std::string("stop") + std::to_string(number_) + ".ini",
                                   configtest::FullIni(4, c.edits));
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), c.answer) << c.what;
    const std::vector<std::string> sets = Sets();
    ASSERT_GE(sets.size(), 2u) << c.what;
    // The device part goes out first, so it has reached the card even when an axis stops the load
    // later.
    EXPECT_EQ(sets[0], "dev 220") << c.what;
    for (std::size_t a = 0; a < 4; ++a) {
      const std::vector<std::string> s = SetsOf("ax" + std::to_string(a));
      EXPECT_EQ(s.empty() ? "" : s.back(), c.last_sets[a]) << c.what << ", axis " << a;
    }
    // Every axis of the card's kind that was applied whole, less the three
    // sets that refuse their zero (683, 444, 727) and are ignored.
    const std::size_t whole = c.board_type == BOARD_TYPE_A9 ? 3 + 77 - 3 : kAllAxisSteps - 3;
    // The full count applies only where axis 0 ran to its end. A board of type 0xA9 has 3 + 77
    // steps, so 77 sets remain after the three refusals, against 116 on the other boards.
    if (c.last_sets[0] == std::string("700")) {
      EXPECT_EQ(SetsOf("ax0").size(), whole) << c.what;
    }
    if (c.board_type == BOARD_TYPE_B4) {
      // 551, 657 and 610 are sent, and the step after them is the one that refuses this board.
      EXPECT_EQ(SetsOf("ax0").size(), 3u) << c.what;
    }
    // Called by hand so that the next case starts with null handles and no card.
    TearDown();
  }
}

TEST_F(ConfigLoadTest, TheRobotTakesTheScaraSectionWhenItIsOpen) {
  // The order in which the robot's properties are sent, which is not the order of their numbers. A
  // refusal cuts the list short: CSys comes second, so a bad one leaves only "1203".
  const std::vector<std::string> all = {"1203", "1207", "1208", "1204", "1005", "1209", "1210", "1211",
                                        "1200", "1201", "1202", "1000", "1001", "1002", "1003", "1004"};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> open;
    bool close_robot;
    std::vector<configtest::Edit> edits;
    MvxErrorCode answer;
    std::vector<std::string> robot_sets;
  };
  // In the third case both an axis and the robot fail. The load answers with the axis's code, the
  // first failure, but the robot's section is still tried, as its "1203" shows.
  const Case cases[] = {
      {"the whole section", {0, 1, 2, 3}, false, {}, MVX_SUCCESS, all},
      // The driver takes coordinate systems up to 8; 9 stops the robot.
      {"CSys 9", {0, 1, 2, 3}, false, {{"SCARA Config", "CSys", "9"}}, MVX_ERR_INVALID_INPUT_PARAM, {"1203"}},
      {"an axis failure first", {0, 2, 3}, false, {{"SCARA Config", "CSys", "9"}}, MVX_ERR_NOT_OPEN_ALL_AXES,
       {"1203"}},
      {"a closed robot waits for its next open", {0, 1, 2, 3}, true, {}, MVX_SUCCESS, {}},
  };
  for (const Case& c : cases) {
    Open(0xAE, c.open);
    MvxHandle robot = nullptr;
    ASSERT_EQ(Mvx_GpOpen(dev_, &robot, 0), MVX_SUCCESS) << c.what;
    if (c.close_robot) {
      ASSERT_EQ(Mvx_GpClose(&robot), MVX_SUCCESS) << c.what;
    }
    // Drops the requests of the robot's open and close, so the sets counted below come from the
    // load.
    card_->ClearRequests();
    const std::string path = Write("robot" + std::to_string(number_) + ".ini", configtest::FullIni(4, c.edits));
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), c.answer) << c.what;
    EXPECT_EQ(SetsOf("rb"), c.robot_sets) << c.what;
    if (!c.robot_sets.empty()) {
      EXPECT_EQ(Sets().back(), "rb " + c.robot_sets.back()) << c.what << ": the robot comes last";
    }
    // Skipped when the case has already closed the robot, so it is closed just once.
    if (robot != nullptr && !c.close_robot) Mvx_GpClose(&robot);
    TearDown();
  }
}

// A robot that opens after a load reads the image in the file's user units
// and hands its SCARA part to the card, even when the load stopped early;
// a counted second open sends nothing.
TEST_F(ConfigLoadTest, TheFirstRobotOpenAfterALoadTakesTheLoadedArm) {
  const std::vector<std::string> all = {"1203", "1207", "1208", "1204", "1005", "1209", "1210", "1211",
                                        "1200", "1201", "1202", "1000", "1001", "1002", "1003", "1004"};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> open;
    std::vector<configtest::Edit> edits;
    MvxErrorCode load;
    std::vector<std::string> robot_sets;
  };
  // The edits differ from the fixture on purpose. Its third arm length is 0, which would look the
  // same as a value that was never taken, and the fraction in 100.5 shows that the conversion to
  // pulses happens before the value is cut to an integer: 100.5 * 250 = 25125.
  const std::vector<configtest::Edit> arm = {{"SCARA Config", "LengthArm3", "50"}, {"SCARA Config", "Acc", "100.5"}};
  std::vector<configtest::Edit> csys9 = arm;
  csys9.push_back({"SCARA Config", "CSys", "9"});
  const Case cases[] = {
      {"a whole load", {0, 1, 2, 3}, arm, MVX_SUCCESS, all},
      {"a load that stopped at axis 1", {0, 2, 3}, arm, MVX_ERR_NOT_OPEN_ALL_AXES, all},
      // The open stands; the card keeps its own values from CSys on.
      {"a refused coordinate system", {0, 1, 2, 3}, csys9, MVX_SUCCESS, {"1203"}},
  };
  // The card has to report the file's own factor, 1000 / 4 = 250, and it has to do so from the
  // first open on.
  pls_per_unit_ = 250;
  for (const Case& c : cases) {
    Open(0xAE, c.open);
    const std::string path = Write("open" + std::to_string(number_) + ".ini", configtest::FullIni(4, c.edits));
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), c.load) << c.what;
    // Separates the sets of the load from those of the robot's open, which are the ones this test
    // is about.
    card_->ClearRequests();
    MvxHandle robot = nullptr;
    ASSERT_EQ(Mvx_RbOpen(dev_, &robot), MVX_SUCCESS) << c.what;
    EXPECT_EQ(SetsOf("rb"), c.robot_sets) << c.what;
    // Refers to the block of the first open and is read again after the close and the reopen
    // below, so it relies on that block staying in place.
    const auto& g = *static_cast<tessa::GpHandleBlock*>(robot);
    EXPECT_EQ(g.arm_length[0], 300.0) << c.what;
    EXPECT_EQ(g.arm_length[1], 200.0) << c.what;
    EXPECT_EQ(g.arm_length[2], 50.0) << c.what;
    // 1, 10 and 100.5 degrees of J1 at 250 pulses per degree.
    EXPECT_EQ(g.profile.vel_low, 250u) << c.what;
    EXPECT_EQ(g.profile.vel_high, 2500u) << c.what;
    EXPECT_EQ(g.profile.acc, 25125u) << c.what;
    EXPECT_EQ(g.profile.dec, 25000u) << c.what;
    card_->ClearRequests();
    MvxHandle again = nullptr;
    ASSERT_EQ(Mvx_RbOpen(dev_, &again), MVX_SUCCESS) << c.what;
    EXPECT_TRUE(SetsOf("rb").empty()) << c.what;
    // Gives back the second open only. The robot is really closed by the next call, once both
    // opens are matched.
    EXPECT_EQ(Mvx_RbClose(&again), MVX_SUCCESS) << c.what;
    // A closed robot opened again still reads the loaded image as loaded.
    EXPECT_EQ(Mvx_RbClose(&robot), MVX_SUCCESS) << c.what;
    ASSERT_EQ(Mvx_RbOpen(dev_, &robot), MVX_SUCCESS) << c.what;
    // Still 300 in the file's units: a conversion applied to the stored image itself would show
    // here as a changed length.
    EXPECT_EQ(g.arm_length[0], 300.0) << c.what;
    EXPECT_EQ(Mvx_RbClose(&robot), MVX_SUCCESS) << c.what;
    TearDown();
  }
}

TEST_F(ConfigLoadTest, AFileThatCannotBeReadChangesNothing) {
  Open(0xA7);
  const std::string dir = root_.path().string();
  const std::string fifo = dir + "/pipe.ini";
  // Opening a pipe that has no writer blocks an ordinary read, so the load has to turn it away
  // without waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte above the limit is refused, while the file of exactly the limit is still read. Blanks
  // name no section, so only the size matters.
  const std::string big = Write("big.ini", std::string(tessa::kMaxConfigTextBytes + 1, ' '));
  const std::string just = Write("just.ini", std::string(tessa::kMaxConfigTextBytes, ' '));
  // Taken once, before the first case, so that a change made by any case would also show in those
  // after it.
  const ConfigImage before = *Dev().config;
  struct Case {
    std::string path;
    MvxErrorCode answer;
  };
  // What is not a regular file counts as one that could not be opened, like a missing one. The
  // oversized file can be opened, so it gets the code for a failed read.
  const Case cases[] = {
      {dir + "/missing.ini", MVX_ERR_FAILED_OPEN_FILE},
      {dir, MVX_ERR_FAILED_OPEN_FILE},
      {fifo, MVX_ERR_FAILED_OPEN_FILE},
      {"/dev/null", MVX_ERR_FAILED_OPEN_FILE},
      {"", MVX_ERR_FAILED_OPEN_FILE},
      {big, MVX_ERR_FAILED_READ_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, c.path.c_str()), c.answer) << c.path;
    EXPECT_EQ(std::memcmp(&before, Dev().config.get(), sizeof before), 0) << c.path;
    EXPECT_TRUE(Sets().empty()) << c.path;
  }
  // A missing path is an input error. A null handle, or an axis handle where a device is expected,
  // is a handle error even though the file itself could be read.
  EXPECT_EQ(Mvx_DevLoadConfig(dev_, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevLoadConfig(nullptr, just.c_str()), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_DevLoadConfig(ax_[0], just.c_str()), MVX_ERR_INVALID_HANDLE);
  EXPECT_TRUE(Sets().empty());
  // Exactly at the bound the text is read: all blanks, so every value is 0
  // and the first axis stops at once, after the device.
  EXPECT_NE(Mvx_DevLoadConfig(dev_, just.c_str()), MVX_SUCCESS);
  EXPECT_FALSE(Sets().empty());
}

}  // namespace
