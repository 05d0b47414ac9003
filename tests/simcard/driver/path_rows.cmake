# Several path rows in one transaction (Mvx_GpAddPathRows) against the real
# card service in the test process, every request read as it left the
# driver.
mvx_test(simcard_driver_path_rows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_rows_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
