# The DOS package: `cmake --build build-dos --target package` writes
# lowscan-<version>-dos.zip, a ZIP of 8.3 names to unpack on the DOS machine:
# LOWSCAN.EXE, the DOS programs of the other tools where this build has them
# (LOWMODE.EXE, LOWPROBE.EXE) and LOWTSR.COM, an example LOWSCAN.INI where the sources have
# one (examples/lowscan.ini), the DPMI host CWSDPMI.EXE with its notice
# (COPYING.CWS, COPYING) from beside LOWSCAN_CWSDPMI, and README.TXT; the text
# files with DOS line endings, the programs without their symbols. The package holds the
# "dos" install component alone; dos-package.txt in the build folder lists
# what it holds, for the check (cmake/dos/check_package.cmake).
# Without the DPMI host the target still exists and says what is missing.
set(cwsdpmi_missing "")
if(NOT LOWSCAN_CWSDPMI)
  set(cwsdpmi_missing "CWSDPMI.EXE")
else()
  get_filename_component(cwsdpmi_dir ${LOWSCAN_CWSDPMI} DIRECTORY)
  foreach(file ${LOWSCAN_CWSDPMI} ${cwsdpmi_dir}/COPYING.CWS ${cwsdpmi_dir}/COPYING)
    if(NOT EXISTS ${file})
      set(cwsdpmi_missing ${file})
      break()
    endif()
  endforeach()
endif()
if(cwsdpmi_missing)
  set(cwsdpmi_hint "DOS package: no ${cwsdpmi_missing}; get csdpmi7b.zip (CWSDPMI release 7, binary) and set LOWSCAN_CWSDPMI to its bin/CWSDPMI.EXE, with COPYING and COPYING.CWS beside it")
  message(STATUS "${cwsdpmi_hint}")
  # CPack's files from a configure that had the DPMI host would reserve the
  # name.
  file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
  add_custom_target(package COMMAND ${CMAKE_COMMAND} -E echo "${cwsdpmi_hint}" COMMAND ${CMAKE_COMMAND} -E false
                    VERBATIM)
  return()
endif()

set(dos_package_files)
function(dos_package_install name source)
  install(FILES ${source} DESTINATION . RENAME ${name} COMPONENT dos)
  set(dos_package_files ${dos_package_files} ${name} PARENT_SCOPE)
endfunction()

# A DOS program goes in stripped of its symbols (LOWMODE.EXE carries the
# simulated chip for its rehearsal: some 10 MB with them, well under 1 MB
# without); the build's own programs keep them for debugging.
function(dos_program_install name target)
  dos_package_install(${name} $<TARGET_FILE:${target}>)
  if(CMAKE_STRIP)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\"
                                  RESULT_VARIABLE status)
                  if(NOT status EQUAL 0)
                    message(FATAL_ERROR \"${name}: ${CMAKE_STRIP} failed\")
                  endif()"
            COMPONENT dos)
  endif()
  set(dos_package_files ${dos_package_files} PARENT_SCOPE)
endfunction()

# Text files get DOS line endings; a change to the source reconfigures.
# VERBATIM: the text as it is (another's notice), no @VARIABLE@ filled in.
function(dos_text name source)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(NOT ARGV2 STREQUAL "VERBATIM")
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/dos-package/${name} "${text}")
  dos_package_install(${name} ${PROJECT_BINARY_DIR}/dos-package/${name})
  set(dos_package_files ${dos_package_files} PARENT_SCOPE)
endfunction()

dos_program_install(LOWSCAN.EXE lowscan)

set(LOWSCAN_VERSION ${PROJECT_VERSION})
set(LOWSCAN_DOS_TOOLS_TEXT "")
set(text_lowprobe "Reads the chip's registers, restores what it touched, and\n              prints a plain-text dump (LOWPROBE -o FILE writes it to FILE).\n")
set(text_lowmode "Picks, generates, checks and sets a mode, keeps your\n              choices in LOWSCAN.INI; LOWMODE --restore puts the old mode back.\n")
set(text_lowtsr "Stays resident (under 1 KiB for one mode) and puts your timings\n              back after a program's BIOS mode set, from the table LOWSCAN.TBL\n              beside it that LOWMODE --resident makes; LOWTSR /S lists it,\n              LOWTSR /U unloads it. A real-mode program: no DPMI.\n")
foreach(tool lowprobe lowmode)
  if(TARGET ${tool})
    string(TOUPPER ${tool} name)
    dos_program_install(${name}.EXE ${tool})
    string(APPEND LOWSCAN_DOS_TOOLS_TEXT "${name}.EXE   ${text_${tool}}")
  endif()
endforeach()
if(TARGET lowtsr)
  get_target_property(lowtsr_file lowtsr LOWSCAN_FILE)
  dos_package_install(LOWTSR.COM ${lowtsr_file})
  string(APPEND LOWSCAN_DOS_TOOLS_TEXT "LOWTSR.COM    ${text_lowtsr}")
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/examples/lowscan.ini)
  dos_text(LOWSCAN.INI ${PROJECT_SOURCE_DIR}/examples/lowscan.ini)
  string(APPEND LOWSCAN_DOS_TOOLS_TEXT
         "LOWSCAN.INI   An example of lowmode's settings: the monitor, three\n              profiles (LOWMODE --profile ARCADE), and mode 13h and the\n              15 kHz DOS prompt for LOWTSR (LOWMODE --resident). Edit it\n              for your monitor.\n")
endif()

dos_package_install(CWSDPMI.EXE ${LOWSCAN_CWSDPMI})
dos_text(COPYING.CWS ${cwsdpmi_dir}/COPYING.CWS VERBATIM)
dos_text(COPYING ${cwsdpmi_dir}/COPYING VERBATIM)
dos_text(README.TXT ${CMAKE_CURRENT_LIST_DIR}/dos/README.TXT)
dos_text(LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE)

list(JOIN dos_package_files "\n" listing)
file(WRITE ${PROJECT_BINARY_DIR}/dos-package.txt "${listing}\n")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lowscan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME lowscan-${PROJECT_VERSION}-dos)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dos)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_FILE_NAME lowscan-${PROJECT_VERSION}-dos)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
