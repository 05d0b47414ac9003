target_link_libraries(bench_zeb_tcp_stream PRIVATE KrvZebBasic)
target_include_directories(bench_zeb_tcp_stream PRIVATE ${PROJECT_SOURCE_DIR}/api/include)
# Its peer frames replies with the comm module's stream helpers.
mvx_headers_of(bench_zeb_tcp_stream mvx_basic_comm)
