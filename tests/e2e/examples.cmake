# The example programs of examples/ run against a running card (the BASIC
# task beside the task host stand-in), and the README's code checked
# against the first example.
mvx_test(e2e_examples_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/examples_test.cpp
  DEPS mvx_platform mvx_zebhost_objects
  LABELS examples
  PROPERTIES RESOURCE_LOCK zeb_global_names)
target_compile_definitions(e2e_examples_tests PRIVATE
  MVX_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples" MVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(e2e_examples_tests example_01_move_axis example_01_move_axis_cpp example_02_group_line_arc
  example_03_queued_path example_04_gcode_job example_05_dxf_to_gcode example_06_basic_task
  KrvSimtrakSvc KrvTessa KrvDXFReader KrvZebBasic zebhost)
