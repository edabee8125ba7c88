# What the DOSBox sessions' checks share: reading a run's output file (each
# ends with the "EXIT ZERO" or "EXIT NONZERO" line RUN.BAT adds) from DIR, and
# collecting failures to report together.
set(failures "")
function(fail text)
  set(failures "${failures}${text}\n" PARENT_SCOPE)
endfunction()

# The run's text without its exit line; status: ZERO, NONZERO or MISSING.
function(read_run name text_var status_var)
  set(file ${DIR}/${name}.TXT)
  if(NOT EXISTS ${file})
    set(${status_var} MISSING PARENT_SCOPE)
    set(${text_var} "" PARENT_SCOPE)
    return()
  endif()
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(text MATCHES "EXIT (ZERO|NONZERO)\n$")
    set(status ${CMAKE_MATCH_1})
    string(REGEX REPLACE "EXIT (ZERO|NONZERO)\n$" "" text "${text}")
  else()
    set(status MISSING)
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
  set(${status_var} ${status} PARENT_SCOPE)
endfunction()

function(expect_run name status line)
  read_run(${name} text got)
  if(NOT got STREQUAL status OR NOT text STREQUAL "${line}\n")
    fail("${name}: expected exit ${status} and the one line\n  ${line}\ngot exit ${got} and\n${text}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

