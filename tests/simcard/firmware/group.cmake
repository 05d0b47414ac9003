# Groups in the firmware: member list, dispatcher, lines and direct moves,
# stops, velocity changes, pause and resume, published states, tick by tick.
mvx_test(simcard_firmware_group_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/group_kernel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_word_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_jerk_test.cpp
  DEPS mvx_simcard_firmware)
