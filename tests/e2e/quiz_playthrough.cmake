# Runs quiz playthroughs of the real executable whose answers come from the shipped question
# table, so the scripts hold whatever the table's rows are.
#
#   cmake -DMOSSBRICK=exe -DTABLE=Q3.txt -DGRADE=3 -DSTAGE=1 -DSCRIPTS="a.script|b.script"
#         -DOUT_DIR=dir -DDATA_DIR=dir [-DARGS="--dt|0.05"] [-DSERVER=exe -DREPORT=account|guest]
#         [-DLAUNCHER="xvfb-run|-a"] [-DWINDOW=ON] [-DMIN_BLOCKS_LEFT=n]
#         -P quiz_playthrough.cmake
#
# Each script is a template run in turn against one fresh data folder (so the later ones see
# what the earlier ones stored). In a template, @RIGHT_n@ is the index (0-3) of the right answer
# to question n of the stage, @WRONG_n@ the index of a wrong one, @RIGHTNUM_n@ the right
# answer's number as the game shows it (1-4), and a line @ALL_RIGHT@ answers every question of
# the stage right and closes each feedback. @SHOTS@ is a folder for screenshots under OUT_DIR.
# Once a run has made a piece of furniture, the later templates see @MADE@ (its name) and
# @BLOCKS_0@ to @BLOCKS_3@ (the blocks it left), read from the game's log; MIN_BLOCKS_LEFT asks
# that those add up to at least n.
#
# The game runs headless and fast, unless WINDOW is ON: then it opens its real window (under
# LAUNCHER, a command put before it, such as a virtual display's).
#
# REPORT asks the embedded school server's database afterwards: "account" expects the sample
# student "student1" to have one save of this grade and stage, "guest" expects no saves at all.
cmake_policy(VERSION 3.25)
foreach(_var MOSSBRICK TABLE GRADE STAGE SCRIPTS OUT_DIR DATA_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "quiz_playthrough: ${_var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
if(DEFINED ARGS)
  string(REPLACE "|" ";" ARGS "${ARGS}")
endif()

file(STRINGS "${TABLE}" _rows ENCODING UTF-8)
math(EXPR _first "${GRADE} * 10000 + ${STAGE} * 1000")
set(_all_right "")
foreach(_n RANGE 0 24)
  math(EXPR _id "${_first} + ${_n}")
  set(_answer "")
  foreach(_row IN LISTS _rows)
    # The answer is the eighth cell, the choice's number 1-4.
    if(_row MATCHES "^${_id}\t([^\t]*\t)([^\t]*\t)([^\t]*\t)([^\t]*\t)([^\t]*\t)([^\t]*\t)([^\t]*)")
      set(_answer "${CMAKE_MATCH_7}")
      break()
    endif()
  endforeach()
  if(NOT _answer MATCHES "^[1-4]$")
    message(FATAL_ERROR "quiz_playthrough: question ${_id} is missing from ${TABLE} or has no answer 1-4")
  endif()
  math(EXPR RIGHT_${_n} "${_answer} - 1")
  set(RIGHTNUM_${_n} ${_answer})
  math(EXPR WRONG_${_n} "${_answer} % 4")
  math(EXPR _number "${_n} + 1")
  string(APPEND _all_right
    "until-tappable field:MbWindow_QuizPlay.Button_Answers[${RIGHT_${_n}}] 5\n"
    "expect-text field:MbWindow_QuizPlay.QuizNumber \"(${_number} / 25)\"\n"
    "tap-field MbWindow_QuizPlay.Button_Answers[${RIGHT_${_n}}]\n"
    "until-tappable field:MbWindow_QuizPlay.FeedBack_AnswerCloseButton 5\n"
    "tap-field MbWindow_QuizPlay.FeedBack_AnswerCloseButton\n")
endforeach()
set(ALL_RIGHT "${_all_right}")

set(SHOTS "${OUT_DIR}/shots")
set(_mode --headless --fast)
if(WINDOW)
  set(_mode "")
endif()
if(DEFINED LAUNCHER)
  string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
  list(GET LAUNCHER 0 _launcher)
  find_program(_launcher_path "${_launcher}")
  if(NOT _launcher_path)
    message(FATAL_ERROR "${_launcher} is missing; install it (tools/debian-packages.txt lists the packages)")
  endif()
endif()

file(REMOVE_RECURSE "${DATA_DIR}" "${SHOTS}")
file(MAKE_DIRECTORY "${DATA_DIR}" "${OUT_DIR}" "${SHOTS}")
foreach(_script IN LISTS SCRIPTS)
  get_filename_component(_name "${_script}" NAME)
  file(READ "${_script}" _text)
  if(_text MATCHES "@(MADE|BLOCKS_[0-3])@" AND NOT DEFINED MADE)
    message(FATAL_ERROR "${_name} asks for the piece an earlier run made, and no earlier run made one")
  endif()
  string(CONFIGURE "${_text}" _text @ONLY)
  set(_out "${OUT_DIR}/${_name}")
  file(WRITE "${_out}" "${_text}")
  execute_process(
    COMMAND ${LAUNCHER} "${MOSSBRICK}" ${_mode} ${ARGS} --script "${_out}" --data-dir "${DATA_DIR}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_name} failed (exit ${_rc}):\n${_stdout}\n${_stderr}")
  endif()
  message(STATUS "${_name} passed")
  # The last piece this run made, and the blocks it left.
  string(REGEX MATCHALL "Furniture made: [A-Za-z]+_[0-9]+ \\(blocks left [0-9]+, [0-9]+, [0-9]+, [0-9]+\\)" _made "${_stderr}")
  if(_made)
    list(GET _made -1 _made)
    string(REGEX MATCH "Furniture made: ([A-Za-z]+_[0-9]+) \\(blocks left ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\\)" _ "${_made}")
    set(MADE "${CMAKE_MATCH_1}")
    set(BLOCKS_0 "${CMAKE_MATCH_2}")
    set(BLOCKS_1 "${CMAKE_MATCH_3}")
    set(BLOCKS_2 "${CMAKE_MATCH_4}")
    set(BLOCKS_3 "${CMAKE_MATCH_5}")
    math(EXPR _left "${BLOCKS_0} + ${BLOCKS_1} + ${BLOCKS_2} + ${BLOCKS_3}")
    message(STATUS "${_name} made ${MADE}, leaving ${BLOCKS_0}, ${BLOCKS_1}, ${BLOCKS_2}, ${BLOCKS_3} blocks")
    if(DEFINED MIN_BLOCKS_LEFT AND _left LESS MIN_BLOCKS_LEFT)
      message(FATAL_ERROR "${_name} left ${_left} blocks after making ${MADE}; at least ${MIN_BLOCKS_LEFT} were expected")
    endif()
  endif()
endforeach()

if(DEFINED REPORT)
  execute_process(
    COMMAND "${SERVER}" report --db "${DATA_DIR}/embedded-school.db" --json
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _report ERROR_VARIABLE _stderr)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the server's report failed (exit ${_rc}): ${_stderr}")
  endif()
  string(JSON _count LENGTH "${_report}" students)
  set(_found FALSE)
  if(_count GREATER 0)
    math(EXPR _last "${_count} - 1")
    foreach(_i RANGE 0 ${_last})
      string(JSON _login GET "${_report}" students ${_i} login)
      string(JSON _saves GET "${_report}" students ${_i} saves)
      string(JSON _grade GET "${_report}" students ${_i} lastGrade)
      string(JSON _stage GET "${_report}" students ${_i} lastStage)
      if(REPORT STREQUAL "guest" AND NOT _saves EQUAL 0)
        message(FATAL_ERROR "a guest session saved progress: ${_login} has ${_saves} saves\n${_report}")
      endif()
      if(REPORT STREQUAL "account" AND _login STREQUAL "student1")
        if(NOT _saves EQUAL 1 OR NOT _grade EQUAL GRADE OR NOT _stage EQUAL STAGE)
          message(FATAL_ERROR "student1 should have one save of grade ${GRADE} stage ${STAGE}:\n${_report}")
        endif()
        set(_found TRUE)
      endif()
    endforeach()
  endif()
  if(REPORT STREQUAL "account" AND NOT _found)
    message(FATAL_ERROR "student1 is not in the server's report:\n${_report}")
  endif()
  message(STATUS "the server's report holds what the playthrough sent")
endif()
