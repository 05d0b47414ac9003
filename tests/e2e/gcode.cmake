# A G-code system end to end: opened through libKRVMOT.so on a running
# KrvSimtrakSvc card, its tables, points and job kept, closed and opened again.
mvx_test(e2e_gcode_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_system_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gcode_run_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gcode_codes_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS gcode)
add_dependencies(e2e_gcode_tests KrvTessa KrvSimtrakSvc)

# Whole programs (drilling, XZ and YZ profiles, a 10,000-move plotter job,
# faulty arcs and feeds) run to their end on a running card. The plotter
# job's 10,000 blocks take their calls' round trips, which a crowded machine
# stretches: the tests guard against a stalled run, not a slow one.
mvx_test(e2e_gcode_programs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_programs_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS gcode
  PROPERTIES TIMEOUT 1200)
add_dependencies(e2e_gcode_programs_tests KrvTessa KrvSimtrakSvc)

# How a job waits (rows that move nothing, moves, stops), counted through the
# interpreter's table of motion calls: the interpreter and the front are
# linked in, the card's driver library is loaded as an application's is.
mvx_test(e2e_gcode_waits_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_waits_test.cpp
  DEPS mvx_api_gcode mvx_api_front mvx_platform
  LABELS gcode)
add_dependencies(e2e_gcode_waits_tests KrvTessa KrvSimtrakSvc)

# Blended (G64) jobs on a running card: stop, pause and resume at seeded
# moments of the feed, and short rows whose sampled velocity never falls
# to zero inside the path.
mvx_test(e2e_gcode_blended_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_blended_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS gcode
  PROPERTIES TIMEOUT 600)
add_dependencies(e2e_gcode_blended_tests KrvTessa KrvSimtrakSvc)

# The rows of a blended section go to the card several a call, seen through
# the interpreter's table of motion calls (the interpreter and the front
# linked in): a clean run, and a row the driver refuses inside a call.
mvx_test(e2e_gcode_path_rows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_path_rows_test.cpp
  DEPS mvx_api_gcode mvx_api_front mvx_platform
  LABELS gcode)
add_dependencies(e2e_gcode_path_rows_tests KrvTessa KrvSimtrakSvc)

# A look-ahead path fed as the blended feed feeds it: rows sent while the
# run's final braking runs go on at the feed, in the card's sampler.
mvx_test(e2e_gcode_feed_braking_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gcode_feed_braking_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS gcode)
add_dependencies(e2e_gcode_feed_braking_tests KrvTessa KrvSimtrakSvc)
