# The card service across processes: the built program run as a user would,
# started through the service manager, served over its pipe.
mvx_test(e2e_service_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_install_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/service_run_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/service_pipe_test.cpp
  DEPS mvx_platform mvx_simcard_protocol SQLite::SQLite3)
add_dependencies(e2e_service_tests KrvSimtrakSvc Simbolt mvxsc)
