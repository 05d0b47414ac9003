# S-curve arcs, helices, spatial arcs and path segments whose jerk word the
# driver clips to its ceiling, tick by tick, with the words the driver plans.
mvx_test(simcard_firmware_clipped_jerk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipped_jerk_test.cpp
  DEPS mvx_simcard_firmware mvx_simcard_driver)
