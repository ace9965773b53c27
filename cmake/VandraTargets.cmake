# Helpers shared by the folder libraries: a library per folder, and one test
# program per test source in the folder's tests/ directory.

# vandra_library(NAME SOURCES ... [DEPS ...])
function(vandra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose sources are all headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vandra_tests(LIBRARY [DEPS ...]): each tests/*Test.cpp becomes one test program.
function(vandra_tests lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT VANDRA_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(test_name ${src} NAME_WE)
    set(target ${lib}_${test_name})
    add_executable(${target} ${src})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${lib} ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      VANDRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      VANDRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VANDRA_BINARY_DIR="${PROJECT_BINARY_DIR}"
      VANDRA_RELEASE="${PROJECT_VERSION}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()

# vandra_benchmarks(LIBRARY): each bench/*.cpp becomes one Google Benchmark program.
function(vandra_benchmarks lib)
  if(NOT VANDRA_BENCH)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(src IN LISTS bench_sources)
    get_filename_component(bench_name ${src} NAME_WE)
    add_executable(${lib}_${bench_name} ${src})
    target_link_libraries(${lib}_${bench_name} PRIVATE ${lib} testsupport benchmark::benchmark)
  endforeach()
endfunction()

# vandra_fuzzers(LIBRARY): each fuzz/*Fuzz.cpp becomes one libFuzzer program,
# built only in the clang fuzzing build; fuzz/corpus/<name>/ holds its seeds.
function(vandra_fuzzers lib)
  if(NOT VANDRA_FUZZ)
    return()
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp)
  foreach(src IN LISTS fuzz_sources)
    get_filename_component(fuzz_name ${src} NAME_WE)
    add_executable(${fuzz_name} ${src})
    target_link_libraries(${fuzz_name} PRIVATE ${lib} testsupport)
    target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
    set_property(TARGET ${fuzz_name} PROPERTY RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    add_dependencies(fuzzers ${fuzz_name})
  endforeach()
endfunction()
