# An axis's I/O, compare and latch exports of the simulated card's driver
# library against a fake card that records what they send.
mvx_test(simcard_driver_io_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/axis_io_test.cpp
  DEPS mvx_simcard_driver
  LABELS io)
