# The card's machine stand-ins end to end: every home mode on the encoder
# index of a running KrvSimtrakSvc, and the hand wheel turned by mvxwheel
# moving an axis in hand-wheel mode, all through libKRVMOT.so.
mvx_test(e2e_machine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_machine mvx_simcard_protocol
  LABELS homing motion)
add_dependencies(e2e_machine_tests KrvTessa KrvSimtrakSvc mvxwheel)
