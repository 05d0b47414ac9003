# Jog, hand wheel, simultaneous start and superimposed moves end to end
# through libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_ext_drive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ext_drive_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS motion)
add_dependencies(e2e_ext_drive_tests KrvTessa KrvSimtrakSvc)
