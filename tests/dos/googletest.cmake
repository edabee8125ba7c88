# GoogleTest and GoogleMock built for DOS from their sources (Debian's
# googletest package puts them in /usr/src/googletest), as the targets
# find_package(GTest) gives a host build. Without threads; DJGPP's C library
# lacks four wide-character functions GoogleTest calls, which wchar.c adds.
set(LOWSCAN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources (googletest/ and googlemock/) for the DOS test build")
set(gt ${LOWSCAN_GOOGLETEST_SOURCE_DIR})
if(NOT EXISTS ${gt}/googletest/src/gtest-all.cc OR NOT EXISTS ${gt}/googlemock/src/gmock-all.cc)
  message(FATAL_ERROR "No GoogleTest sources in ${gt}: install Debian's googletest "
                      "or set LOWSCAN_GOOGLETEST_SOURCE_DIR")
endif()

add_library(lowscan_dos_gtest STATIC
  ${gt}/googletest/src/gtest-all.cc ${gt}/googlemock/src/gmock-all.cc
  ${CMAKE_CURRENT_LIST_DIR}/wchar.c)
target_include_directories(lowscan_dos_gtest
  PUBLIC ${gt}/googletest/include ${gt}/googlemock/include
  PRIVATE ${gt}/googletest ${gt}/googlemock)
target_compile_definitions(lowscan_dos_gtest PUBLIC GTEST_HAS_PTHREAD=0)
# The declarations <wchar.h> lacks, for GoogleTest's own sources only.
target_compile_options(lowscan_dos_gtest PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-include ${CMAKE_CURRENT_LIST_DIR}/wchar.h>)
add_library(lowscan_dos_gtest_main STATIC ${gt}/googletest/src/gtest_main.cc)
target_link_libraries(lowscan_dos_gtest_main PUBLIC lowscan_dos_gtest)

add_library(GTest::gtest ALIAS lowscan_dos_gtest)
add_library(GTest::gmock ALIAS lowscan_dos_gtest)
add_library(GTest::gtest_main ALIAS lowscan_dos_gtest_main)
