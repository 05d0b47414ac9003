# Axis commands and the motion update: every command type posted as the
# card service posts it, the passes of the cycle, state publication and
# events.
mvx_test(simcard_firmware_axcmd_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/axis_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/motion_update_test.cpp
  DEPS mvx_simcard_firmware)
