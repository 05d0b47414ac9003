# DXF drawings to G-code through libKRVMOT.so with the reader stand-in
# beside it, and the converted square run as a job on a running card.
mvx_test(e2e_dxf_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dxf_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS gcode)
target_compile_definitions(e2e_dxf_tests PRIVATE MVX_DXF_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/dxf")
add_dependencies(e2e_dxf_tests KrvDXFReader KrvTessa KrvSimtrakSvc)
