# Cylinder and input-event channels, tick by tick.
mvx_test(simcard_firmware_cylinder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cylinders_test.cpp
  DEPS mvx_simcard_firmware)
