# Cross build for DOS with a DJGPP cross compiler (i586-pc-msdosdjgpp-gcc/g++/ar).
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/djgpp.cmake \
#         [-DDJGPP_PREFIX=/opt/djgpp] [-DDJGPP_SYSROOT=/opt/djgpp/i586-pc-msdosdjgpp]
#   cmake --build build-dos
#
# gives build-dos/src/program/lowscan.exe (the stand-alone program, which needs a DPMI
# host beside it on the DOS machine), build-dos/src/liblowscan_driver.a (the
# driver for a DOS host to link) and build-dos/examples/example.exe.
#
# DJGPP_PREFIX: the directory whose bin/ holds the cross tools; empty finds
# them on PATH. DJGPP_TRIPLE: the tools' name prefix. DJGPP_SYSROOT: passed as
# --sysroot, for a compiler that was not configured with its own.

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i586)
set(LOWSCAN_DOS ON)

set(DJGPP_TRIPLE "i586-pc-msdosdjgpp" CACHE STRING "Name prefix of the DJGPP cross tools")
set(DJGPP_PREFIX "" CACHE PATH "Directory whose bin/ holds the DJGPP cross tools (empty: PATH)")
set(DJGPP_SYSROOT "" CACHE PATH "Sysroot of the DJGPP target (empty: the compiler's own)")
# try_compile projects read this file again; hand them the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DJGPP_TRIPLE DJGPP_PREFIX DJGPP_SYSROOT)

if(DJGPP_PREFIX)
  set(_djgpp_tool "${DJGPP_PREFIX}/bin/${DJGPP_TRIPLE}")
else()
  set(_djgpp_tool "${DJGPP_TRIPLE}")
endif()
set(CMAKE_C_COMPILER "${_djgpp_tool}-gcc")
set(CMAKE_CXX_COMPILER "${_djgpp_tool}-g++")
set(CMAKE_AR "${_djgpp_tool}-ar" CACHE FILEPATH "DJGPP archiver")
set(CMAKE_RANLIB "${_djgpp_tool}-ranlib" CACHE FILEPATH "DJGPP ranlib")

if(DJGPP_SYSROOT)
  set(CMAKE_SYSROOT "${DJGPP_SYSROOT}")
  set(CMAKE_FIND_ROOT_PATH "${DJGPP_SYSROOT}")
endif()
# std::lround and the other C99 functions of <cmath>, which DJGPP's
# libstdc++ may leave out of std (djgpp_cmath.h).
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/djgpp_cmath.h")

# DOS programs end in .exe, in every project that uses this file. The
# language-specific names are the ones the generic platform leaves alone.
set(CMAKE_EXECUTABLE_SUFFIX_C .exe)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .exe)

# Programs run on the build machine; libraries and headers come from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A DOS executable cannot run here: let the compiler checks stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
