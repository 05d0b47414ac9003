# The card service's axis I/O, compare and latch handlers on a real device
# context with its firmware.
mvx_test(simcard_service_io_handlers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_handlers_test.cpp
  DEPS mvx_simcard_service)
