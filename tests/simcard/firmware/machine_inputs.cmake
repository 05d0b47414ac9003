# The machine's inputs the simulated card has from its stand-ins, tick by
# tick: the encoder index of every axis and the hand wheel on the external
# pulse-input counter, with homing on the index and the couplings that
# follow the wheel.
mvx_test(simcard_firmware_machine_inputs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_inputs_test.cpp
  DEPS mvx_simcard_firmware)
