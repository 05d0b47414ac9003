# Circular, arc, helix and 3-D arc moves of the driver library, against the
# real card service and firmware in the test process.
mvx_test(simcard_driver_group_arc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_arcs_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
