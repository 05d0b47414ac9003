# The card service's group handlers: membership on both sides, open counts
# over connections, status reads, lines and direct moves with their stops,
# velocity changes, pause and resume.
mvx_test(simcard_service_group_handlers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_handlers_test.cpp
  DEPS mvx_simcard_service
  LABELS motion)
