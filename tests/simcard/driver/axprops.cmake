# Axis properties of the simulated card's driver library: the table with its
# scaling, checks and the handle's copies on its own, and the property,
# mailbox, event and last-error exports against the real card service and
# firmware in the test process.
mvx_test(simcard_driver_axprops_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/axis_props_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mailbox_events_test.cpp
  DEPS mvx_simcard_driver mvx_simcard_service
  LABELS axprops)
