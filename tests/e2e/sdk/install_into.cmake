# cmake -DBUILD=<build tree> -DPREFIX=<prefix> -P install_into.cmake
# Installs the build into an empty prefix, as `cmake --install` does for a user.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${PREFIX}: ${rc}")
endif()
