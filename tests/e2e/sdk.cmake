# The library as applications get it: the build is installed into a scratch
# prefix in the build tree, a project outside the source tree builds the
# installed examples (every C one, the C++ one and the BASIC task) against
# that copy, once through the CMake package and once through pkg-config;
# the first example, in C and in C++, runs against a card whose installed
# service runs in a fresh root, and the BASIC task beside the installed task
# host.
find_package(PkgConfig REQUIRED)
find_program(MVX_MAKE_PROGRAM NAMES make gmake REQUIRED)
set(mvx_sdk_dir ${PROJECT_BINARY_DIR}/sdk-test)
set(mvx_sdk_prefix ${mvx_sdk_dir}/prefix)
# A checking build's libraries need the same runtime in the programs.
set(mvx_sdk_flags "")
if(MVX_SANITIZE)
  set(mvx_sdk_flags "-fsanitize=${MVX_SANITIZE} -fno-sanitize-recover=all")
endif()

add_test(NAME e2e_sdk_install
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DPREFIX=${mvx_sdk_prefix}
          -P ${CMAKE_CURRENT_LIST_DIR}/sdk/install_into.cmake)
set_tests_properties(e2e_sdk_install PROPERTIES FIXTURES_SETUP mvx_sdk_prefix)

add_test(NAME e2e_sdk_build_with_cmake_package
  COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR}/sdk ${mvx_sdk_dir}/cmake-apps
          --build-generator ${CMAKE_GENERATOR} --build-makeprogram ${CMAKE_MAKE_PROGRAM}
          --build-options -DCMAKE_PREFIX_PATH=${mvx_sdk_prefix}
                          -DMVX_EXPECTED_DIR=${mvx_sdk_prefix}/${CMAKE_INSTALL_LIBDIR}/cmake/mvx
                          -DMVX_EXAMPLES_DIR=${mvx_sdk_prefix}/${CMAKE_INSTALL_DOCDIR}/examples
                          -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          "-DCMAKE_C_FLAGS=${mvx_sdk_flags}" "-DCMAKE_CXX_FLAGS=${mvx_sdk_flags}")
add_test(NAME e2e_sdk_build_with_pkg_config
  COMMAND ${MVX_MAKE_PROGRAM} -B -C ${CMAKE_CURRENT_LIST_DIR}/sdk OUT=${mvx_sdk_dir}/pkg-config-apps
          EXAMPLES=${mvx_sdk_prefix}/${CMAKE_INSTALL_DOCDIR}/examples
          PKG_CONFIG=${PKG_CONFIG_EXECUTABLE} CC=${CMAKE_C_COMPILER} CXX=${CMAKE_CXX_COMPILER}
          "EXTRA_FLAGS=${mvx_sdk_flags}")
set_tests_properties(e2e_sdk_build_with_cmake_package e2e_sdk_build_with_pkg_config PROPERTIES
  FIXTURES_REQUIRED mvx_sdk_prefix FIXTURES_SETUP mvx_sdk_apps)
set_tests_properties(e2e_sdk_build_with_pkg_config PROPERTIES
  ENVIRONMENT PKG_CONFIG_PATH=${mvx_sdk_prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig)

mvx_test(e2e_sdk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_test.cpp
  DEPS mvx_platform mvx_zebhost_objects
  LABELS sdk
  PROPERTIES FIXTURES_REQUIRED mvx_sdk_apps RESOURCE_LOCK zeb_global_names)
target_compile_definitions(e2e_sdk_tests PRIVATE
  MVX_SDK_PREFIX="${mvx_sdk_prefix}" MVX_SDK_LIBDIR="${CMAKE_INSTALL_LIBDIR}" MVX_SDK_BINDIR="${CMAKE_INSTALL_BINDIR}"
  MVX_SDK_INCLUDEDIR="${CMAKE_INSTALL_INCLUDEDIR}" MVX_SDK_DOCDIR="${CMAKE_INSTALL_DOCDIR}" MVX_SDK_APPS="${mvx_sdk_dir}"
  MVX_SDK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples" MVX_SDK_SOURCE="${PROJECT_SOURCE_DIR}"
  MVX_SDK_HEADERS="${PROJECT_SOURCE_DIR}/api/include/mvx"
  MVX_PROJECT_VERSION="${PROJECT_VERSION}" MVX_PROJECT_VERSION_MAJOR="${PROJECT_VERSION_MAJOR}")
