# Generated calls with bad arguments over every export of the motion API
# against running cards. The list of exports is read from the public
# headers (every MVX_EXPORT declaration of mvx/exports.h and mvx/gcode.h)
# and the handle kinds each one takes from the front's forwarder table;
# the argument types come from the exports' function types themselves, so a
# new export or argument is covered without a change here.
set(badargs_headers ${PROJECT_SOURCE_DIR}/api/include/mvx/exports.h ${PROJECT_SOURCE_DIR}/api/include/mvx/gcode.h)
set(badargs_table ${PROJECT_SOURCE_DIR}/api/front/generator/forwarders.table)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${badargs_headers} ${badargs_table})
set(badargs_rows "")
foreach(h ${badargs_headers})
  file(STRINGS ${h} lines REGEX "^MVX_EXPORT MvxFn_[A-Za-z0-9_]+ Mvx_[A-Za-z0-9_]+;")
  foreach(l ${lines})
    string(REGEX REPLACE "^MVX_EXPORT MvxFn_([A-Za-z0-9_]+) Mvx_.*$" "\\1" name "${l}")
    string(APPEND badargs_rows "MVX_BAD_ARGS_EXPORT(${name})\n")
  endforeach()
endforeach()
file(STRINGS ${badargs_table} rows REGEX "^[A-Za-z][A-Za-z0-9_]* +[*]?[A-Za-z|:,]+")
foreach(r ${rows})
  string(REGEX REPLACE "^([A-Za-z0-9_]+) +([^ ]+).*$" "\\1;\\2" parts "${r}")
  list(GET parts 0 name)
  list(GET parts 1 kinds)
  string(APPEND badargs_rows "MVX_BAD_ARGS_KINDS(${name}, \"${kinds}\")\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/badargs/bad_args_exports.inc CONTENT "${badargs_rows}")

add_executable(e2e_bad_args_client ${CMAKE_CURRENT_LIST_DIR}/bad_args_client.cpp)
target_include_directories(e2e_bad_args_client PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/badargs)
target_link_libraries(e2e_bad_args_client PRIVATE KRVMOT mvx_test_tree ${CMAKE_DL_LIBS})
mvx_test(e2e_bad_args_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bad_args_test.cpp
  DEPS KRVMOT mvx_platform
  LABELS motion)
add_dependencies(e2e_bad_args_tests e2e_bad_args_client KrvTessa KrvSimtrakSvc)
