# The motion-BASIC runtime across processes: the task host stand-in, probe
# processes as tasks, and a running simulated card. ZEB_GLOBAL_MEM and
# ZEB_GLOBAL_COMMAND_BASIC are machine-wide names: every test that makes
# them takes the same lock.
add_executable(zeb_probe ${CMAKE_CURRENT_LIST_DIR}/zeb_probe.cpp)
target_link_libraries(zeb_probe PRIVATE mvx_basic_terminal mvx_basic_comm mvx_basic_statements mvx_basic_core
  mvx_zebhost_objects)
mvx_test(e2e_zeb_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeb_test.cpp
  DEPS KRVMOT mvx_platform mvx_zebhost_objects
  LABELS zeb
  PROPERTIES RESOURCE_LOCK zeb_global_names)
add_dependencies(e2e_zeb_tests zeb_probe zebhost KrvZebBasic KrvTessa KrvSimtrakSvc)
# It reads the runtime's segment, laid out by the runtime core.
mvx_headers_of(e2e_zeb_tests mvx_basic_core)
# The host's one-line terminal on a running simulated card: lines typed at
# the task host stand-in and the replies it prints.
mvx_test(e2e_zeb_terminal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeb_terminal_test.cpp
  DEPS KRVMOT mvx_platform mvx_zebhost_objects
  LABELS zeb
  PROPERTIES RESOURCE_LOCK zeb_global_names)
add_dependencies(e2e_zeb_terminal_tests zeb_probe zebhost KrvZebBasic KrvTessa KrvSimtrakSvc)
