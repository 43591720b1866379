# Runs the real executable on a copy of the game's resources in which some files are missing and
# some are damaged, and checks that it plays through tests/e2e/faults_damaged_assets.script (each
# miss logged, the game going on); then that a main scene which cannot be read stops the run,
# naming the file, instead of leaving an empty screen.
#
#   cmake -DMOSSBRICK=exe -DSOURCE_DIR=dir -DWORK_DIR=dir -P faults_damaged_assets.cmake
cmake_policy(VERSION 3.25)
foreach(_var MOSSBRICK SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "faults_damaged_assets: ${_var} is not set")
  endif()
endforeach()

set(_assets "${WORK_DIR}/assets")
set(_res "${_assets}/Resources")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/assets" DESTINATION "${WORK_DIR}")

# Missing files.
file(REMOVE "${_res}/01. Texture/Furniture/Chair_0.png" "${_res}/Sound/Effect/YouWin.wav"
            "${_res}/04. Prefab/RankingRow.json")
# Damaged files: a picture and a sound that are not what their names say, a table cut off in its
# first row, a template whose JSON stops half-way.
file(WRITE "${_res}/01. Texture/PuzzleBlock/Block2.png" "this is not a picture")
file(WRITE "${_res}/Sound/Effect/Click.wav" "RIFF0000WAVEfmt broken")
file(READ "${_res}/03. Data/Q4.txt" _table)
string(FIND "${_table}" "\n" _header_end)
math(EXPR _cut "${_header_end} + 40")
string(SUBSTRING "${_table}" 0 ${_cut} _table)
file(WRITE "${_res}/03. Data/Q4.txt" "${_table}")
file(READ "${_res}/04. Prefab/HasFurnitureSlot.json" _slot)
string(LENGTH "${_slot}" _length)
math(EXPR _half "${_length} / 2")
string(SUBSTRING "${_slot}" 0 ${_half} _slot)
file(WRITE "${_res}/04. Prefab/HasFurnitureSlot.json" "${_slot}")

set(ENV{MB_ASSET_ROOT} "${_assets}")
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
execute_process(
  COMMAND "${MOSSBRICK}" --headless --fast --data-dir "${WORK_DIR}/data"
          --script "${SOURCE_DIR}/tests/e2e/faults_damaged_assets.script"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "faults_damaged_assets: the game did not play on with damaged resources (exit ${_rc}):\n${_out}\n${_err}")
endif()


# The main scene itself unreadable: there is no game to play after the splash, so the run stops
# with exit code 1, naming the file, instead of showing an empty screen.
file(WRITE "${_assets}/Scenes/Main.json" "{\"objects\": [")
execute_process(
  COMMAND "${MOSSBRICK}" --headless --fast --frames 2000 --data-dir "${WORK_DIR}/data-broken-scene"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 1 OR NOT "${_out}${_err}" MATCHES "Scenes/Main.json" OR NOT "${_out}${_err}" MATCHES "cannot go on")
  message(FATAL_ERROR "faults_damaged_assets: an unreadable main scene should stop the run with exit code 1 "
                      "naming the file (exit ${_rc}):\n${_out}\n${_err}")
endif()
message(STATUS "faults_damaged_assets: played on past every damaged file; an unreadable main scene stopped the run")
