# A motion call's reply is the card's verdict on its command: axes, groups
# and the robot through libKRVMOT.so and libKrvTessa.so on a running
# KrvSimtrakSvc, one card per case.
mvx_test(e2e_verdict_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/verdict_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_verdict_tests KrvTessa KrvSimtrakSvc)
