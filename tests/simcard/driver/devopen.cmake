# Device open and close, the feature block and configuration image, and the
# device properties of the simulated card's driver library.
mvx_test(simcard_driver_devopen_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/config_image_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dev_props_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dev_open_test.cpp
  DEPS mvx_simcard_driver
  LABELS devopen)
