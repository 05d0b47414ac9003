# The sampler, CAM table and EEPROM exports of the simulated card's driver
# library: the requests they send to a scripted card, and what reaches the
# real card service and firmware.
mvx_test(simcard_driver_dev_data_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dev_data_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service)
