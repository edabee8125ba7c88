# What `cmake --install` puts in the prefix: the driver's archive and the
# host headers, a CMake package (find_package(lowscan) gives lowscan::driver)
# and a pkg-config file. The tools install themselves where they are defined.
# The model's header stays out: the model is the driver's default platform,
# carried inside the archive, not an interface of the package. So do the
# tools' view of the driver (lowscan/driver.h) and the stand-alone program's
# library (lowscan/program.h). The register names and fields are the chip's
# public facts, for a host's own platform as for the driver.
include(CMakePackageConfigHelpers)

set(LOWSCAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lowscan)

set_target_properties(lowscan_driver PROPERTIES EXPORT_NAME driver)
install(TARGETS lowscan_driver EXPORT lowscanTargets)
install(EXPORT lowscanTargets NAMESPACE lowscan:: DESTINATION ${LOWSCAN_CMAKE_DIR})

set(host_headers include/sis6326.h include/sis6326_monitor.h include/sis6326_timing.h)
if(LOWSCAN_LINUX_HARDWARE)
  list(APPEND host_headers include/sis6326_linux.h)
endif()
install(FILES ${host_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/lowscan/platform.h include/lowscan/pci_bios.h include/lowscan/field.h include/lowscan/vga.h
              include/lowscan/sis.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lowscan)

configure_package_config_file(cmake/lowscanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/lowscanConfig.cmake INSTALL_DESTINATION ${LOWSCAN_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lowscanConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lowscanConfig.cmake ${PROJECT_BINARY_DIR}/lowscanConfigVersion.cmake
        DESTINATION ${LOWSCAN_CMAKE_DIR})

# pkg-config, with the C++ runtime the archive names (src/CMakeLists.txt).
# Paths are relative to the .pc file, so the prefix may move
# (cmake --install --prefix).
list(TRANSFORM LOWSCAN_CXX_RUNTIME PREPEND " -l" OUTPUT_VARIABLE pc_runtime)
list(JOIN pc_runtime "" LOWSCAN_PC_RUNTIME)
file(RELATIVE_PATH LOWSCAN_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LOWSCAN_PC_PREFIX ${LOWSCAN_PC_PREFIX})
configure_file(cmake/lowscan.pc.in ${PROJECT_BINARY_DIR}/lowscan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lowscan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
