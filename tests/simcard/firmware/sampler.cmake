# The motion-data sampler, tick by tick.
mvx_test(simcard_firmware_sampler_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampler_test.cpp
  DEPS mvx_simcard_firmware)
