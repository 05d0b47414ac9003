# Cylinders and the device's digital and analog I/O of the simulated card's
# driver library against the real card service and firmware in the test
# process.
mvx_test(simcard_driver_cylinder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cylinders_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS io)
