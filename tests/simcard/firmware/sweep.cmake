# Seeded random sweeps of the firmware's deterministic kernels: the velocity
# profile generator, the path ring, the SCARA kinematics and the couplings
# of followers, thousands of cases a run (MVX_SWEEP_SEED picks another run).
mvx_test(simcard_firmware_sweep_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/profile_sweep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_sweep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scara_sweep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_sweep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/following_sweep_test.cpp
  DEPS mvx_simcard_firmware mvx_simcard_driver)
