# The configuration load with the driver module in the benchmark's process,
# on a card service of its own.
target_link_libraries(bench_config_load PRIVATE mvx_simcard_driver mvx_platform)
add_dependencies(bench_config_load KrvSimtrakSvc)
