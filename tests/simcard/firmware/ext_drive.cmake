# External drive: jog by inputs and by command, the hand wheel, the card-wide
# owner, and the simultaneous start fired by another axis's end of motion.
mvx_test(simcard_firmware_ext_drive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ext_drive_test.cpp
  DEPS mvx_simcard_firmware)
