# cmake -DSESSION=<build>/tests/dos/session.cmake -P session.cmake
#
# Puts the DOS programs and the DPMI host into a fresh folder, writes RUN.BAT
# (a TMP folder and the session's environment, each run's standard output to
# its file, then "EXIT ZERO" or "EXIT
# NONZERO" from its exit status, DONE.TXT at the end) and a DOSBox
# configuration that mounts the folder as C:, calls RUN.BAT and quits, and
# runs DOSBox headless within a time limit. RUN.BAT can be run again by hand.
# MACHINE: DOSBox's machine type (default svga_s3).
include(${SESSION})
if(NOT MACHINE)
  set(MACHINE svga_s3)
endif()

file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
foreach(program IN LISTS PROGRAMS)
  string(FIND "${program}" "=" at)
  string(SUBSTRING "${program}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${program}" ${at} -1 file)
  file(COPY_FILE ${file} ${DIR}/${name})
endforeach()
file(COPY_FILE ${CWSDPMI} ${DIR}/CWSDPMI.EXE)

set(bat "@ECHO OFF\r\nMD TMP\r\n")
foreach(variable IN LISTS ENVIRONMENT)
  string(APPEND bat "SET ${variable}\r\n")
endforeach()
foreach(run IN LISTS RUNS)
  string(REPLACE "|" ";" run "${run}")
  list(GET run 0 command)
  list(GET run 1 output)
  string(APPEND bat "${command} > ${output}\r\n"
                    "IF ERRORLEVEL 1 ECHO EXIT NONZERO>> ${output}\r\n"
                    "IF NOT ERRORLEVEL 1 ECHO EXIT ZERO>> ${output}\r\n")
endforeach()
string(APPEND bat "ECHO DONE> DONE.TXT\r\n")
file(WRITE ${DIR}/RUN.BAT "${bat}")

get_filename_component(conf ${DIR}/../dosbox.conf ABSOLUTE)
file(WRITE ${conf} "[sdl]
output=surface
[dosbox]
machine=${MACHINE}
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c \"${DIR}\"
c:
CALL RUN.BAT
exit
")

set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(command ${DOSBOX} -conf ${conf} -noconsole)
if(TIMEOUT_PROGRAM)
  set(command ${TIMEOUT_PROGRAM} --kill-after=10 ${SECONDS} ${command})
endif()
string(TIMESTAMP start "%s")
execute_process(COMMAND ${command} TIMEOUT ${SECONDS} RESULT_VARIABLE status
                OUTPUT_FILE ${DIR}/../dosbox.log ERROR_FILE ${DIR}/../dosbox.log)
string(TIMESTAMP end "%s")
math(EXPR took "${end} - ${start}")
message(STATUS "DOSBox session: ${took} s, status ${status}")
if(NOT EXISTS ${DIR}/DONE.TXT)
  message(FATAL_ERROR "The DOSBox session did not finish (status ${status}, "
                      "limit ${SECONDS} s); see ${DIR}/../dosbox.log")
endif()
