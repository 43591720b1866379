# The game's executable starts without the outside libraries it needs only later or never:
# libcurl (and the twenty libraries it brings) and ICU are opened on first use, and the
# PostgreSQL client belongs to the district server alone. Lists what the dynamic loader maps at
# start, the executable's needs and theirs (LD_TRACE_LOADED_OBJECTS, as ldd does).
#   cmake -DEXE=... -P start_libraries.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 ${EXE}
  OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the libraries of ${EXE} failed (${rc})")
endif()
string(REGEX MATCHALL "[^\n\t ]+\\.so[^\n\t ]*" names "${loaded}")
list(FILTER names EXCLUDE REGEX "^/")
list(REMOVE_DUPLICATES names)
if(NOT names)
  message(FATAL_ERROR "no libraries listed for ${EXE}")
endif()
set(late ${names})
list(FILTER late INCLUDE REGEX "^lib(curl|icu[a-z0-9]*|pq|pqxx|gnutls|krb5|ldap)[-.]")
if(late)
  message(FATAL_ERROR "${EXE} loads at start what it opens on first use or never needs: ${late}")
endif()
list(LENGTH names count)
message(STATUS "${EXE}: ${count} libraries at start, none of libcurl's, ICU's or the PostgreSQL client's")
