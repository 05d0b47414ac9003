# Axis properties of the simulated card's driver library: the table with its
# scaling, checks and the handle's copies, and the mailbox, event and
# last-error exports against a scripted card.
mvx_test(simcard_driver_axprops_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/axis_props_test.cpp
  DEPS mvx_simcard_driver
  LABELS axprops)
