# Groups end to end: an application groups simulated axes and moves them on
# lines and direct moves through libKRVMOT.so and libKrvTessa.so on a
# running KrvSimtrakSvc.
mvx_test(e2e_group_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_group_tests KrvTessa KrvSimtrakSvc)
# Groups keep their limits end to end: seeded lines, direct moves, arcs,
# helices and paths with changes, pauses and stops on a running
# KrvSimtrakSvc, their shape from the card's sampler (MVX_SWEEP_SEED,
# MVX_GROUP_E2E_CASES); the issue's cases as rows.
mvx_test(e2e_group_limits_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_limits_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS motion)
add_dependencies(e2e_group_limits_tests KrvTessa KrvSimtrakSvc)
