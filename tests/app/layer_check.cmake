# Layers point one way: app -> game -> framework -> engine, and the school server stands apart.
# Run as `cmake -DSOURCE_DIR=... -P layer_check.cmake`; fails naming every include that points the
# wrong way.
set(_forbidden_engine framework game app server)
set(_forbidden_framework game app server)
set(_forbidden_game app server)
set(_forbidden_server framework game app)

set(_faults "")
foreach(_layer IN ITEMS engine framework game server)
  file(GLOB_RECURSE _files "${SOURCE_DIR}/${_layer}/*.h" "${SOURCE_DIR}/${_layer}/*.cpp")
  string(JOIN "|" _alternatives ${_forbidden_${_layer}})
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_alternatives})/")
    foreach(_hit IN LISTS _hits)
      file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_file}")
      string(STRIP "${_hit}" _hit)
      list(APPEND _faults "${_rel}: ${_hit}")
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "includes against the direction of the layers:\n  ${_text}")
endif()
message(STATUS "layers: every include points down")
