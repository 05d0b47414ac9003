# Firmware core: card memory, model table, register model, the cycle and
# the timer-driven motion thread.
mvx_test(simcard_firmware_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shared_block_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model_profiles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/register_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/firmware_cycle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/motion_thread_test.cpp
  DEPS mvx_simcard_firmware)
