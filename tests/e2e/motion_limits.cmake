# Motion that holds its limits end to end: seeded moves, changes and stops
# through libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc, their
# shape from the card's sampler (MVX_SWEEP_SEED, MVX_MOTION_SWEEP_CASES and
# MVX_MOTION_SWEEP_CASE: motion_limits_test.cpp).
mvx_test(e2e_motion_limits_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_limits_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_motion_limits_tests KrvTessa KrvSimtrakSvc)
