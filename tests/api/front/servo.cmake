# The front's servo absolute-encoder reader against drives played over
# pseudo-terminals; the same cases run on the driver library's copy
# (tests/simcard/driver/servo.cmake).
mvx_test(api_front_servo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/servo_cases.cpp ${CMAKE_CURRENT_LIST_DIR}/servo_test.cpp
  DEPS mvx_api_front mvx_platform_registry ${CMAKE_DL_LIBS}
  LABELS servo)
add_dependencies(api_front_servo_tests MvxStubFull)
