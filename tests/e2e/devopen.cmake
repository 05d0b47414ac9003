# A simulated device opened by an application: libKRVMOT.so loads
# libKrvTessa.so, which talks to a running KrvSimtrakSvc.
mvx_test(e2e_devopen_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devopen_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS devopen)
add_dependencies(e2e_devopen_tests KrvTessa KrvSimtrakSvc)
# It checks the device record that libKrvTessa.so keeps (its own exports
# come from libKRVMOT.so, so the driver module is not linked in).
mvx_headers_of(e2e_devopen_tests mvx_simcard_driver)
# A client process of those tests: opens and holds a device on command.
add_executable(e2e_devopen_holder ${CMAKE_CURRENT_LIST_DIR}/devopen_holder.cpp)
target_link_libraries(e2e_devopen_holder PRIVATE KRVMOT mvx_test_tree)
add_dependencies(e2e_devopen_tests e2e_devopen_holder)
