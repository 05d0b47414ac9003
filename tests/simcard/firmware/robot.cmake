# The SCARA robot in the firmware: kinematics, robot commands and the steps
# of its moves, tick by tick.
mvx_test(simcard_firmware_robot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_test.cpp
  DEPS mvx_simcard_firmware)
# Seeded robot motions of every kind with their events, judged cycle by
# cycle on the path and on every joint (MVX_SWEEP_SEED picks another run,
# MVX_ROBOT_SWEEP_CASES the number of cases).
mvx_test(simcard_firmware_robot_sweep_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_sweep_test.cpp
  DEPS mvx_simcard_firmware)
