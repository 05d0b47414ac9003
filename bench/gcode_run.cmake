target_link_libraries(bench_gcode_run PRIVATE mvx_api_gcode mvx_api_front)
# Part (b) runs the service program and the driver library on a running card.
target_link_libraries(bench_gcode_run PRIVATE mvx_platform)
add_dependencies(bench_gcode_run KrvTessa KrvSimtrakSvc)
