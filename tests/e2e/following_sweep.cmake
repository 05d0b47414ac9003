# Followers that keep their limits end to end: seeded couplings through
# libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc, their motion
# from the card's sampler (MVX_SWEEP_SEED, MVX_FOLLOW_SWEEP_CASES and
# MVX_FOLLOW_SWEEP_CASE: following_sweep_test.cpp).
mvx_test(e2e_following_sweep_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/following_sweep_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_following_sweep_tests KrvTessa KrvSimtrakSvc)
