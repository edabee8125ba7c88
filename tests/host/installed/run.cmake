# The installed package, from an outside project's side:
#   cmake -DSTEP=install -DBUILD=<lowscan build> -DPREFIX=... -DLIBDIR=... -DPROGRAMS=... -P run.cmake
#   cmake -DSTEP=find_package -DPREFIX=... -DSOURCE=<this folder> -DBINARY=... -P run.cmake
#   cmake -DSTEP=pkg-config -DPREFIX=... -DLIBDIR=... -DPKG_CONFIG=... -DCC=... -DHOST=<host.c>
#         -DBINARY=... -P run.cmake
# SANITIZE: the sanitizer flags of the lowscan build, which its archive needs at link time.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(rc)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()
separate_arguments(sanitize UNIX_COMMAND "${SANITIZE}")

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX})
  foreach(file lib/liblowscan_driver.a include/sis6326.h include/sis6326_monitor.h include/sis6326_timing.h
               include/lowscan/platform.h include/lowscan/pci_bios.h include/lowscan/field.h
               include/lowscan/vga.h include/lowscan/sis.h
               lib/cmake/lowscan/lowscanConfig.cmake lib/cmake/lowscan/lowscanConfigVersion.cmake
               lib/pkgconfig/lowscan.pc)
    string(REPLACE "lib/" "${LIBDIR}/" file ${file})
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  foreach(program IN LISTS PROGRAMS)
    if(NOT EXISTS ${PREFIX}/bin/${program})
      message(FATAL_ERROR "not installed: bin/${program}")
    endif()
  endforeach()
  foreach(header model.h driver.h program.h)
    if(EXISTS ${PREFIX}/include/lowscan/${header})
      message(FATAL_ERROR "lowscan/${header} is not part of the package")
    endif()
  endforeach()
elseif(STEP STREQUAL "find_package")
  file(REMOVE_RECURSE ${BINARY})
  list(JOIN sanitize " " sanitize)
  run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DCMAKE_EXE_LINKER_FLAGS=${sanitize}")
  run(${CMAKE_COMMAND} --build ${BINARY})
  run(${BINARY}/installed_host)
  run(${BINARY}/installed_gamemode)
elseif(STEP STREQUAL "pkg-config")
  file(REMOVE_RECURSE ${BINARY})
  file(MAKE_DIRECTORY ${BINARY})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig
                          ${PKG_CONFIG} --cflags --libs lowscan
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "pkg-config does not find lowscan")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The C compiler links: the .pc must name the C++ runtime the archive needs.
  run(${CC} ${HOST} -o ${BINARY}/pkg_config_host ${flags} ${sanitize})
  run(${BINARY}/pkg_config_host)
else()
  message(FATAL_ERROR "unknown STEP ${STEP}")
endif()
