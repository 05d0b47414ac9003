# Axis properties, mailbox, motion events and last error through
# libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc, with client
# processes of their own waiting on the card's events.
add_executable(e2e_axprops_waiter ${CMAKE_CURRENT_LIST_DIR}/axprops_waiter.cpp)
target_link_libraries(e2e_axprops_waiter PRIVATE KRVMOT mvx_api_include mvx_test_tree)
mvx_test(e2e_axprops_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/axprops_test.cpp
  DEPS KRVMOT mvx_platform mvx_simcard_protocol
  LABELS axprops)
add_dependencies(e2e_axprops_tests KrvTessa KrvSimtrakSvc e2e_axprops_waiter)
