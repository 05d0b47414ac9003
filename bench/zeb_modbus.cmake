find_library(MODBUS_LIBRARY modbus REQUIRED)
target_link_libraries(bench_zeb_modbus PRIVATE KrvZebBasic mvx_platform_services ${MODBUS_LIBRARY})
target_include_directories(bench_zeb_modbus PRIVATE ${PROJECT_SOURCE_DIR}/api/include)
# Its peer frames replies with the comm module's stream helpers.
mvx_headers_of(bench_zeb_modbus mvx_basic_comm)
