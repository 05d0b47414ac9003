# Axes that follow a master: gear, gantry, CAM, group and tangent following,
# the correction profile and the following supervision.
mvx_test(simcard_firmware_following_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/following_test.cpp
  DEPS mvx_simcard_firmware)
mvx_test(simcard_firmware_following_limits_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/following_limits_test.cpp
  DEPS mvx_simcard_firmware)
