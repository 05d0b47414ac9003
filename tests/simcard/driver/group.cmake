# Groups in the simulated card's driver library: membership, the straight
# moves' requests, and the group records across a device's last close,
# against the real card service and firmware in the test process.
mvx_test(simcard_driver_group_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
