# The arc geometry of group moves and path segments, on its own.
mvx_test(simcard_driver_geometry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_test.cpp
  DEPS mvx_simcard_driver)
