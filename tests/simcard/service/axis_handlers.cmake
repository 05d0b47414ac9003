# The card service's axis handlers: parameter cache and snapshot, axis
# properties, status reads and the command every motion code posts.
mvx_test(simcard_service_axis_handlers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/axis_handlers_test.cpp
  DEPS mvx_simcard_service
  LABELS motion)
