# The SCARA robot in the firmware: kinematics, robot commands and the steps
# of its moves, tick by tick.
mvx_test(simcard_firmware_robot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_test.cpp
  DEPS mvx_simcard_firmware)
