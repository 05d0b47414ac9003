# Velocity planning of path segments, on its own.
mvx_test(simcard_driver_path_plan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_plan_test.cpp
  DEPS mvx_simcard_driver)
