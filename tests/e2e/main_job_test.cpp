// The main job, run as the README runs it, against a fresh root: the four-
// axis card and the robot card are each installed, started, served through
// their steps, stopped and taken away again.
#include <gtest/gtest.h>

#include <string>

#include "platform/services/service_manager.h"
#include "tests/e2e/service_support.h"

namespace {

const char* const kServices[] = {"KrvTessaSvcVRN9641M(0)", "KrvTessaSvcVRN9641KM(0)"};

class MainJob : public ::testing::Test {
 protected:
  void TearDown() override {
    // A job that failed half-way may have left a service running.
    for (const char* name : kServices) platform::ControlService(name, platform::ServiceControl::kStop);
  }
  mvxtest::TempRoot root_;
};

TEST_F(MainJob, BothCardsAreServedAndTakenAwayAgain) {
  const svctest::RunResult r = svctest::Run((mvxtest::BinDir() / "mvx_main_job").string(), {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string& out = r.out;
  for (const std::string line : {
           "install VRN-9641 board 0: exit 0\n",
           "service KrvTessaSvcVRN9641M(0): start 0, running\n",
           "device 0xa7000000: open 0x00000000",
           "zebhost: exit 0\n",
           "service KrvTessaSvcVRN9641M(0): stopped, exit 0\n",
           "uninstall 0xa7000000: exit 0; device entry gone, service record gone\n",
           "install VRN-9641K board 0: exit 0\n",
           "service KrvTessaSvcVRN9641KM(0): start 0, running\n",
           "device 0xae000000: open 0x00000000",
           "device 0xae000000: close 0x00000000\n",
           "service KrvTessaSvcVRN9641KM(0): stopped, exit 0\n",
           "uninstall 0xae000000: exit 0; device entry gone, service record gone\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line;
  }
  // The robot card's part is the job's last.
  EXPECT_LT(out.find("uninstall 0xa7000000"), out.find("install VRN-9641K"));
  if (HasFailure()) ADD_FAILURE() << out;
}

}  // namespace
