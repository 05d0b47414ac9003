# Axis profiles: planning maths, the velocity profile generator and the axis
# records, tick by tick.
mvx_test(simcard_firmware_profile_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/profile_math_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/velocity_profile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/axis_record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/axis_motion_test.cpp
  DEPS mvx_simcard_firmware)
