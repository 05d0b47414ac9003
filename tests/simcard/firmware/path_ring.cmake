# The path ring in the firmware: queueing, runs, ranges, dwells, outputs,
# stops and look-ahead, tick by tick.
mvx_test(simcard_firmware_path_ring_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_ring_test.cpp
  DEPS mvx_simcard_firmware)
