# Result-code messages and device enumeration.

# Stub driver libraries that enumeration installs as the drivers of its
# fixture devices; EnumList plays a board-type-0x60 driver with its own list.
foreach(stub EnumStub EnumList)
  add_library(${stub} SHARED ${CMAKE_CURRENT_LIST_DIR}/enum_stub/enum_stub.cpp)
  target_compile_definitions(${stub} PRIVATE ENUM_STUB_NAME="${stub}.DLL")
  target_link_libraries(${stub} PRIVATE mvx_api_include mvx_test_tree)
  mvx_driver_library(${stub})
endforeach()

mvx_test(api_front_codes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/error_messages_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device_names_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device_enum_test.cpp
  DEPS mvx_api_front ${CMAKE_DL_LIBS})
add_dependencies(api_front_codes_tests EnumStub EnumList)
