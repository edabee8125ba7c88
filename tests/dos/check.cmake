# cmake -DOUTPUT=<file> -DKIND=gtest|same [-DEXPECTED=<file> | -DREFERENCE=<program>
#       [-DREFERENCE_ARGS=<words>]] -P check.cmake
#
# Reads what a DOS program wrote in the DOSBox session: the file must exist
# and end with the "EXIT ZERO" line RUN.BAT adds for a zero exit status.
#   gtest: a complete GoogleTest report of at least one test, all passed.
#   same:  exactly the text of EXPECTED, or what the host program REFERENCE
#          prints with REFERENCE_ARGS (standard output and error together).
#   ticks: TICKS.EXE's line, with BIOS ticks counted (the clock went on).
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "${OUTPUT}: missing")
endif()
file(READ ${OUTPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "EXIT ZERO\n$")
  message(FATAL_ERROR "${OUTPUT}: the program did not exit with status 0:\n${text}")
endif()
string(REGEX REPLACE "EXIT ZERO\n$" "" text "${text}")

if(KIND STREQUAL "gtest")
  if(text MATCHES "\\[  FAILED  \\]" OR NOT text MATCHES
     "\n\\[==========\\] [1-9][0-9]* tests? from [0-9]+ test suites? ran\\.[^\n]*\n\\[  PASSED  \\] [1-9][0-9]* tests?\\.\n$")
    message(FATAL_ERROR "${OUTPUT}: not a complete report of passed tests:\n${text}")
  endif()
  string(REGEX MATCH "\\[  PASSED  \\] [0-9]+ tests?" passed "${text}")
  message(STATUS "${passed}")
elseif(KIND STREQUAL "same")
  if(REFERENCE)
    execute_process(COMMAND ${REFERENCE} ${REFERENCE_ARGS} OUTPUT_VARIABLE expected ERROR_VARIABLE expected
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${REFERENCE}: exit status ${status}")
    endif()
  else()
    file(READ ${EXPECTED} expected)
  endif()
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "${OUTPUT}: printed\n${text}\ninstead of\n${expected}")
  endif()
elseif(KIND STREQUAL "ticks")
  if(NOT text MATCHES "^ticks: [1-9][0-9]* mode sets, [0-9]+ s by the CMOS clock, ([0-9]+) BIOS ticks"
     OR CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "${OUTPUT}: no BIOS tick counted over the mode sets:\n${text}")
  endif()
  message(STATUS "${text}")
else()
  message(FATAL_ERROR "unknown KIND ${KIND}")
endif()
