# Path files end to end: written by the test, loaded and run through
# libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc that the service
# manager runs.
mvx_test(e2e_path_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_files_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_path_file_tests KrvTessa KrvSimtrakSvc)
