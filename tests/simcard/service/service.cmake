mvx_test(simcard_service_names_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_names_test.cpp
  DEPS mvx_simcard_service)
mvx_test(simcard_service_context_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_context_test.cpp
  DEPS mvx_simcard_service)
