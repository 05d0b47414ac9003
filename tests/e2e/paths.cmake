# Group paths end to end: built with Mvx_GpAddPath through libKRVMOT.so and
# libKrvTessa.so, run by a KrvSimtrakSvc card that the service manager runs.
mvx_test(e2e_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_path_tests KrvTessa KrvSimtrakSvc)
