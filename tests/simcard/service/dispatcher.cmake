# The control-code dispatcher and the device handlers of the card service.
mvx_test(simcard_service_dispatcher_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatcher_test.cpp
  DEPS mvx_simcard_service
  LABELS devopen)
