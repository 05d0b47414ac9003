# Path segments of the driver library against the real card service in the
# test process, every request read as it left the driver.
mvx_test(simcard_driver_group_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_paths_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
