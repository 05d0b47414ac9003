# The path ring in the firmware: queueing, runs, ranges, dwells, outputs,
# stops and look-ahead, tick by tick.
mvx_test(simcard_firmware_path_ring_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_ring_test.cpp
  DEPS mvx_simcard_firmware)
# A velocity change in a running path of a group or of the robot: the rest
# of the path at the velocity asked for, by value or by rate, tick by tick.
mvx_test(simcard_firmware_path_change_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_change_test.cpp
  DEPS mvx_simcard_firmware)
# Blend-time paths: stops, pauses and velocity changes at every cycle of the hand-overs
# between their segments, tick by tick.
mvx_test(simcard_firmware_path_handover_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_handover_test.cpp
  DEPS mvx_simcard_firmware mvx_simcard_driver)
