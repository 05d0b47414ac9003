// DAQ cards through the lyndaq stand-in in this process: finding them,
// opening them with their models' rules, mapping channels to ports and
// bits, the start-up fill and refresh of their images, pushing an output,
// and what ZEB_GetDevsInfo lists.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/daq_device.h"
#include "basic/core/dev_cfg.h"
#include "basic/core/dev_info.h"
#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/device_lookup.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "outside/lyndaq/lyndaq_state.h"
#include "platform/ipc/shared_section.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/basic/core/stub_devices.h"

namespace {

namespace layout = zeb::layout;

// The motion card's device number. It is not zero, so a DAQ card that wrongly took it over would
// show in device_number().
constexpr std::uint32_t kCard = 0xA7000000;

// One stub motion card (board 0, axes 0 and 1) and the DAQ card of the
// model: 32 inputs from 200 and 32 outputs from 300.
std::string Config(const std::string& model = "VRN-5839") {
  // Inputs and outputs name the same model and board, so both sides end in one DaqDevice. The
  // channels are 200 to 231 and 300 to 331.
  return "<Cards CardCount=\"2\" MotionCount=\"1\" DAQCount=\"1\">"
         "<Motions CardType=\"Motion\"><Device DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" "
         "GroupCount=\"0\"><Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/></Device></Motions>"
         "<In CardType=\"Input\"><I DeviceType=\"" + model + "\" BoardID=\"0\" StartAddress=\"200\" Size=\"32\"/></In>"
         "<Out CardType=\"Output\"><O DeviceType=\"" + model + "\" BoardID=\"0\" StartAddress=\"300\" Size=\"32\"/></Out>"
         "</Cards>";
}

// The case plays the hardware: WriteDevices says which cards are installed, and the shared Ports
// section holds their port bytes, the counts of writes and the counts of live driver objects. Open
// joins this with the XML configuration.
class DaqTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    zebcoretest::RegisterStubDevice(kCard);
    section_ = platform::SharedSection::Open(lyndaq::kSectionName, sizeof(lyndaq::Ports));
    ASSERT_NE(section_, nullptr);
  }
  void TearDown() override {
    // The devices and the table go before the base class takes down what its own SetUp made.
    zeb::FreeDeviceList();
    zeb::DeleteDevCfgTable();
    SegmentTest::TearDown();
  }
  // The installed cards are written first, because OpenDeviceList has to find the configured model
  // among them. The one DAQ device expected at the end is what lets Daq() take element 0.
  void Open(const std::string& devices, const std::string& model = "VRN-5839") {
    ASSERT_TRUE(lyndaq::WriteDevices(devices));
    TiXmlDocument doc;
    doc.Parse(Config(model).c_str());
    ASSERT_TRUE(zeb::ReadDeviceCfgXml(doc)) << zeb::DetailText(zeb::ErrorDetail::kXml);
    ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
    ASSERT_EQ(zeb::DaqDevices().size(), 1u);
  }
  lyndaq::Ports& Ports() const { return *static_cast<lyndaq::Ports*>(section_->data()); }
  const zeb::DaqDevice& Daq() const { return *zeb::DaqDevices()[0]; }
  // One byte per channel, indexed by the configured channel number and not by its distance from
  // the start address: output 331 is at kDoImage + 331.
  std::uint8_t& Image(std::size_t region, std::uint32_t channel) { return p_[layout::kGlobalData + region + channel]; }

  std::unique_ptr<platform::SharedSection> section_;
};

TEST_F(DaqTest, AnInstalledCardIsFoundByItsExactDescriptionOnly) {
  // A line gives description, board, input ports and output ports. The comment line and the blank
  // one must not disturb the lookup.
  ASSERT_TRUE(lyndaq::WriteDevices("# cards\nVRN-5839 0 4 4\n\nDemoDevice 0 2 2\n"));
  // A marker that no lookup may overwrite, found or not.
  std::uint32_t number = 77;
  EXPECT_TRUE(zeb::FindDeviceNumber("VRN-5839", 0, zeb::CardKind::kDaq, &number));
  EXPECT_EQ(number, 77u) << "a DAQ lookup gives no device number";
  EXPECT_TRUE(zeb::FindDeviceNumber("DemoDevice", 0, zeb::CardKind::kDaq, &number));
  EXPECT_FALSE(zeb::FindDeviceNumber("vrn-5839", 0, zeb::CardKind::kDaq, &number)) << "case counts";
  EXPECT_FALSE(zeb::FindDeviceNumber("VRN-5839", 1, zeb::CardKind::kDaq, &number));
  // A mere prefix of an installed description must not match.
  EXPECT_FALSE(zeb::FindDeviceNumber("VRN-583", 0, zeb::CardKind::kDaq, &number));
  EXPECT_EQ(Ports().live_controls, 0);
  EXPECT_EQ(Ports().live_collections, 0);
}

TEST_F(DaqTest, AVrn5839OpensWithEveryInputPortSetAndMapsChannelsToPortsAndBits) {
  Open("VRN-5839 0 4 4\n");
  EXPECT_EQ(Daq().device_number(), 0u) << "not the number of the motion card read before";
  EXPECT_EQ(Daq().input_ports(), 4u);
  EXPECT_EQ(Daq().output_ports(), 4u);
  // Each of the four input ports is written exactly once with all bits set; the check of port 4
  // after the loop shows that the writing stops at the card's port count.
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(Ports().card[0].applied[port], 255) << port;
    EXPECT_EQ(Ports().card[0].applies[port], 1u) << port;
  }
  EXPECT_EQ(Ports().card[0].applies[4], 0u);
  EXPECT_EQ(Ports().live_controls, 2) << "the card's two controls, nothing else";
  EXPECT_EQ(Ports().live_collections, 0);

  std::uint16_t bit = 0;
  std::int16_t port = 0;
  // Kind 2 asks for inputs and 3 for outputs. With eight bits a port, 213 - 200 = 13 gives port 1,
  // bit 5, and 331 - 300 = 31 gives port 3, bit 7. Channels 199 and 232 lie just outside the input
  // range.
  ASSERT_TRUE(Daq().MapIoChannel(213, 2, &bit, &port));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(bit, 5);
  EXPECT_FALSE(Daq().MapIoChannel(232, 2, &bit, &port));
  EXPECT_FALSE(Daq().MapIoChannel(199, 2, &bit, &port));
  ASSERT_TRUE(Daq().MapIoChannel(331, 3, &bit, &port));
  EXPECT_EQ(port, 3);
  EXPECT_EQ(bit, 7);

  // The lookup: a motion card first, then the DAQ card.
  std::uint32_t kind = 3;
  zeb::DaqDevice* daq = nullptr;
  // The returned pointer is for motion cards only, so null does not mean failure here: a DAQ hit
  // shows in the kind, changed from 3 to 1, and in the daq pointer.
  EXPECT_EQ(zeb::GetIoDevice(301, &kind, &bit, &port, &daq), nullptr);
  EXPECT_EQ(kind, 1u);
  EXPECT_EQ(daq, &Daq());
  EXPECT_EQ(port, 0);
  EXPECT_EQ(bit, 1);
  // The call before overwrote the kind, so it has to be set again.
  kind = 2;
  EXPECT_EQ(zeb::GetIoDevice(232, &kind, &bit, &port, &daq), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_DI_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DI Index: 232 !");

  // Freed here to see the controls disposed; TearDown then frees an already empty list.
  zeb::FreeDeviceList();
  EXPECT_EQ(Ports().live_controls, 0) << "both controls disposed";
}

TEST_F(DaqTest, AVrnx5819KeepsTwoOfFourPortsASide) {
  Open("VRNX-5819 0 4 4\n", "VRNX-5819");
  EXPECT_EQ(Daq().input_ports(), 2u);
  EXPECT_EQ(Daq().output_ports(), 2u);
  EXPECT_EQ(Ports().card[0].applies[0], 0u) << "only the VRN-5839's input ports are set";
  std::uint16_t bit = 0;
  std::int16_t port = 0;
  // This model's ports are 16 bits wide: 216 - 200 = 16 gives port 1, bit 0, where eight-bit ports
  // would give port 2. The 32 configured channels therefore fit the two ports kept.
  ASSERT_TRUE(Daq().MapIoChannel(216, 2, &bit, &port));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(bit, 0);
}

TEST_F(DaqTest, ASideWithoutPortsMapsNothingAndACylinderOutputOnADaqCardIsRefusedQuietly) {
  // No input ports but four output ports: channel 200 is configured, yet there is nothing to map
  // it to.
  Open("VRN-5839 0 0 4\n");
  std::uint16_t bit = 0;
  std::int16_t port = 0;
  EXPECT_FALSE(Daq().MapIoChannel(200, 2, &bit, &port));
  std::uint32_t kind = 2;
  EXPECT_EQ(zeb::GetIoDevice(200, &kind, &bit, &port), nullptr);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DI Index: 200 !");

  // A cylinder output: on the DAQ card, refused without a message; on no
  // card, refused and reported.
  zeb::ReportMessage("before");
  const zeb::MotionDevice& motion = *zeb::MotionDevices()[0];
  std::uint32_t codes[2] = {};
  // 305 lies within the DAQ card's outputs, 300 to 331, while 400 below belongs to no card. Both
  // give the same code, so only the last message tells the cases apart.
  const std::uint32_t on_daq[1] = {305};
  EXPECT_EQ(motion.CheckCylDo(on_daq, 1, codes), ZEB_ERR_CYL_DO_ID);
  EXPECT_EQ(zeb::LastMessage(), "before");
  const std::uint32_t nowhere[1] = {400};
  EXPECT_EQ(motion.CheckCylDo(nowhere, 1, codes), ZEB_ERR_CYL_DO_ID);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DO Index: 400 !");
}

TEST_F(DaqTest, TheFillAndRefreshCarryTheCardsBitsAndAPushedOutputReachesTheCard) {
  Open("VRN-5839 0 4 4\n");
  zeb::CreateDevCfgTable();
  // Set before the fill, which has to take the output's present state from the card: port 3, bit 7
  // is channel 300 + 31.
  Ports().card[0].out[3] = 0x80;  // channel 331 already on
  ASSERT_EQ(zeb::InitGlobalMem(), 0u);
  EXPECT_EQ(zeb::LoadWord(layout::kGlobalData + layout::kDiTotal), 32);
  EXPECT_EQ(zeb::LoadWord(layout::kGlobalData + layout::kDoTotal), 32);
  EXPECT_EQ(Image(layout::kDoImage, 331), 1);
  EXPECT_EQ(Image(layout::kDoImage, 330), 0);

  // The host writes DoImage[301] and pushes it.
  zeb::DevCfgTable& table = *zeb::CurrentDevCfgTable();
  // Table keys count from kGlobalData, not from the start of the segment, which is why Image()
  // adds that base and the key does not.
  const auto key = static_cast<std::uint32_t>(layout::kDoImage + 301);
  Image(layout::kDoImage, 301) = 1;
  // Channel 301 is port 0, bit 1, so the card must show 0x02. Pushing 0 afterwards must clear that
  // bit again.
  ASSERT_TRUE(table.ApplyDevCfgEntry(key)) << table.apply_failure();
  EXPECT_EQ(Ports().card[0].out[0], 0x02);
  Image(layout::kDoImage, 301) = 0;
  ASSERT_TRUE(table.ApplyDevCfgEntry(key));
  EXPECT_EQ(Ports().card[0].out[0], 0x00);

  // Inputs come with the refresh, and then can be pushed no more than read.
  const auto input_key = static_cast<std::uint32_t>(layout::kDiImage + 213);
  // The fill made no table entry for the inputs, so the key is unknown. After the refresh the
  // entry exists but has no way to be written, hence the other text further down.
  EXPECT_FALSE(table.ApplyDevCfgEntry(input_key));
  EXPECT_EQ(table.apply_failure(), "Can't find current config in share memory!");
  Ports().card[0].in[1] = 0x20;  // channel 213
  // Switched off behind the runtime's back: the refresh must read outputs back from the card too,
  // not just inputs.
  Ports().card[0].out[3] = 0x00;
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  EXPECT_EQ(Image(layout::kDiImage, 213), 1);
  EXPECT_EQ(Image(layout::kDiImage, 212), 0);
  EXPECT_EQ(Image(layout::kDoImage, 331), 0);
  EXPECT_FALSE(table.ApplyDevCfgEntry(input_key));
  EXPECT_EQ(table.apply_failure(), "Config not defined!");
}

TEST_F(DaqTest, DevsInfoListsTheDaqCardsButNotTheDemoAndLeavesNothingBehind) {
  ASSERT_TRUE(lyndaq::WriteDevices("VRN-5839 0 4 4\nDemoDevice 0 1 1\nVRN-5839-ANDMORE-TEXTS 12 1 1\n"));
  std::vector<DevInfo> devs(4);
  std::uint32_t motion = 0, daq = 0;
  // One motion card and three installed DAQ lines need four places, though the demo is not listed.
  // The list of three is refused, and the objects made for counting must be released on that path
  // as well.
  EXPECT_EQ(zeb::GetDevsInfo(devs.data(), 3, &motion, &daq), ZEB_ERR_LIST_TOO_SMALL) << "the demo counts here";
  EXPECT_EQ(Ports().live_controls, 0);
  EXPECT_EQ(Ports().live_collections, 0);
  ASSERT_EQ(zeb::GetDevsInfo(devs.data(), 4, &motion, &daq), 0u);
  EXPECT_EQ(motion, 1u);
  // The demo is left out of the count here, so three of the four places are filled.
  EXPECT_EQ(daq, 2u);
  EXPECT_EQ(devs[0].kind, 0);
  EXPECT_EQ(devs[1].kind, 1);
  EXPECT_STREQ(devs[1].name, "VRN-5839");
  EXPECT_EQ(devs[1].board_id, 0u);
  EXPECT_EQ(devs[2].kind, 1);
  EXPECT_STREQ(devs[2].name, "VRN-5839-ANDMORE-TE") << "cut at 19";
  EXPECT_EQ(devs[2].board_id, 12u);
  EXPECT_EQ(Ports().live_controls, 0);
  EXPECT_EQ(Ports().live_collections, 0);
}

}  // namespace
