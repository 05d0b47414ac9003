# An axis's I/O, compare and latch end to end: an application through
# libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_axis_io_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/axis_io_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS io)
add_dependencies(e2e_axis_io_tests KrvTessa KrvSimtrakSvc)
