# Motion events of the card service's connections.
mvx_test(simcard_service_events_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp
  DEPS mvx_simcard_service
  LABELS axprops)
