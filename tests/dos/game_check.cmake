# cmake -DDIR=<session folder> -P game_check.cmake
#
# Reads what the real-mode programs of the session on the S3 machine saw,
# without LOWTSR (REGS0, PROMPT0, TICKS0) and with it loaded by /F with a
# table for 13h, 101h and the 15 kHz prompt (REGS1, PROMPT1, TICKS1):
# - every register and the flags as the BIOS alone gives them, interrupts on;
# - the prompt's 8-line cell, 200 lines, BIOS data area and ROM 8x8 font after the mode set
#   and after each font load;
# - the BIOS tick counter still running after mode sets (the ticks counted
#   over 100 sets against the CMOS clock are printed, not judged);
# - LOWTSR's refusal without the card, its /F notice and its /S listing.
include(${CMAKE_CURRENT_LIST_DIR}/runs.cmake)

function(lines_of name out)
  read_run(${name} text status)
  if(NOT status STREQUAL ZERO)
    fail("${name}: the program did not run to its end (${status}):\n${text}")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# What the game sees: LOWTSR leaves the BIOS's answer as it was.
lines_of(REGS0 bios)
lines_of(REGS1 resident)
list(LENGTH bios calls)
if(NOT calls EQUAL 5)
  fail("REGS0: ${calls} calls instead of 5:\n${bios}")
endif()
foreach(line IN LISTS bios resident)
  if(NOT line MATCHES " IF=1$")
    fail("interrupts disabled after the call: ${line}")
  endif()
endforeach()
if(NOT bios STREQUAL resident)
  string(REPLACE ";" "\n" bios "${bios}")
  string(REPLACE ";" "\n" resident "${resident}")
  fail("with LOWTSR the calls return\n${resident}\ninstead of the BIOS's\n${bios}")
endif()

# The 15 kHz prompt after the mode set and after every font load.
lines_of(PROMPT0 text_mode)
lines_of(PROMPT1 prompt)
set(prompt_shape "CELL=8 LINES=200 ROWS=25 HEIGHT=8 FONT=8x8")
list(GET text_mode 0 first)
if(first MATCHES "${prompt_shape}")
  fail("PROMPT0: the BIOS's own mode 03h already shows the prompt: ${first}")
endif()
set(expected "0003: ${prompt_shape};1112: ${prompt_shape};1111: ${prompt_shape};1114: ${prompt_shape}")
if(NOT prompt STREQUAL expected)
  string(REPLACE ";" "\n" prompt "${prompt}")
  string(REPLACE ";" "\n" expected "${expected}")
  fail("PROMPT1: with LOWTSR text mode 03h shows\n${prompt}\ninstead of\n${expected}")
endif()

# The clock across mode sets.
foreach(run TICKS0 TICKS1)
  lines_of(${run} ticks)
  list(LENGTH ticks n)
  if(NOT n EQUAL 2 OR NOT ticks MATCHES "^SETS=100 TICKS=[0-9]+ CMOS=[0-9]+;RUNNING=[01]$")
    fail("${run}: not the two lines of TICKS.COM:\n${ticks}")
  else()
    list(GET ticks 0 figures)
    message(STATUS "${run}: ${figures}")
    if(NOT ticks MATCHES "RUNNING=1$")
      fail("${run}: the BIOS tick counter stood still after a mode set")
    endif()
  endif()
endforeach()

expect_run(STATUS0 NONZERO "LOWTSR: not resident")
expect_run(CARD NONZERO "LOWTSR: GAME.TBL: the PCI BIOS finds no card 1039h:6326h revision C3h, the table's \
(LOWTSR /F loads it anyway); nothing installed")
read_run(LOAD load_text load_status)
if(NOT load_status STREQUAL ZERO OR NOT load_text MATCHES
   "^LOWTSR: /F: the PCI BIOS is not asked for the table's card\nLOWTSR: installed, [0-9]+ bytes resident, \
3 BIOS mode\\(s\\) from GAME.TBL\n$")
  fail("LOAD: not installed with /F (exit ${load_status}):\n${load_text}")
endif()
read_run(STATUS status_text status_status)
set(listing "LOWTSR: resident for PCI card 1039h:6326h revision C3h, not checked (loaded with /F)
LOWTSR: monitor: generic_15
LOWTSR: BIOS modes: 13h 101h 03h (15 kHz prompt)
")
if(NOT status_status STREQUAL ZERO OR NOT status_text STREQUAL listing)
  fail("STATUS: LOWTSR /S (exit ${status_status}) listed\n${status_text}instead of\n${listing}")
endif()
expect_run(UNLOAD ZERO "LOWTSR: unloaded")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
