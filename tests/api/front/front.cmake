# Tests of the motion API front, with stub driver libraries built here and
# registered in a fresh root by each test.
function(mvx_front_stub target name)
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/stub_driver.cpp)
  target_link_libraries(${target} PRIVATE mvx_api_include mvx_test_tree)
  target_compile_definitions(${target} PRIVATE MVX_STUB_NAME="${name}" ${ARGN})
  mvx_driver_library(${target})
endfunction()
mvx_front_stub(MvxStubFull "MvxStubFull.DLL" MVX_STUB_FULL)
mvx_front_stub(MvxStubNineteen "MvxStubNineteen.DLL" MVX_STUB_FULL)
mvx_front_stub(MvxStubMin "MvxStubMin.DLL")
mvx_front_stub(MvxStubNoClose "MvxStubNoClose.DLL" MVX_STUB_NO_CLOSE)
mvx_front_stub(MvxStubNoOpen "MvxStubNoOpen.DLL" MVX_STUB_NO_OPEN)
# The full stub linked without the driver options: its calls to its own
# exports go wherever the dynamic linker finds the names first.
add_library(MvxStubPlain SHARED ${CMAKE_CURRENT_SOURCE_DIR}/stub_driver.cpp)
target_link_libraries(MvxStubPlain PRIVATE mvx_api_include mvx_test_tree)
target_compile_definitions(MvxStubPlain PRIVATE MVX_STUB_NAME="MvxStubPlain.DLL" MVX_STUB_FULL)
# Needs a symbol that no library defines: it fails to load.
add_library(MvxStubBroken SHARED ${CMAKE_CURRENT_SOURCE_DIR}/broken_driver.cpp)
target_include_directories(MvxStubBroken PRIVATE ${PROJECT_SOURCE_DIR}/api/include)
set(mvx_front_stubs MvxStubFull MvxStubNineteen MvxStubMin MvxStubNoClose MvxStubNoOpen MvxStubBroken MvxStubPlain)

# The front linked in: its records and forwarders, with a look at the counts.
mvx_test(api_front_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/driver_list_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/forwarding_test.cpp
  DEPS mvx_api_front mvx_platform_registry ${CMAKE_DL_LIBS})
add_dependencies(api_front_tests ${mvx_front_stubs})

# The deliverable: libKRVMOT.so, its exports and its own-directory loading.
mvx_test(api_front_library_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/krvmot_library_test.cpp
  DEPS KRVMOT mvx_platform_registry ${CMAKE_DL_LIBS})
# It compares the exports with the names the front looks up in a driver.
mvx_headers_of(api_front_library_tests mvx_api_front)
add_dependencies(api_front_library_tests ${mvx_front_stubs})
