# The SCARA robot end to end: an application moves a VRN-9641K's robot by
# joints, on lines, on arcs and on the hand wheel that mvxwheel turns,
# through libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc.
mvx_test(e2e_robot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_robot_tests KrvTessa KrvSimtrakSvc mvxwheel)
# The robot's paths end to end: queued, from a robot path file and as a
# repeated range on a running KrvSimtrakSvc.
mvx_test(e2e_robot_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_paths_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_robot_path_tests KrvTessa KrvSimtrakSvc)
# The robot's rates end to end: S-curve joint moves, lines, direct moves and
# arcs, with stops, pauses and velocity changes, judged from the sampler.
mvx_test(e2e_robot_limits_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_limits_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_robot_limits_tests KrvTessa KrvSimtrakSvc)
