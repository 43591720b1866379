# Common compile settings for every target of the project.
add_library(mb_options INTERFACE)
target_compile_options(mb_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(MB_WERROR)
  target_compile_options(mb_options INTERFACE -Werror)
endif()
if(MB_ASAN)
  target_compile_options(mb_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(mb_options INTERFACE -fsanitize=address,undefined)
endif()
if(MB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MB_FUZZ needs clang (libFuzzer); configure with CC=clang CXX=clang++ or fuzz/run.sh")
  endif()
  # Coverage for the fuzzer in every library; only the fuzz programs link libFuzzer's main.
  # clang 14 cannot emit the function-type check for coroutine frames next to the coverage
  # counters ("cannot represent a difference across sections"); that one check is left out.
  target_compile_options(mb_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(mb_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(mb_options INTERFACE BOOST_URL_NO_LIB)
# Type registrations are static objects in the module libraries; keep every library loaded.
target_link_options(mb_options INTERFACE -Wl,--no-as-needed)
target_include_directories(mb_options INTERFACE ${CMAKE_SOURCE_DIR})

# mb_library(name SOURCES ... DEPS ...): a static library of one module.
function(mb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC mb_options ${ARG_DEPS})
endfunction()

# mb_test(name SOURCES ... DEPS ... [LABELS ...]): a GoogleTest program registered with CTest.
# Tests labelled "unit" are also run under the sanitizer build in CI.
function(mb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE mb_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "MB_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# mb_bench(name SOURCES ... DEPS ...): a Google Benchmark program (built, run briefly by test.sh).
function(mb_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE mb_options ${ARG_DEPS} benchmark::benchmark)
endfunction()

# A scripted playthrough starts from an empty data folder: the game keeps the child's things
# there between runs, and a run of the tests must not see what an earlier run kept.
function(mb_fresh_data_dir test dir)
  add_test(NAME ${test}.fresh_data COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir})
  set_tests_properties(${test}.fresh_data PROPERTIES FIXTURES_SETUP ${test}.data LABELS e2e)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}.data)
endfunction()
