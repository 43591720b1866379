# The game reads the first screen's large picture from the run copy its build made (and so does
# not wait for the PNG to be decoded): one headless frame's stats file counts the pictures read
# from run copies.
#   cmake -DEXE=... -DOUT_DIR=... -P first_picture.cmake
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ${EXE} --headless --fast --frames 1 --data-dir "${OUT_DIR}/data" --stats "${OUT_DIR}/stats.tsv"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} failed (${rc}): ${err}")
endif()
file(STRINGS "${OUT_DIR}/stats.tsv" read REGEX "^# pictures_from_run_copies")
if(NOT read MATCHES "\t1$")
  message(FATAL_ERROR "the first screen's picture was not read from its run copy: '${read}'")
endif()
file(REMOVE_RECURSE "${OUT_DIR}")
