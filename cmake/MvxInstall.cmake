# What `cmake --install` puts where, and how applications find it.
#
#   <libdir>      libKRVMOT.so, the driver libraries and the DXF reader side
#                 by side (each is loaded only from KRVMOT's directory), with
#                 versioned names: libX.so -> libX.so.<major> -> libX.so.<version>;
#                 the motion-BASIC runtime libKrvZebBasic.so likewise, with the
#                 DAQ library it loads from beside itself (liblyndaq.so, a
#                 plain name: it is loaded by that name)
#   <bindir>      the card service program, the programs it starts, the tools
#   <includedir>  mvx/*.h and zeb/*.h, the public headers
#   <docdir>      README.md, docs/*.md (in docs/, so that their links hold)
#   <docdir>/examples       the numbered examples, as a user builds them
#   <libdir>/cmake/mvx      find_package(mvx CONFIG): the targets mvx::KRVMOT
#                           and mvx::KrvZebBasic
#   <libdir>/pkgconfig      mvx.pc (KRVMOT) and krvzebbasic.pc (the runtime)
#
# The version of every file is the project version, the same one that the
# file-version markers carry. A new deliverable is added to one of the lists
# below.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MVX_INSTALL_LIBRARIES KRVMOT KrvTessa KrvZebBasic KrvDXFReader)
set(MVX_INSTALL_PROGRAMS KrvSimtrakSvc Simbolt zebhost mvxreg mvxsc mvxwheel)

# Programs find the libraries in <libdir>, libraries their neighbours.
file(RELATIVE_PATH mvx_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(t ${MVX_INSTALL_LIBRARIES})
  set_target_properties(${t} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN")
endforeach()
foreach(t ${MVX_INSTALL_PROGRAMS})
  set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${mvx_bin_to_lib}")
endforeach()

# Applications compile against the public headers alone.
target_include_directories(KRVMOT INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/api/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(mvx::KRVMOT ALIAS KRVMOT)
target_include_directories(KrvZebBasic INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(mvx::KrvZebBasic ALIAS KrvZebBasic)
set_target_properties(lyndaq PROPERTIES INSTALL_RPATH "$ORIGIN")

# The driver libraries travel with KRVMOT: plain `cmake --install` (no
# component) installs the unversioned names the front loads.
install(TARGETS KRVMOT KrvZebBasic EXPORT mvxTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
list(REMOVE_ITEM MVX_INSTALL_LIBRARIES KRVMOT KrvZebBasic)
install(TARGETS ${MVX_INSTALL_LIBRARIES} lyndaq LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${MVX_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/api/include/mvx ${PROJECT_SOURCE_DIR}/api/include/zeb
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
# The examples travel with the headers they are written against; the main
# job, which uses the tree's own headers, and the tree's build file stay.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN main_job EXCLUDE PATTERN CMakeLists.txt EXCLUDE)
# The README and the pages it links to, laid out as in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")

# The CMake package, relocatable with its prefix.
set(mvx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mvx)
install(EXPORT mvxTargets NAMESPACE mvx:: DESTINATION ${mvx_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mvxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/mvxConfig.cmake INSTALL_DESTINATION ${mvx_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/mvxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/mvxConfig.cmake ${PROJECT_BINARY_DIR}/package/mvxConfigVersion.cmake
  DESTINATION ${mvx_cmake_dir})

# The pkg-config file, relocatable too: its prefix is found from its own
# directory.
file(RELATIVE_PATH MVX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MVX_PC_TO_PREFIX "${MVX_PC_TO_PREFIX}")
foreach(pc mvx krvzebbasic)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
