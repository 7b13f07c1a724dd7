# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

# What `cmake --install` (and `make install`) puts where, under the GNU
# folder layout: the programs, libzpm with its header, pkg-config and CMake
# package files, the man pages, the documentation, bash completion and the
# default sound bank.
# app/CMakeLists.txt adds the desktop player's own files (desktop entry,
# MIME package, icon) to the same installation.
include(CMakePackageConfigHelpers)

# Installed programs carry no RPATH (only the build tree's copies do): they
# find libzpm in the multiarch library folder through the system's loader,
# as a distribution installs them. A tree installed elsewhere needs that
# folder on LD_LIBRARY_PATH or in ld.so.conf.
set(ZPM_PROGRAMS zpmplay zpmtool conzpm zpmplayer)
foreach(program ${ZPM_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The library, its header and the CMake package (find_package(zpm) -> zpm::zpm).
install(TARGETS zpm EXPORT zpmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zpm)
set(ZPM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zpm)
install(EXPORT zpmTargets NAMESPACE zpm:: DESTINATION ${ZPM_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zpmConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/zpmConfig.cmake INSTALL_DESTINATION ${ZPM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/zpmConfigVersion.cmake
  VERSION ${ZPM_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/zpmConfig.cmake ${PROJECT_BINARY_DIR}/cmake/zpmConfigVersion.cmake
  DESTINATION ${ZPM_CMAKE_DIR})

# zpm.pc names the prefix the tree is installed to, which `cmake --install
# --prefix` may choose only then: it is written at install time.
install(CODE "
  set(ZPM_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(ZPM_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(ZPM_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(ZPM_LIBRARY_VERSION \"${ZPM_LIBRARY_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/libzpm/zpm.pc.in\" \"${PROJECT_BINARY_DIR}/zpm.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/zpm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Man pages, written in scdoc and built with the programs: one per program
# in section 1, and zpm(3) for the C API.
find_program(SCDOC scdoc REQUIRED)
set(ZPM_MAN_PAGES)
set(ZPM_MAN_SOURCES zpm.3)
foreach(program ${ZPM_PROGRAMS})
  if(TARGET ${program})
    list(APPEND ZPM_MAN_SOURCES ${program}.1)
  endif()
endforeach()
foreach(name ${ZPM_MAN_SOURCES})
  set(source ${PROJECT_SOURCE_DIR}/doc/man/${name}.scd)
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "\"${SCDOC}\" < \"${source}\" > \"${page}\""
    DEPENDS ${source}
    COMMENT "Man page ${name}"
    VERBATIM)
  list(APPEND ZPM_MAN_PAGES ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ZPM_MAN_PAGES})

# What a reader looks for in the documentation folder: the README, the
# licence and the list of parts under other licences.
install(FILES README.md LICENSE THIRD-PARTY.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Bash completion for the command-line programs, where bash-completion loads
# them on demand (it searches share/bash-completion/completions under every
# data folder, /usr/local/share included).
foreach(program zpmplay zpmtool conzpm)
  if(TARGET ${program})
    install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/${program}.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  endif()
endforeach()

# The bank `zpmtool build` uses when no --bank is given.
install(FILES ${PROJECT_SOURCE_DIR}/examples/banks/default.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zpm)
