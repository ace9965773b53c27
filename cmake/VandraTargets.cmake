# Helpers shared by the folder libraries: a library per folder, and one test
# program per test source in the folder's tests/ directory.

# vandra_library(NAME SOURCES ... [DEPS ...])
function(vandra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} ${VANDRA_LIBRARY_TYPE} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose sources are all headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The sanitizer options every test program runs with, set on the tests themselves so that a
# bare `ctest` gives what scripts/run-tests.sh gives: leaks are reported (Mesa's own, matched by
# library in the suppressions file, are not), and undefined behaviour ends the test.
set(VANDRA_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0")
set(VANDRA_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt:print_suppressions=0")
set(VANDRA_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")

# vandra_test_environment(TARGET [ASAN_OPTIONS opts] [LSAN_OPTIONS opts]): gives the tests that
# gtest_discover_tests found in TARGET the sanitizer options (the defaults above unless given).
# The discovered list exists only when ctest runs, and a discovered test's ENVIRONMENT cannot
# hold more than one variable, so a small file included after the discovered list sets it.
function(vandra_test_environment target)
  cmake_parse_arguments(ARG "" "ASAN_OPTIONS;LSAN_OPTIONS" "" ${ARGN})
  if(NOT ARG_ASAN_OPTIONS)
    set(ARG_ASAN_OPTIONS "${VANDRA_ASAN_OPTIONS}")
  endif()
  if(NOT ARG_LSAN_OPTIONS)
    set(ARG_LSAN_OPTIONS "${VANDRA_LSAN_OPTIONS}")
  endif()
  set(environment "ASAN_OPTIONS=${ARG_ASAN_OPTIONS};LSAN_OPTIONS=${ARG_LSAN_OPTIONS};UBSAN_OPTIONS=${VANDRA_UBSAN_OPTIONS}")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${file}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# vandra_test_timeout(TARGET SECONDS): a longer time limit for the tests that
# gtest_discover_tests found in TARGET, set from an included file as their environment is.
function(vandra_test_timeout target seconds)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_timeout.cmake")
  file(WRITE "${file}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES TIMEOUT ${seconds})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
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
    # NO_PRETTY_VALUES: a parameter's printed value is not part of the CTest name, so that a
    # name is the same in every build (an unprintable parameter prints its raw bytes).
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
    vandra_test_environment(${target})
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
