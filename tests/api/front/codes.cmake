# Result-code messages and device enumeration.
mvx_test(api_front_codes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/error_messages_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device_names_test.cpp
  DEPS mvx_api_front)
