# Handle records and lists, the pipe client against a scripted card, and the
# shared library's exports.
mvx_test(simcard_driver_pipe_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/handles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pipe_client_test.cpp
  DEPS mvx_simcard_driver ${CMAKE_DL_LIBS})
add_dependencies(simcard_driver_pipe_tests KrvTessa)
