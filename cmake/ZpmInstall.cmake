# What `cmake --install` (and `make install`) puts where, under the GNU
# folder layout: the programs, libzpm with its header, pkg-config and CMake
# package files, a man page per program, and the default sound bank.
# app/CMakeLists.txt adds the desktop player's own files (desktop entry,
# MIME package, icon) to the same installation.
include(CMakePackageConfigHelpers)

# Installed programs find libzpm in the library folder beside their bin
# folder, wherever the tree is installed (or staged with DESTDIR).
file(RELATIVE_PATH ZPM_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(ZPM_PROGRAMS zpmplay zpmtool conzpm zpmplayer)
foreach(program ${ZPM_PROGRAMS})
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${ZPM_BIN_TO_LIB}")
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

# Man pages, written in scdoc and built with the programs.
find_program(SCDOC scdoc REQUIRED)
set(ZPM_MAN_PAGES)
foreach(program ${ZPM_PROGRAMS})
  if(TARGET ${program})
    set(source ${PROJECT_SOURCE_DIR}/doc/man/${program}.1.scd)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"${SCDOC}\" < \"${source}\" > \"${page}\""
      DEPENDS ${source}
      COMMENT "Man page ${program}(1)"
      VERBATIM)
    list(APPEND ZPM_MAN_PAGES ${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ZPM_MAN_PAGES})
install(FILES ${ZPM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The bank `zpmtool build` uses when no --bank is given.
install(FILES ${PROJECT_SOURCE_DIR}/examples/banks/default.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zpm)
