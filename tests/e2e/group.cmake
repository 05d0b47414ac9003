# Groups end to end: an application groups simulated axes and moves them on
# lines and direct moves through libKRVMOT.so and libKrvTessa.so on a
# running KrvSimtrakSvc.
mvx_test(e2e_group_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_group_tests KrvTessa KrvSimtrakSvc)
