# Entries appended to a running path ring, at every cycle of its run and of
# its final braking, tick by tick.
mvx_test(simcard_firmware_path_append_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_append_test.cpp
  DEPS mvx_simcard_firmware)
