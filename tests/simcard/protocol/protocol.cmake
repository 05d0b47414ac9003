# Control codes, their table, the frame and the request records.
mvx_test(simcard_protocol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_test.cpp
  DEPS mvx_simcard_protocol)
