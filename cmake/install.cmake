# What `cmake --install` puts under the prefix, for a game built outside this
# tree: the static libraries `tarmino` and `tarmino_main`, every runtime header
# under include/tarmino/<folder>/ (so "gfx2d/gfx_commands.h" is found as in the
# tree), the CMake package (Tarmino::tarmino, Tarmino::main), tarmino.pc and
# the media packer.
include(CMakePackageConfigHelpers)

set(TARMINO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarmino)

install(TARGETS tarmino tarmino_main EXPORT TarminoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# A header that includes SDL is platform/'s own: SDL is private to the runtime,
# so a program gets no SDL flags and could not compile it.
foreach(folder IN LISTS TARMINO_FOLDERS)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${folder}/*.h)
  foreach(header IN LISTS headers)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} sdl_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<SDL")
    if(NOT sdl_includes)
      get_filename_component(sub ${header} DIRECTORY)
      install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarmino/${sub})
    endif()
  endforeach()
endforeach()
if(TARGET tarmino_pack)
  install(TARGETS tarmino_pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT TarminoTargets NAMESPACE Tarmino:: DESTINATION ${TARMINO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarminoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarminoConfig.cmake INSTALL_DESTINATION ${TARMINO_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarminoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarminoConfig.cmake ${PROJECT_BINARY_DIR}/TarminoConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/TarminoDependencies.cmake DESTINATION ${TARMINO_CMAKE_DIR})

# The .pc file names its prefix relative to itself, so it stays right when
# `cmake --install --prefix` picks another prefix than the configured one.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TARMINO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TARMINO_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  set(TARMINO_PC_PREFIX "\${pcfiledir}/${up}")
  set(TARMINO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TARMINO_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/tarmino")
else()
  set(TARMINO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/tarmino")
endif()
set(TARMINO_PC_DL)
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND TARMINO_PC_DL " -l${lib}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarmino.pc.in ${PROJECT_BINARY_DIR}/tarmino.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarmino.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
