/*
 * Gives a test case opened stub devices and the means to script the driver and read back what a
 * statement did. SetUp registers the devices, reads the configuration from Config(), opens the
 * list and creates the events, and then clears what earlier cases left. A case sets base axes and
 * scripted results first, runs a statement, and then looks at the call log, the error words and
 * the events. The script and the log live in the stub library, and the base axes and error words
 * in process state, so they are shared by all cases in the process.
 */
#pragma once
// The statements in one process, through the real libKRVMOT.so to the
// runtime tests' recording driver: two cards of the stub (board 0 with axes
// 0 to 3, its own inputs from 100 and outputs from 200; board 1 with axes 4
// and 5), the devices opened and their events created as the host does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "basic/core/param_cache.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "platform/ipc/event.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/basic/core/zeb_stub_driver.h"
#include "zeb/krvzebbasic.h"

namespace zebstmttest {

namespace layout = zeb::layout;
using Lines = std::vector<std::string>;

// The library is opened once and the handle is kept for the whole process. Opening a file that is
// already loaded gives the same copy, so the script set through this handle is the one the driver
// uses.
inline void* Stub() {
  static void* h = dlopen((mvxtest::BinDir() / "libZebStubDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return h;
}
// The cast checks nothing, so F must be the exact type of the exported function. A name the
// library does not export gives null.
template <typename F>
F* StubFn(const char* name) {
  return reinterpret_cast<F*>(dlsym(Stub(), name));
}

inline std::string CardConfig() {
  return "<Cards CardCount=\"2\" MotionCount=\"2\" DAQCount=\"0\">"
         "<In CardType=\"Input\"><I DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"100\" Size=\"8\"/></In>"
         "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"200\" Size=\"16\"/></Out>"
         "<Motions CardType=\"Motion\">"
         "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\" InStartAddress=\"0\" "
         "InSize=\"16\" OutStartAddress=\"0\" OutSize=\"16\"><Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\" "
         "PhyID=\"1\"/><Axis AxisID=\"2\" PhyID=\"2\"/><Axis AxisID=\"3\" PhyID=\"3\"/></Card>"
         "<Card DeviceType=\"VRN-9641\" BoardID=\"1\" AxesCount=\"2\" GroupCount=\"0\"><Axis AxisID=\"4\" "
         "PhyID=\"0\"/><Axis AxisID=\"5\" PhyID=\"1\"/></Card></Motions></Cards>";
}

// The same cards with cylinders 5 and 2 on board 0.
inline std::string CylinderConfig() {
  std::string c = CardConfig();
  const std::string at = "PhyID=\"3\"/>";
  // The first match is axis 3, the last axis of board 0; board 1 has no PhyID 3. The cylinders
  // therefore land inside the first card, with 5 deliberately before 2 in the text.
  c.insert(c.find(at) + at.size(), "<Cyl CylID=\"5\"/><Cyl CylID=\"2\"/>");
  return c;
}

class StatementTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    zebcoretest::RegisterStubDevice(0xA7000000);
    zebcoretest::RegisterStubDevice(0xA7001000);
    TiXmlDocument doc;
    // Config() is virtual and is called from SetUp, not from a constructor, so a derived fixture's
    // cards are used.
    doc.Parse(Config().c_str());
    ASSERT_TRUE(zeb::ReadDeviceCfgXml(doc)) << zeb::DetailText(zeb::ErrorDetail::kXml);
    ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
    for (const auto& dev : zeb::MotionDevices()) ASSERT_EQ(zeb::CreateDeviceEvents(dev.get(), 0), 0u);
    ASSERT_NE(Stub(), nullptr);
    ClearScript();
    zeb::ClearStatements();
    ZBAS_ClearSystemError();
    zeb::ReportMessage("Success.");
  }
  // The cards the case opens.
  virtual std::string Config() const { return CardConfig(); }
  void TearDown() override {
    // TearDown also runs when an assertion ended SetUp early, so the library may not have loaded,
    // and ClearScript would then call through a null pointer.
    if (Stub() != nullptr) ClearScript();
    zeb::FreeDeviceList();
    SegmentTest::TearDown();
  }

  // The calls the driver saw since the last look.
  static Lines Calls() {
    Lines lines;
    // A lambda without captures converts to the plain function pointer the library takes, so the
    // vector travels through the void pointer argument.
    StubFn<ZebStubTakeLogFn>("ZebStub_TakeLog")(
        [](const char* line, void* arg) { static_cast<Lines*>(arg)->push_back(line); }, &lines);
    return lines;
  }
  static void Result(const std::string& key, std::uint32_t code) {
    StubFn<ZebStubSetResultFn>("ZebStub_SetResult")(key.c_str(), code);
  }
  static void Outputs(const std::string& key, const std::vector<double>& values) {
    StubFn<ZebStubSetOutputsFn>("ZebStub_SetOutputs")(key.c_str(), values.data(),
                                                        static_cast<std::uint32_t>(values.size()));
  }
  static void ClearScript() { StubFn<ZebStubClearScriptFn>("ZebStub_ClearScript")(); }
  static void Base(const std::vector<std::int16_t>& axes) {
    zeb::BaseAxisList& b = zeb::Statements().base_axes;
    // Starting from an empty list keeps the tail of a longer earlier list from surviving behind
    // the new count. The axes must fit the list's array, as no length is checked.
    b = zeb::BaseAxisList{};
    for (std::size_t i = 0; i < axes.size(); ++i) b.axes[i] = axes[i];
    b.count = static_cast<std::uint16_t>(axes.size());
  }
  static std::uint32_t ErrorWord(int axis) {
    return static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(axis)));
  }
  static std::uint32_t SystemWord() { return static_cast<std::uint32_t>(zeb::SystemErrorWord()); }
  static std::string InvalidText() { return zeb::CodeText(MVX_ERR_INVALID_INPUT_PARAM); }

  // The four events of an axis: set, or whether each is set.
  static void SetEvents(std::uint16_t axis) {
    for (const auto& e : Entry(axis).events) e->Set();
  }
  static std::uint8_t EventsReset(std::uint16_t axis) {
    std::uint8_t mask = 0;
    const auto& ev = Entry(axis).events;
    for (int k = 0; k < zeb::kAxisEventKinds; ++k) {
      // Wait(0) only polls. Bit k is set when event k is not signalled, so 0x0F means that all
      // four were reset and 0 that all are still set.
      if (ev[k]->Wait(0) != platform::WaitResult::kSignaled) mask |= static_cast<std::uint8_t>(1u << k);
    }
    return mask;
  }
  static const zeb::AxisEntry& Entry(std::uint16_t axis) {
    // The axis must belong to the opened configuration, because the device is used without a test
    // for null.
    zeb::MotionDevice* dev = zeb::GetAxisDevice(axis);
    return dev->axes().at(axis);
  }
  std::uint8_t* Record(int axis) const { return p_ + layout::AxisParam(axis); }
};

}  // namespace zebstmttest
