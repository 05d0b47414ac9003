# Motions changed under way, on a running card tick by tick, planned by the
# driver library's own planner: the limits a user set hold in every cycle.
mvx_test(simcard_firmware_limits_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/motion_limits_test.cpp
  DEPS mvx_simcard_firmware mvx_simcard_driver)
