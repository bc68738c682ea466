# SPDX-License-Identifier: MIT
# pagewatch_test(NAME SOURCES... LIBS... [LABEL label]): a GoogleTest
# executable registered with CTest, its tests carrying the label if given.
function(pagewatch_test name)
  if(NOT PAGEWATCH_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_LABEL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${T_LABEL})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# pagewatch_benchmark(NAME SOURCES... LIBS...): a Google Benchmark executable.
function(pagewatch_benchmark name)
  if(NOT PAGEWATCH_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE PAGEWATCH_BENCH_PAGES="${PAGEWATCH_BENCH_PAGES}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# ctest lists skipped tests without their reasons; this prints them after
# the summary.
if(PAGEWATCH_TESTS)
  file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
    "set(CTEST_CUSTOM_POST_TEST \"sh \\\"${PROJECT_SOURCE_DIR}/cmake/skip_reasons.sh\\\" Testing/Temporary/LastTest.log\")\n")
endif()
