# The motion-BASIC runtime's DAQ cards (the lyndaq stand-in) and
# interpolation groups across processes, beside running simulated cards.
# The same machine-wide names as the other runtime tests: the same lock.
mvx_test(e2e_zeb_device_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeb_devices_test.cpp
  DEPS KRVMOT mvx_platform mvx_zebhost_objects mvx_lyndaq_state
  LABELS zeb
  PROPERTIES RESOURCE_LOCK zeb_global_names)
add_dependencies(e2e_zeb_device_tests zeb_probe zebhost KrvZebBasic KrvTessa KrvSimtrakSvc lyndaq)
# It reads the runtime's segment, laid out by the runtime core.
mvx_headers_of(e2e_zeb_device_tests mvx_basic_core)
