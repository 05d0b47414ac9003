# The public property header against the property tables of the simulated
# card's driver library.
mvx_test(simcard_driver_property_header_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_header_test.cpp
  DEPS mvx_simcard_driver)
target_compile_definitions(simcard_driver_property_header_tests
  PRIVATE MVX_PROPERTIES_HEADER="${PROJECT_SOURCE_DIR}/api/include/mvx/properties.h")
