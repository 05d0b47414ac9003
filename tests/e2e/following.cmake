# Axes that follow a master end to end: gear, gantry, CAM, phase shift and
# tangent following through libKRVMOT.so and libKrvTessa.so on a running
# KrvSimtrakSvc.
mvx_test(e2e_following_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/following_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS motion)
add_dependencies(e2e_following_tests KrvTessa KrvSimtrakSvc)
