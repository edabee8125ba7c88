# LOWTSR.COM under DOSBox, two sessions. On the plain VGA machine, whose chip
# ignores the SiS extension registers but keeps the standard ones: a table
# recorded on the simulated chip for BIOS mode 13h (made by resident-fixture,
# a program of this machine's build) is loaded with /F (DOSBox has no PCI
# BIOS, so without it the card is not found and the table refused),
# CRTCHECK sets mode 13h through INT 10h and reads the CRT controller back;
# a second load, an unload while another handler sits above it, a damaged, a
# newer, a missing, an empty and a crafted table (a CMOS port, an endless run
# of reads, a mode twice) are refused; after each refusal and after the
# unload, INT 10h and the memory blocks other programs hold are as before.
# On the S3 machine, whose BIOS has the VESA modes: real-mode programs
# (NASM) look at what a game sees after a mode set, without LOWTSR and with
# it loaded with a table for 13h, 101h and the 15 kHz prompt: every register
# and the flags (REGS.COM), the BIOS tick counter against the CMOS clock over
# 100 mode sets (TICKS.COM), and text mode 03h's cell, lines and BIOS data
# area after the mode set and the font loads (PROMPT.COM); LOWTSR /S lists
# the resident table. Included from CMakeLists.txt once DOSBox and the DPMI
# host are found.
set(LOWSCAN_DOS_RESIDENT_FIXTURE "" CACHE FILEPATH
    "resident-fixture of this machine's build, which makes the tables the LOWTSR.COM test loads")

add_executable(lowscan_crtcheck crtcheck.c)
set_target_properties(lowscan_crtcheck PROPERTIES OUTPUT_NAME crtcheck)
lowscan_warnings(lowscan_crtcheck)

if(NOT TARGET lowtsr OR NOT LOWSCAN_DOS_RESIDENT_FIXTURE)
  message(STATUS "LOWTSR.COM test: left out (needs the tools and LOWSCAN_DOS_RESIDENT_FIXTURE)")
  return()
endif()

# The real-mode test programs.
set(com_programs)
foreach(com regs ticks prompt)
  string(TOUPPER ${com} name)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/com/${name}.COM)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/com
    COMMAND ${LOWSCAN_NASM} -f bin -w+all -Werror -I${CMAKE_CURRENT_SOURCE_DIR}/com/ -o ${file}
            ${CMAKE_CURRENT_SOURCE_DIR}/com/${com}.asm
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/com/${com}.asm ${CMAKE_CURRENT_SOURCE_DIR}/com/print.inc
    COMMENT "Assembling ${name}.COM")
  list(APPEND com_programs "${name}.COM=${file}")
  list(APPEND com_files ${file})
endforeach()
add_custom_target(lowscan_com_tests ALL DEPENDS ${com_files})

set(resident_dir ${CMAKE_CURRENT_BINARY_DIR}/resident)
set(tables_dir ${resident_dir}/tables)
get_target_property(lowtsr_file lowtsr LOWSCAN_FILE)
set(resident_programs "LOWTSR.COM=${lowtsr_file}" "CRTCHECK.EXE=$<TARGET_FILE:lowscan_crtcheck>")
foreach(table LOWSCAN BAD VER CMOS LONG EMPTY TWICE)
  list(APPEND resident_programs "${table}.TBL=${tables_dir}/${table}.TBL")
endforeach()
# Each run's command and the file its output goes to; resident_check.cmake
# reads them by these names.
set(resident_runs
    "CRTCHECK.EXE|CHECK0.TXT"
    "LOWTSR.COM /F BAD.TBL|BAD.TXT"
    "LOWTSR.COM /F VER.TBL|VER.TXT"
    "LOWTSR.COM /F NONE.TBL|NONE.TXT"
    "LOWTSR.COM /F CMOS.TBL|CMOS.TXT"
    "LOWTSR.COM /F LONG.TBL|LONG.TXT"
    "LOWTSR.COM /F EMPTY.TBL|EMPTY.TXT"
    "LOWTSR.COM /F TWICE.TBL|TWICE.TXT"
    "LOWTSR.COM LOWSCAN.TBL|CARD.TXT"
    "CRTCHECK.EXE|CHECK1.TXT"
    "LOWTSR.COM /F|LOAD.TXT"
    "CRTCHECK.EXE|CHECK2.TXT"
    "LOWTSR.COM /F|AGAIN.TXT"
    "CRTCHECK.EXE HOOK|HOOK.TXT"
    "LOWTSR.COM /U|UNLOAD.TXT"
    "CRTCHECK.EXE|CHECK3.TXT"
    "LOWTSR.COM /U|UNLOAD2.TXT")
file(GENERATE OUTPUT ${resident_dir}/session.cmake CONTENT
"set(DOSBOX [[${LOWSCAN_DOSBOX}]])
set(TIMEOUT_PROGRAM [[${LOWSCAN_TIMEOUT}]])
set(SECONDS 120)
set(MACHINE vgaonly)
set(DIR [[${resident_dir}/c]])
set(CWSDPMI [[${LOWSCAN_CWSDPMI}]])
set(PROGRAMS [[${resident_programs}]])
set(RUNS [[${resident_runs}]])
set(ENVIRONMENT \"\")
")

add_test(NAME resident_tables_made COMMAND ${LOWSCAN_DOS_RESIDENT_FIXTURE} ${tables_dir})
set_tests_properties(resident_tables_made PROPERTIES FIXTURES_SETUP resident_tables TIMEOUT 60)
add_test(NAME dosbox_resident_session
         COMMAND ${CMAKE_COMMAND} -DSESSION=${resident_dir}/session.cmake
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/session.cmake)
set_tests_properties(dosbox_resident_session PROPERTIES FIXTURES_REQUIRED resident_tables
                     FIXTURES_SETUP dosbox_resident TIMEOUT 180)
# The game's side, on the S3 machine.
set(game_dir ${CMAKE_CURRENT_BINARY_DIR}/game)
set(game_programs "LOWTSR.COM=${lowtsr_file}" "GAME.TBL=${tables_dir}/GAME.TBL" ${com_programs})
set(game_runs
    "REGS.COM|REGS0.TXT"
    "PROMPT.COM|PROMPT0.TXT"
    "TICKS.COM|TICKS0.TXT"
    "LOWTSR.COM /S|STATUS0.TXT"
    "LOWTSR.COM GAME.TBL|CARD.TXT"
    "LOWTSR.COM /F GAME.TBL|LOAD.TXT"
    "LOWTSR.COM /S|STATUS.TXT"
    "REGS.COM|REGS1.TXT"
    "PROMPT.COM|PROMPT1.TXT"
    "TICKS.COM|TICKS1.TXT"
    "LOWTSR.COM /U|UNLOAD.TXT")
file(GENERATE OUTPUT ${game_dir}/session.cmake CONTENT
"set(DOSBOX [[${LOWSCAN_DOSBOX}]])
set(TIMEOUT_PROGRAM [[${LOWSCAN_TIMEOUT}]])
set(SECONDS 240)
set(MACHINE svga_s3)
set(DIR [[${game_dir}/c]])
set(CWSDPMI [[${LOWSCAN_CWSDPMI}]])
set(PROGRAMS [[${game_programs}]])
set(RUNS [[${game_runs}]])
set(ENVIRONMENT \"\")
")
add_test(NAME dosbox_game_session
         COMMAND ${CMAKE_COMMAND} -DSESSION=${game_dir}/session.cmake
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/session.cmake)
set_tests_properties(dosbox_game_session PROPERTIES FIXTURES_REQUIRED resident_tables
                     FIXTURES_SETUP dosbox_game TIMEOUT 300)
add_test(NAME dos_game_sees
         COMMAND ${CMAKE_COMMAND} -DDIR=${game_dir}/c -P ${CMAKE_CURRENT_SOURCE_DIR}/game_check.cmake)
set_tests_properties(dos_game_sees PROPERTIES FIXTURES_REQUIRED dosbox_game TIMEOUT 60)

add_test(NAME dos_resident_lowtsr
         COMMAND ${CMAKE_COMMAND} -DDIR=${resident_dir}/c -DEXPECT=${tables_dir}/EXPECT.TXT
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/resident_check.cmake)
set_tests_properties(dos_resident_lowtsr PROPERTIES FIXTURES_REQUIRED dosbox_resident TIMEOUT 60)
