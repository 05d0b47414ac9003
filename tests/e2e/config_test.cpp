// Configuration files the way an application loads them: every call through
// libKRVMOT.so, which loads libKrvTessa.so, on a VRN-9641 that the service
// manager runs in a fresh root. A whole INI configuration and the same
// configuration as a binary image load and read back through the property
// exports in user units; files that cannot be read change nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/driver/config_image.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/simcard/driver/config_fixtures.h"

namespace {

using tessa::ConfigField;
using tessa::ConfigImage;
using tessa::FieldKind;

// Keys whose value this card does not report back as set: the VRN-9641
// serves no latch-buffer source axis or edge (their sets are refused and,
// not stopping the apply, ignored), and the compare and CAM outputs set
// after the general output take its output away again.
bool ReadsBack(const std::string& key) {
  return key != "LatchBufAxisID" && key != "LatchBufEdge" && key != "GenDoEnable";
}

class ConfigE2E : public e2etest::FourAxisCard {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (root_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Every value the axis keys apply, read back in user units (the words as
  // signed 32-bit values), and the two device settings.
  std::vector<double> ReadBack() {
    std::vector<double> values;
    for (const auto& [key, text] : configtest::DeviceKeys()) {
      (void)text;
      if (key != "EmgLogic" && key != "EmgFilterTime") continue;
      std::uint32_t w = 0xDEAD;
      std::uint32_t len = 4;
      EXPECT_EQ(Mvx_GetProperty(dev_, key == "EmgLogic" ? 220 : 222, &w, &len), MVX_SUCCESS) << key;
      values.push_back(w);
    }
    for (MvxHandle ax : ax_) {
      for (const auto& [key, text] : configtest::AxisKeys()) {
        (void)text;
        if (!ReadsBack(key)) continue;
        const ConfigField& f = Field(key);
        if (f.kind == FieldKind::kF64) {
          double d = std::nan("");
          EXPECT_EQ(Mvx_GetF64Property(ax, f.property, &d), MVX_SUCCESS) << key;
          values.push_back(d);
        } else {
          std::int32_t w = 0;
          EXPECT_EQ(Mvx_GetI32Property(ax, f.property, &w), MVX_SUCCESS) << key;
          values.push_back(w);
        }
      }
    }
    return values;
  }

  // What ReadBack should give after the fixture's text is applied.
  static std::vector<double> Expected() {
    std::vector<double> values = {0, 0};
    for (int a = 0; a < 4; ++a) {
      for (const auto& [key, text] : configtest::AxisKeys()) {
        if (ReadsBack(key)) values.push_back(std::strtod(text.c_str(), nullptr));
      }
    }
    return values;
  }

  static const ConfigField& Field(const std::string& key) {
    for (const ConfigField& f : tessa::kConfigAxisFields)
      if (f.key != nullptr && key == f.key) return f;
    ADD_FAILURE() << "no field " << key;
    return tessa::kConfigAxisFields[0];
  }

  // The fixture's configuration as the image a ".bin" file holds.
  static ConfigImage Image() {
    ConfigImage image{};
    for (int a = 0; a < 4; ++a) {
      auto* record = reinterpret_cast<unsigned char*>(&image.axes[a]);
      for (const auto& [key, text] : configtest::AxisKeys()) {
        const ConfigField& f = Field(key);
        if (f.kind == FieldKind::kF64) {
          const double d = std::strtod(text.c_str(), nullptr);
          std::memcpy(record + f.offset, &d, 8);
        } else {
          const auto w = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
          std::memcpy(record + f.offset, &w, 4);
        }
      }
    }
    return image;
  }
};

void ExpectSame(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  std::vector<std::string> names = {"EmgLogic", "EmgFilterTime"};
  for (int a = 0; a < 4; ++a) {
    for (const auto& [key, text] : configtest::AxisKeys()) {
      (void)text;
      if (ReadsBack(key)) names.push_back("axis " + std::to_string(a) + " " + key);
    }
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& name = names[i];
    EXPECT_EQ(got[i], expected[i]) << what << ": " << name;
  }
}

TEST_F(ConfigE2E, AWholeIniFileLoadsAndReadsBackInUserUnits) {
  const std::string path = Write("card.ini", configtest::FullIni(4));
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  ExpectSame(ReadBack(), Expected(), "INI");
  // The front refuses a null path before the driver sees it.
  EXPECT_EQ(Mvx_DevLoadConfig(dev_, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(ConfigE2E, TheSameConfigurationAsABinaryImageReadsBackTheSame) {
  const ConfigImage image = Image();
  const std::string path = Write("card.bin", std::string(reinterpret_cast<const char*>(&image), sizeof image));
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  ExpectSame(ReadBack(), Expected(), ".bin");
}

TEST_F(ConfigE2E, FilesThatCannotBeReadAnswerTheirCodesAndChangeNothing) {
  const std::string fifo = (root_.path() / "fifo.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string big = configtest::FullIni(4);
  big += std::string((1u << 20) + 1 - big.size(), ';');
  const std::string oversized = Write("big.ini", big);
  const std::vector<double> before = ReadBack();
  struct Case {
    std::string path;
    MvxErrorCode answer;
  };
  const Case cases[] = {
      {(root_.path() / "missing.ini").string(), MVX_ERR_FAILED_OPEN_FILE},
      {root_.path().string(), MVX_ERR_FAILED_OPEN_FILE},
      {fifo, MVX_ERR_FAILED_OPEN_FILE},
      {oversized, MVX_ERR_FAILED_READ_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, c.path.c_str()), c.answer) << c.path;
    ExpectSame(ReadBack(), before, c.path.c_str());
  }
}

}  // namespace
