# The path statements of a task on a running simulated card, with the task
# host stand-in: the same machine-wide names as the other runtime tests,
# the same lock.
mvx_test(e2e_zeb_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zeb_paths_test.cpp
  DEPS KRVMOT mvx_platform mvx_zebhost_objects
  LABELS zeb
  PROPERTIES RESOURCE_LOCK zeb_global_names)
add_dependencies(e2e_zeb_path_tests zeb_probe zebhost KrvZebBasic KrvTessa KrvSimtrakSvc)
