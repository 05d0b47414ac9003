# mvx_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <dirs...>)
# Gives <target> an include root of its own, build/include/<target>, holding
# a link at each given directory's place in the tree (dirs relative to the
# top of the tree). Headers are still included as "platform/ipc/message_pipe.h",
# but whoever sees this root sees those directories and nothing else of the
# tree: every other header comes through a declared dependency.
function(mvx_include_root target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(d ${ARGN})
    get_filename_component(parent ${root}/${d} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${d} ${root}/${d} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# mvx_headers_of(<target> <modules...>)
# <target> sees the headers that the modules offer without linking them: a
# program that builds some of their sources itself, or that links the
# deliverable they are part of.
function(mvx_headers_of target)
  foreach(m ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${m},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# mvx_module(<target> [DEPS <targets...>])
# One static library per module, built from every .cpp of the calling
# directory (sources of subdirectories belong to their own modules). The
# module offers its own directory's headers (mvx_include_root); whatever else
# it includes comes from its DEPS.
function(mvx_module target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    mvx_include_root(${target} PUBLIC ${dir})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    mvx_include_root(${target} INTERFACE ${dir})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
endfunction()

# mvx_test(<name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>])
# A GoogleTest executable whose cases are registered with CTest one by one;
# those named in MVX_CONCURRENT_TESTS (tests/CMakeLists.txt) carry the
# label "concurrent".
function(mvx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} mvx_testsupport mvx_test_tree GTest::gtest GTest::gmock GTest::gtest_main)
  set(timeout 300)
  if(MVX_SANITIZE MATCHES "thread")
    # The sanitizer slows every memory access and, on a busy machine,
    # starves the card's cycle thread: the hang guard of a long case (a
    # 600-record replay waits for hundreds of cycles) is wider there.
    set(timeout 900)
  endif()
  set(props TIMEOUT ${timeout})
  if(MVX_SANITIZE MATCHES "address|leak")
    list(APPEND props ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  if(MVX_SANITIZE MATCHES "thread")
    # A race stops the process that saw it, the card service included (it
    # inherits the test's environment), so that no report goes unnoticed in
    # a service's log while its test passes.
    list(APPEND props ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  endif()
  if(name IN_LIST MVX_CONCURRENT_TESTS)
    list(APPEND T_LABELS concurrent)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props} ${T_PROPERTIES})
  if(T_LABELS)
    # Set on the discovered cases by a script of their own that CTest reads
    # after them (the discovery passes on no list as one property value).
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file} "foreach(t IN LISTS ${name}_TESTS)\n"
                              "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
                              "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# mvx_fuzz(<name> SOURCES <files...> [DEPS <targets...>] [HEADERS <targets...>])
# A bounded fuzz program (tests/support/fuzz_run.h) built with the address
# and undefined-behaviour sanitizers in every build (under a thread- or
# memory-sanitizer build it carries that one instead), run by CTest for 20
# seconds. It builds the module sources it fuzzes itself, so it sees the
# headers of the modules named in HEADERS without linking them.
function(mvx_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS;HEADERS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  mvx_headers_of(${name} ${F_HEADERS})
  target_link_libraries(${name} PRIVATE ${F_DEPS} mvx_test_tree)
  if(NOT MVX_SANITIZE MATCHES "thread|memory")
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=address,undefined)
  endif()
  add_test(NAME ${name} COMMAND ${name} --seconds 20)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
