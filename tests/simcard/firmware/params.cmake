# Parameters and system commands: the device, axis and group tables, their
# defaults, EEPROM records and CAM tables.
mvx_test(simcard_firmware_params_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp
  DEPS mvx_simcard_firmware)
