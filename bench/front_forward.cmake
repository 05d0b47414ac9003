target_link_libraries(bench_front_forward PRIVATE KRVMOT mvx_platform_registry)
if(TARGET MvxStubFull)
  add_dependencies(bench_front_forward MvxStubFull MvxStubNineteen MvxStubMin)
endif()
