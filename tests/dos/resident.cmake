# LOWTSR.COM under DOSBox's plain VGA machine, whose chip ignores the SiS
# extension registers but keeps the standard ones: a table recorded on the
# simulated chip for BIOS mode 13h (made by resident-fixture, a program of
# this machine's build) is loaded, CRTCHECK sets mode 13h through INT 10h and
# reads the CRT controller back; a second load, an unload while another
# handler sits above it, a damaged, a newer and a missing table are refused;
# after each refusal and after the unload, INT 10h and the memory blocks
# other programs hold are as before. Included from CMakeLists.txt once DOSBox and the DPMI host are found.
set(LOWSCAN_DOS_RESIDENT_FIXTURE "" CACHE FILEPATH
    "resident-fixture of this machine's build, which makes the tables the LOWTSR.COM test loads")

add_executable(lowscan_crtcheck crtcheck.c)
set_target_properties(lowscan_crtcheck PROPERTIES OUTPUT_NAME crtcheck)
lowscan_warnings(lowscan_crtcheck)

if(NOT TARGET lowtsr OR NOT LOWSCAN_DOS_RESIDENT_FIXTURE)
  message(STATUS "LOWTSR.COM test: left out (needs the tools and LOWSCAN_DOS_RESIDENT_FIXTURE)")
  return()
endif()

set(resident_dir ${CMAKE_CURRENT_BINARY_DIR}/resident)
set(tables_dir ${resident_dir}/tables)
get_target_property(lowtsr_file lowtsr LOWSCAN_FILE)
set(resident_programs "LOWTSR.COM=${lowtsr_file}" "CRTCHECK.EXE=$<TARGET_FILE:lowscan_crtcheck>")
foreach(table LOWSCAN BAD VER)
  list(APPEND resident_programs "${table}.TBL=${tables_dir}/${table}.TBL")
endforeach()
# Each run's command and the file its output goes to; resident_check.cmake
# reads them by these names.
set(resident_runs
    "CRTCHECK.EXE|CHECK0.TXT"
    "LOWTSR.COM BAD.TBL|BAD.TXT"
    "LOWTSR.COM VER.TBL|VER.TXT"
    "LOWTSR.COM NONE.TBL|NONE.TXT"
    "CRTCHECK.EXE|CHECK1.TXT"
    "LOWTSR.COM|LOAD.TXT"
    "CRTCHECK.EXE|CHECK2.TXT"
    "LOWTSR.COM|AGAIN.TXT"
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
add_test(NAME dos_resident_lowtsr
         COMMAND ${CMAKE_COMMAND} -DDIR=${resident_dir}/c -DEXPECT=${tables_dir}/EXPECT.TXT
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/resident_check.cmake)
set_tests_properties(dos_resident_lowtsr PROPERTIES FIXTURES_REQUIRED dosbox_resident TIMEOUT 60)
