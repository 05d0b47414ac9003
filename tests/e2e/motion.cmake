# First motion end to end: an application moves a simulated axis through
# libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_motion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_motion_tests KrvTessa KrvSimtrakSvc)
