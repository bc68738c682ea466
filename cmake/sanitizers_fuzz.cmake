# SPDX-License-Identifier: MIT
# Sanitizer and fuzzing builds (clang).
#
#   PAGEWATCH_SANITIZE=ON  builds everything, tests included, with
#                          AddressSanitizer and UndefinedBehaviorSanitizer;
#                          any finding aborts the process that made it.
#   PAGEWATCH_FUZZ=ON      also builds the libFuzzer targets into fuzz/ of the
#                          build directory, and instruments all code for
#                          coverage (implies PAGEWATCH_SANITIZE).
option(PAGEWATCH_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PAGEWATCH_FUZZ "Build the libFuzzer targets (clang only; implies PAGEWATCH_SANITIZE)" OFF)

if(PAGEWATCH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PAGEWATCH_FUZZ needs clang++ for libFuzzer")
  endif()
  set(PAGEWATCH_SANITIZE ON)
endif()

if(PAGEWATCH_SANITIZE)
  set(pagewatch_sanitizer_flags
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${pagewatch_sanitizer_flags})
  add_link_options(${pagewatch_sanitizer_flags})
endif()

if(PAGEWATCH_FUZZ)
  # Coverage feedback from every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# pagewatch_fuzz(NAME SOURCES... LIBS...): a libFuzzer target, built only
# with PAGEWATCH_FUZZ. Seed corpora are in fuzz/corpus.
function(pagewatch_fuzz name)
  if(NOT PAGEWATCH_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()
