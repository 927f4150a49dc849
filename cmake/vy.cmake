# Helpers shared by every subsystem.
#
# vy_library(NAME [DIR folder] [LIBS ...] [EXCLUDE regex...] [PUBLIC_HEADERS header...])
#   A static library of every .cpp below the calling folder (or below DIR, relative to it),
#   except tests/, benchmarks/ and the program entry points that match EXCLUDE. Every folder
#   below it that holds headers is on the include path of the library and of whatever links
#   it, so units include each other by file name. With PUBLIC_HEADERS (paths relative to the
#   library's folder), only those headers reach what links the library: they are linked into
#   one folder of the build tree, and the library's own folders stay private to it. A test
#   program of the library's internals adds $<TARGET_PROPERTY:NAME,INCLUDE_DIRECTORIES>.
# vy_tests(NAME LABEL unit|integration|e2e SOURCES ... LIBS ...)
#   One GoogleTest executable, its cases registered with CTest under LABEL.
# vy_benchmark(NAME SOURCES ... LIBS ...)

function(vy_library name)
  cmake_parse_arguments(A "" "DIR" "LIBS;EXCLUDE;PUBLIC_HEADERS" ${ARGN})
  set(top ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DIR)
    set(top ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${top}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|benchmarks|tools)/")
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${top}/*.h)
  list(FILTER headers EXCLUDE REGEX "/(tests|benchmarks|tools)/")
  set(dirs ${top})
  foreach(h IN LISTS headers)
    get_filename_component(d ${h} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dirs})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(NOT A_PUBLIC_HEADERS)
    target_include_directories(${name} PUBLIC ${dirs})
    return()
  endif()
  set(public ${CMAKE_CURRENT_BINARY_DIR}/${name}_public)
  file(REMOVE_RECURSE ${public})
  file(MAKE_DIRECTORY ${public})
  foreach(h IN LISTS A_PUBLIC_HEADERS)
    if(NOT EXISTS ${top}/${h})
      message(FATAL_ERROR "${name}: no public header ${top}/${h}")
    endif()
    get_filename_component(b ${h} NAME)
    file(CREATE_LINK ${top}/${h} ${public}/${b} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${dirs} INTERFACE ${public})
endfunction()

function(vy_tests name)
  if(NOT VY_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} vy_testing GTest::gtest GTest::gmock
    GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VY_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VY_PROGRAM_DIR="${VY_PROGRAM_DIR}"
    VY_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL} ENVIRONMENT "${A_ENVIRONMENT}")
  if(A_LABEL STREQUAL "unit")
    add_dependencies(unit_tests ${name})
  endif()
endfunction()

function(vy_benchmark name)
  if(NOT VY_BUILD_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_link_libraries(${name} PRIVATE ${A_LIBS} vy_testing benchmark::benchmark
    benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE VY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# Unit tests of a subsystem: tests/*_test.cpp; integration tests: tests/*_itest.cpp.
function(vy_subsystem_tests prefix)
  cmake_parse_arguments(A "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB integ CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_itest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  if(unit)
    vy_tests(${prefix}_unit_tests LABEL unit SOURCES ${unit} ${support} LIBS ${A_LIBS}
      ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  if(integ)
    vy_tests(${prefix}_integration_tests LABEL integration SOURCES ${integ} ${support}
      LIBS ${A_LIBS} ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
endfunction()
