# The main job, run whole as the README runs it, in a fresh root: each card
# it installs serves every step and goes away again. It makes the task
# host's machine-wide names, so it takes their lock.
mvx_test(e2e_main_job_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_job_test.cpp
  DEPS mvx_platform
  LABELS examples
  PROPERTIES RESOURCE_LOCK zeb_global_names)
add_dependencies(e2e_main_job_tests mvx_main_job)
