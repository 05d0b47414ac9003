# The card's verdict on each axis and group command, published with the
# command's acknowledgement, tick by tick.
mvx_test(simcard_firmware_verdict_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_verdict_test.cpp
  DEPS mvx_simcard_firmware)
