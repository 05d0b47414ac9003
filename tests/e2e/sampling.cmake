# Motion-data sampling, CAM tables and EEPROM records end to end through
# libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_sampling_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampling_test.cpp
  DEPS KRVMOT mvx_platform)
add_dependencies(e2e_sampling_tests KrvTessa KrvSimtrakSvc)
