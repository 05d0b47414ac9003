target_link_libraries(bench_path_ring PRIVATE mvx_simcard_service mvx_simcard_firmware KRVMOT mvx_platform)
# The whole road runs the service program and the driver library.
add_dependencies(bench_path_ring KrvTessa KrvSimtrakSvc)
