# Group membership changed by some connections while others read axis and
# group states; meant to run under ThreadSanitizer too.
mvx_test(simcard_service_membership_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/membership_test.cpp
  DEPS mvx_simcard_service
  LABELS motion)
