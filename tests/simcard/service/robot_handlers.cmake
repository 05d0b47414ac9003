# The card service's robot handlers: open and close counts, the mode
# request, the drive codes and a robot move, on a device context with its
# firmware.
mvx_test(simcard_service_robot_handlers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_handlers_test.cpp
  DEPS mvx_simcard_service
  LABELS motion)
