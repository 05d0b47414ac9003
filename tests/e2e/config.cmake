# Configuration files end to end: INI text and binary images loaded into a
# running KrvSimtrakSvc through libKRVMOT.so and libKrvTessa.so, read back
# through the property exports.
mvx_test(e2e_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS config)
add_dependencies(e2e_config_tests KrvTessa KrvSimtrakSvc)
# It builds the configuration images that libKrvTessa.so reads (its own
# exports come from libKRVMOT.so, so the driver module is not linked in).
mvx_headers_of(e2e_config_tests mvx_simcard_driver)
