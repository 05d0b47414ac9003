# Homing, limits, alarms and emergency through libKRVMOT.so and
# libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_homing_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/homing_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS homing)
add_dependencies(e2e_homing_tests KrvTessa KrvSimtrakSvc)
