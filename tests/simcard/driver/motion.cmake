# Axis motion in the simulated card's driver library: unit conversion and
# profile planning, axis handles, moves and on-the-fly changes (the axis
# exports against the real card service and firmware in the test process).
mvx_test(simcard_driver_motion_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/units_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/axis_motion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/axis_reads_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reconnect_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
