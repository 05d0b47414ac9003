# The card service's CAM table and motion-data sampler handlers.
mvx_test(simcard_service_cam_mdaq_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cam_mdaq_test.cpp
  DEPS mvx_simcard_service)
