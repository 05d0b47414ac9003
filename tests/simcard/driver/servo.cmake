# The driver library's copy of the servo reader, through libKrvTessa.so,
# against drives played over pseudo-terminals: the front's cases
# (tests/api/front/servo_cases.cpp) with this copy's differences.
mvx_test(simcard_driver_servo_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/api/front/servo_cases.cpp ${CMAKE_CURRENT_LIST_DIR}/servo_test.cpp
  DEPS KRVMOT mvx_servo_protocol ${CMAKE_DL_LIBS}
  LABELS servo)
add_dependencies(simcard_driver_servo_tests KrvTessa)
