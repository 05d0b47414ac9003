target_link_libraries(bench_path_files PRIVATE KRVMOT mvx_platform)
# The load goes the whole road: the service program and the driver library.
add_dependencies(bench_path_files KrvTessa KrvSimtrakSvc)
