target_link_libraries(bench_zeb_path PRIVATE mvx_basic_core mvx_zebhost_objects mvx_platform_registry tinyxml)
# The tests' driver library and its registration helper (which asserts with
# GoogleTest) come with the tests.
if(TARGET ZebStubDriver)
  target_link_libraries(bench_zeb_path PRIVATE GTest::gtest)
  add_dependencies(bench_zeb_path ZebStubDriver)
endif()
