# Arcs, helices and spatial arcs in the firmware, tick by tick.
mvx_test(simcard_firmware_group_arc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_arcs_test.cpp
  DEPS mvx_simcard_firmware)
