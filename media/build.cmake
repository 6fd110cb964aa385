# The media generator and the rule that writes Media/ (pictures, sounds, music, map)
# into the build folder, beside the game executable that loads it.
file(GLOB MEDIA_GEN_SRCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/media/*.cpp)
add_executable(make_media ${MEDIA_GEN_SRCS})
target_include_directories(make_media PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make_media PRIVATE PNG::PNG)
# The generator works out every pixel and sample one by one: unoptimised, under the
# sanitizers, it held the sanitizer build up for minutes. It is optimised in a debug build
# too, where the sanitizers still watch it.
target_compile_options(make_media PRIVATE $<$<CONFIG:Debug>:-O2>)

find_program(LAME_EXECUTABLE lame REQUIRED)
set(DUNEWALKER_MEDIA_DIR ${PROJECT_BINARY_DIR}/Media)
set(DUNEWALKER_MEDIA_STAMP ${PROJECT_BINARY_DIR}/media.stamp)
add_custom_command(OUTPUT ${DUNEWALKER_MEDIA_STAMP}
  COMMAND make_media ${DUNEWALKER_MEDIA_DIR} ${PROJECT_BINARY_DIR}/tune.wav
  COMMAND ${LAME_EXECUTABLE} --quiet --noreplaygain -b 64 ${PROJECT_BINARY_DIR}/tune.wav ${DUNEWALKER_MEDIA_DIR}/music/tune.mp3
  COMMAND ${CMAKE_COMMAND} -E touch ${DUNEWALKER_MEDIA_STAMP}
  DEPENDS make_media
  COMMENT "Making the game's pictures, sounds, music and map")
add_custom_target(dunewalker_media ALL DEPENDS ${DUNEWALKER_MEDIA_STAMP})
