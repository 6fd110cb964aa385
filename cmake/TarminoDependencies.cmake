# The runtime's outside libraries, found one way for the runtime's build, its
# fuzz targets and the installed package: a static library hands them to the
# program's link, so a program built on the package finds the same ones.
# Makes the targets Threads::Threads, OpenGL::GL, PNG::PNG, JPEG::JPEG and
# PkgConfig::SDL2, PkgConfig::LZO2, PkgConfig::FFMPEG (each unless the caller
# made it already), and lists what it could not find in
# TARMINO_MISSING_DEPENDENCIES for the caller to report: the build stops, the
# package marks itself not found.
set(TARMINO_MISSING_DEPENDENCIES)
foreach(_tarmino_dep Threads::Threads/Threads OpenGL::GL/OpenGL PNG::PNG/PNG JPEG::JPEG/JPEG)
  string(REPLACE "/" ";" _tarmino_dep "${_tarmino_dep}")
  list(GET _tarmino_dep 0 _tarmino_target)
  list(GET _tarmino_dep 1 _tarmino_package)
  if(NOT TARGET ${_tarmino_target})
    find_package(${_tarmino_package} QUIET)
  endif()
  if(NOT TARGET ${_tarmino_target})
    list(APPEND TARMINO_MISSING_DEPENDENCIES ${_tarmino_package})
  endif()
endforeach()

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  list(APPEND TARMINO_MISSING_DEPENDENCIES pkg-config)
else()
  foreach(_tarmino_dep "SDL2/sdl2" "LZO2/lzo2"
          "FFMPEG/libavformat libavcodec libswscale libswresample libavutil")
    string(REPLACE "/" ";" _tarmino_dep "${_tarmino_dep}")
    list(GET _tarmino_dep 0 _tarmino_prefix)
    list(GET _tarmino_dep 1 _tarmino_modules)
    separate_arguments(_tarmino_modules)
    if(NOT TARGET PkgConfig::${_tarmino_prefix})
      pkg_check_modules(${_tarmino_prefix} QUIET IMPORTED_TARGET ${_tarmino_modules})
    endif()
    if(NOT TARGET PkgConfig::${_tarmino_prefix})
      list(APPEND TARMINO_MISSING_DEPENDENCIES ${_tarmino_modules})
    endif()
  endforeach()
endif()
list(JOIN TARMINO_MISSING_DEPENDENCIES " " TARMINO_MISSING_DEPENDENCIES)
