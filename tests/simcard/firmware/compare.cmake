# The compare feeder: tables, automatic runs and re-arms fed into the
# compare-value register, tick by tick.
mvx_test(simcard_firmware_compare_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_feed_test.cpp
  DEPS mvx_simcard_firmware)
