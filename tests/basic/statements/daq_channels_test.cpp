// The global digital channels of a DAQ card through the statements: read
// and written on the card through the lyndaq stand-in, also while a path
// is being built (a DAQ output is no path command).
#include <memory>

#include "basic/core/interp_group.h"
#include "outside/lyndaq/lyndaq_state.h"
#include "platform/ipc/shared_section.h"
#include "tests/basic/core/stub_library.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;

// The stub's board 0 with axes 0 and 1, and a VRN-5839 with 32 inputs from
// 200 and 32 outputs from 300.
class DaqChannelTest : public zebstmttest::StatementTest {
 protected:
  std::string Config() const override {
    // The installed cards are read when the device list opens.
    EXPECT_TRUE(lyndaq::WriteDevices("VRN-5839 0 4 4\n"));
    return "<Cards CardCount=\"2\" MotionCount=\"1\" DAQCount=\"1\">"
           "<Motions CardType=\"Motion\"><Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" "
           "GroupCount=\"0\"><Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/></Card></Motions>"
           "<In CardType=\"Input\"><I DeviceType=\"VRN-5839\" BoardID=\"0\" StartAddress=\"200\" Size=\"32\"/></In>"
           "<Out CardType=\"Output\"><O DeviceType=\"VRN-5839\" BoardID=\"0\" StartAddress=\"300\" Size=\"32\"/></Out>"
           "</Cards>";
  }
  void SetUp() override {
    StatementTest::SetUp();
    section_ = platform::SharedSection::Open(lyndaq::kSectionName, sizeof(lyndaq::Ports));
    ASSERT_NE(section_, nullptr);
    zebcoretest::ScriptGroups([](ZebStubGroups* g) { *g = {}; });
  }
  void TearDown() override {
    zeb::CloseCurrentGroup(0);
    StatementTest::TearDown();
  }
  lyndaq::CardPorts& Card() const { return static_cast<lyndaq::Ports*>(section_->data())->card[0]; }

  std::unique_ptr<platform::SharedSection> section_;
};

TEST_F(DaqChannelTest, ChannelsOfADaqCardAreItsPortsAndBitsAlsoInsideAPath) {
  Card().in[1] = 0x20;  // channel 213
  EXPECT_EQ(ZBAS_ReadDI(213), 1u);
  EXPECT_EQ(ZBAS_ReadDI(212), 0u);
  ZBAS_WriteDO(309, 1);  // port 1, bit 1
  EXPECT_EQ(Card().out[1], 0x02);
  EXPECT_EQ(ZBAS_ReadDO(309), 1u);
  // Inside a path the DAQ card's output is still written at once.
  Base({0, 1});
  ZBAS_PATHBEGIN(10);
  ZBAS_WriteDO(309, 0);
  EXPECT_EQ(Card().out[1], 0x00);
  EXPECT_EQ(zebcoretest::Groups().add_paths, 0u);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(SystemWord(), 0u);
}

}  // namespace
