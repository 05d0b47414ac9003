mvx_test(simcard_service_mailbox_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailbox_test.cpp
  DEPS mvx_simcard_service)
