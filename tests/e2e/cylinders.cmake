# Cylinders and the device's digital and analog I/O end to end: an
# application through libKRVMOT.so and libKrvTessa.so on a running
# KrvSimtrakSvc, with client processes of their own on the same card.
mvx_test(e2e_cylinder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cylinders_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS io)
add_dependencies(e2e_cylinder_tests KrvTessa KrvSimtrakSvc e2e_axprops_waiter)
