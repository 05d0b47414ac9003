# The SCARA robot in the simulated card's driver library: kinematics, and
# the robot exports against the real card service and firmware in the test
# process.
mvx_test(simcard_driver_robot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
