# The card service's device digital and analog I/O on a real device context
# with its firmware.
mvx_test(simcard_service_daq_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/daq_test.cpp
  DEPS mvx_simcard_service)
