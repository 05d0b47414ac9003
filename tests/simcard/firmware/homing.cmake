# Homing and the inputs that stop a moving axis, tick by tick: every home
# mode against a simulated machine, the limit, alarm, emergency and stop
# inputs.
mvx_test(simcard_firmware_homing_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/homing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_stops_test.cpp
  DEPS mvx_simcard_firmware)
