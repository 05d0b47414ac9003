#pragma once
// One card of the communication tests' driver library (board 0, device
// number kCommCard), opened in the test's own process: axes 0 to 3 on
// PhyIDs 0 to 3, axis outputs 0 to 15, the card's own outputs 200 to 215.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/report.h"
#include "tests/basic/comm/comm_stub_driver.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/support/temp_root.h"

namespace zebcommtest {

inline constexpr std::uint32_t kCommCard = 0xA7000000;

inline ZebCommStubLog* StubLog() {
  static void* h = dlopen((mvxtest::BinDir() / "libZebCommStub.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* fn = h != nullptr ? reinterpret_cast<ZebCommStubLogFn*>(dlsym(h, "ZebCommStub_Log")) : nullptr;
  return fn != nullptr ? fn() : nullptr;
}

// Registers the card in the test's platform root and opens it.
inline void OpenCommCard() {
  zebcoretest::RegisterStubDevice(kCommCard, "ZebCommStub.DLL");
  const char xml[] =
      "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\">"
      "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"200\" Size=\"16\"/></Out>"
      "<Motions CardType=\"Motion\"><Device DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\" "
      "OutStartAddress=\"0\" OutSize=\"16\"><Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/>"
      "<Axis AxisID=\"2\" PhyID=\"2\"/><Axis AxisID=\"3\" PhyID=\"3\"/></Device></Motions></Cards>";
  TiXmlDocument doc;
  doc.Parse(xml);
  ASSERT_TRUE(zeb::ReadDeviceCfgXml(doc)) << zeb::DetailText(zeb::ErrorDetail::kXml);
  ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
  ZebCommStubLog* log = StubLog();
  ASSERT_NE(log, nullptr);
  *log = {};
  log->failing_phy = 0xFFFFFFFFu;
}

}  // namespace zebcommtest
