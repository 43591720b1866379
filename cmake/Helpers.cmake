# Common compile settings for every target of the project.
add_library(mb_options INTERFACE)
target_compile_options(mb_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Every function and object in a section of its own, so that the game's executable can leave out
# what nothing calls (mb_executable_with_objects links it with --gc-sections).
target_compile_options(mb_options INTERFACE -ffunction-sections -fdata-sections)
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

# mb_library(name SOURCES ... DEPS ...): the shared library of one module, which the tests and
# tools link. Its sources are compiled once, in the object library `name_objects`, so that the
# game's executable can take the same objects in directly (mb_executable_with_objects).
function(mb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PUBLIC mb_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY MB_LIBRARIES ${name})
  get_property(_armed GLOBAL PROPERTY MB_OBJECTS_ARMED)
  if(NOT _armed)
    set_property(GLOBAL PROPERTY MB_OBJECTS_ARMED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mb_finish_object_libraries)
  endif()
endfunction()

# Once every folder is read: each object library is compiled as its shared library would be
# (its options, and what it links, with the module libraries it links replaced by their object
# libraries, which carry only their compile and link requirements). Links added to a module
# library after mb_library (a feature module linked by the game's library) are seen here too.
function(mb_finish_object_libraries)
  get_property(_libs GLOBAL PROPERTY MB_LIBRARIES)
  foreach(_lib IN LISTS _libs)
    foreach(_prop IN ITEMS COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FEATURES)
      get_target_property(_value ${_lib} ${_prop})
      if(_value)
        set_property(TARGET ${_lib}_objects APPEND PROPERTY ${_prop} ${_value})
      endif()
    endforeach()
    get_target_property(_links ${_lib} LINK_LIBRARIES)
    set(_mapped)
    foreach(_link IN LISTS _links)
      if(_link IN_LIST _libs)
        list(APPEND _mapped ${_link}_objects)
      else()
        list(APPEND _mapped ${_link})
      endif()
    endforeach()
    target_link_libraries(${_lib}_objects PUBLIC ${_mapped})
  endforeach()
endfunction()

# mb_executable_with_objects(target root): links the objects of `root` and of every module
# library it depends on into `target`, dependencies first (so their static objects are made
# first, as the loader would initialise the shared libraries), in place of the shared
# libraries. The executable then starts without the dynamic loader finding, mapping and
# relocating some thirty libraries of our own.
function(mb_executable_with_objects target root)
  # A deferred call reads its arguments when it runs, so they are written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL mb_link_objects_now [[${target}]] [[${root}]])")
endfunction()

function(mb_link_objects_now target root)
  get_property(_libs GLOBAL PROPERTY MB_LIBRARIES)
  set(_order)
  set(_visiting)
  # Depth first over the module libraries' links; a library is listed after all it links.
  macro(_mb_visit lib)
    if(NOT "${lib}" IN_LIST _order AND NOT "${lib}" IN_LIST _visiting)
      list(APPEND _visiting ${lib})
      get_target_property(_deps_${lib} ${lib} LINK_LIBRARIES)
      foreach(_dep IN LISTS _deps_${lib})
        if(_dep IN_LIST _libs)
          _mb_visit(${_dep})
        endif()
      endforeach()
      list(APPEND _order ${lib})
    endif()
  endmacro()
  _mb_visit(${root})
  list(TRANSFORM _order APPEND _objects)
  target_link_libraries(${target} PRIVATE mb_options ${_order})
  # The module libraries hold code that only the tests and tools call; left out, the executable's
  # code is a fifth smaller and fewer of its pages are mapped at start (static registrations are
  # kept: the start-up list refers to them).
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,-O1)
endfunction()

# mb_test(name SOURCES ... DEPS ... [LABELS ...] [FILTER gtest-filter]): a GoogleTest program
# registered with CTest (only the tests FILTER selects, when given). CI runs every test under the
# sanitizer build as well.
function(mb_test name)
  cmake_parse_arguments(ARG "" "FILTER" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE mb_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  mb_discover_tests(${name} "${ARG_FILTER}" "${ARG_LABELS}" "")
endfunction()

# The environment of every GoogleTest test: the sources (golden pictures, assets) and SDL's
# drivers that need neither a screen nor a sound card.
set(MB_TEST_ENVIRONMENT "MB_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# mb_discover_tests(target filter labels extra-environment [PROPERTIES ...]): registers the
# program's tests that the filter selects, with MB_TEST_ENVIRONMENT and the extra variables.
# gtest_discover_tests hands its PROPERTIES on as one flat list, so an ENVIRONMENT of several
# variables would reach a test as its first variable only; the environment is set instead by a
# file CTest reads after the discovered tests, on the list of their names.
function(mb_discover_tests name filter labels environment)
  get_property(_count TARGET ${name} PROPERTY MB_DISCOVER_COUNT)
  if(NOT _count)
    set(_count 0)
  endif()
  math(EXPR _count "${_count} + 1")
  set_property(TARGET ${name} PROPERTY MB_DISCOVER_COUNT ${_count})
  set(_list "${name}_TESTS_${_count}")
  gtest_discover_tests(${name}
    TEST_FILTER "${filter}"
    TEST_LIST ${_list}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" ${ARGN}
    DISCOVERY_TIMEOUT 60)
  set(_env ${MB_TEST_ENVIRONMENT} ${environment})
  set(_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_env_${_count}.cmake")
  file(WRITE ${_file}
    "if(${_list})\n"
    "  set_tests_properties(\${${_list}} PROPERTIES ENVIRONMENT [==[${_env}]==])\n"
    "endif()\n")
  # After the file gtest_discover_tests added, which defines the tests and their list.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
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

# A PostgreSQL server for the tests that need one (tools/pg-dev.sh): started before the first of
# them and stopped after the last, its address in ${MB_POSTGRES_URL_FILE}. Missing server
# binaries fail the start, and with it every test that needs it.
set(MB_POSTGRES_STATE ${CMAKE_BINARY_DIR}/postgres)
set(MB_POSTGRES_URL_FILE ${MB_POSTGRES_STATE}/url)
function(mb_postgres_fixture)
  add_test(NAME postgres.start COMMAND ${CMAKE_SOURCE_DIR}/tools/pg-dev.sh start ${MB_POSTGRES_STATE})
  add_test(NAME postgres.stop COMMAND ${CMAKE_SOURCE_DIR}/tools/pg-dev.sh stop ${MB_POSTGRES_STATE})
  set_tests_properties(postgres.start PROPERTIES FIXTURES_SETUP postgres LABELS postgres TIMEOUT 120)
  set_tests_properties(postgres.stop PROPERTIES FIXTURES_CLEANUP postgres LABELS postgres TIMEOUT 120)
endfunction()

# mb_postgres_tests(name FILTER gtest-filter): registers the tests of the GoogleTest program
# `name` that FILTER selects as PostgreSQL tests: label "postgres", after the server's start.
function(mb_postgres_tests name)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  mb_discover_tests(${name} "${ARG_FILTER}" postgres "MB_POSTGRES_URL_FILE=${MB_POSTGRES_URL_FILE}"
    FIXTURES_REQUIRED postgres)
endfunction()
