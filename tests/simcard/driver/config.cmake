# Card configuration files: the INI readers through the image they fill,
# and loads against a fake card that records the property sets in order.
mvx_test(simcard_driver_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_load_test.cpp
  DEPS mvx_simcard_driver
  LABELS config)
