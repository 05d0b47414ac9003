# Arcs, helices and 3-D arcs end to end through libKRVMOT.so and
# libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_group_arc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_arcs_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_group_arc_tests KrvTessa KrvSimtrakSvc)
