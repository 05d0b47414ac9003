# Axis motion in the simulated card's driver library: unit conversion and
# profile planning, axis handles, moves and on-the-fly changes.
mvx_test(simcard_driver_motion_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/units_test.cpp
  DEPS mvx_simcard_driver
  LABELS motion)
