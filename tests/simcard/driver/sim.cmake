# External drive, superimposed moves and simultaneous start in the simulated
# card's driver library: the checks and the requests of their exports,
# against the real card service and firmware in the test process.
mvx_test(simcard_driver_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/axis_sim_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
