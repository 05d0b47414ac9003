# The SCARA robot in the simulated card's driver library: kinematics, and
# the robot exports against the real card service and firmware in the test
# process.
mvx_test(simcard_driver_robot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
# The robot's paths and path files, against the real card service behind a
# stand-in that keeps every request.
mvx_test(simcard_driver_robot_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_paths_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS motion)
