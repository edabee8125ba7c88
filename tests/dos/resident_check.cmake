# cmake -DDIR=<session folder> -DEXPECT=<EXPECT.TXT> -P resident_check.cmake
#
# Reads what the LOWTSR.COM session on the plain VGA machine left in DIR and
# checks it against the table's own CRT controller values in EXPECT.
include(${CMAKE_CURRENT_LIST_DIR}/runs.cmake)

# A CRTCHECK run's INT 10h vector, free memory and CRTC values.
function(read_check name prefix)
  read_run(${name} text status)
  if(NOT status STREQUAL ZERO OR NOT text MATCHES "^INT10=([0-9A-F:]+)\nBLOCKS=([^\n]*)\n")
    fail("${name}: CRTCHECK did not run to its end (${status}):\n${text}")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  set(${prefix}_vector ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${prefix}_blocks ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${prefix}_text "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS ${EXPECT} expected)
if(NOT expected)
  message(FATAL_ERROR "${EXPECT}: no CRTC values to compare")
endif()
# How many of the table's values a run shows.
function(count_matches text out)
  set(n 0)
  foreach(line IN LISTS expected)
    string(FIND "${text}" "${line}\n" at)
    if(at GREATER -1)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()
list(LENGTH expected all)

read_check(CHECK0 before)
read_check(CHECK1 refused)
read_check(CHECK2 loaded)
read_check(CHECK3 unloaded)

expect_run(BAD NONZERO "LOWTSR: BAD.TBL: checksum mismatch; nothing installed")
expect_run(VER NONZERO "LOWTSR: VER.TBL: not a version 2 table; nothing installed")
expect_run(NONE NONZERO "LOWTSR: NONE.TBL: cannot open the table; nothing installed")
# Crafted tables, their size and checksum right.
expect_run(CMOS NONZERO "LOWTSR: CMOS.TBL: a step outside the VGA ports 3C0h-3DFh; nothing installed")
expect_run(LONG NONZERO "LOWTSR: LONG.TBL: a run of more than 524288 status reads; nothing installed")
expect_run(EMPTY NONZERO "LOWTSR: EMPTY.TBL: no BIOS modes in the table; nothing installed")
expect_run(TWICE NONZERO "LOWTSR: TWICE.TBL: a BIOS mode is in the table twice; nothing installed")
# DOSBox has no PCI BIOS: without /F the table's card is not found.
expect_run(CARD NONZERO "LOWTSR: LOWSCAN.TBL: the PCI BIOS finds no card 1039h:6326h revision C3h, the table's \
(LOWTSR /F loads it anyway); nothing installed")
read_run(LOAD load_text load_status)
if(NOT load_status STREQUAL ZERO OR NOT load_text MATCHES
   "^LOWTSR: /F: the PCI BIOS is not asked for the table's card\nLOWTSR: installed, ([0-9]+) bytes resident, \
1 BIOS mode\\(s\\) from C:\\\\LOWSCAN.TBL\n$")
  fail("LOAD: not installed from the table beside LOWTSR.COM (exit ${load_status}):\n${load_text}")
else()
  message(STATUS "LOWTSR.COM: ${CMAKE_MATCH_1} bytes resident")
endif()
expect_run(AGAIN NONZERO "LOWTSR: already resident; nothing installed")
read_run(HOOK hook_text hook_status)
if(NOT hook_status STREQUAL ZERO OR NOT hook_text STREQUAL
   "LOWTSR: not unloaded: another program hooked INT 10h after LOWTSR; unload it first\nLOWTSR /U EXIT 1\n")
  fail("HOOK: LOWTSR /U under another handler was not refused (exit ${hook_status}):\n${hook_text}")
endif()
expect_run(UNLOAD ZERO "LOWTSR: unloaded")
expect_run(UNLOAD2 NONZERO "LOWTSR: not resident; nothing unloaded")

if(DEFINED before_vector)
  # Without LOWTSR the BIOS's mode 13h is not the table's: the check can fail.
  count_matches("${before_text}" bios_matches)
  if(bios_matches EQUAL all)
    fail("CHECK0: the BIOS's own mode 13h already has every value of the table")
  endif()
  foreach(run refused unloaded)
    if(NOT "${${run}_vector}|${${run}_blocks}" STREQUAL "${before_vector}|${before_blocks}")
      fail("${run}: INT 10h ${${run}_vector}, memory blocks${${run}_blocks}; before LOWTSR "
           "${before_vector}, blocks${before_blocks}: something stayed resident")
    endif()
    count_matches("${${run}_text}" run_matches)
    if(NOT run_matches EQUAL bios_matches)
      fail("${run}: mode 13h is not the BIOS's own")
    endif()
  endforeach()
  if(loaded_vector STREQUAL before_vector OR loaded_blocks STREQUAL before_blocks)
    fail("CHECK2: INT 10h ${loaded_vector} and memory blocks${loaded_blocks} while LOWTSR is resident, "
         "as before it")
  endif()
  count_matches("${loaded_text}" loaded_matches)
  if(NOT loaded_matches EQUAL all)
    fail("CHECK2: after mode 13h through INT 10h, ${loaded_matches} of the table's ${all} CRTC values "
         "read back:\n${loaded_text}\nexpected\n${expected}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
