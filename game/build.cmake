# The game's build rules beside the root's: the generated Media/ next to the
# executable, a single-file build with the media packed into it, and the game's
# objects and media for its tests and benchmark (those targets exist only later,
# hence the deferred call).
if(TARGET dunewalker AND TARGET dunewalker_media)
  add_dependencies(dunewalker dunewalker_media)
  if(TARGET tarmino_pack)
    set(DUNEWALKER_PACKED ${PROJECT_BINARY_DIR}/packed/dunewalker)
    add_custom_command(OUTPUT ${DUNEWALKER_PACKED}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packed
      COMMAND tarmino_pack ${DUNEWALKER_PACKED} $<TARGET_FILE:dunewalker> ${DUNEWALKER_MEDIA_DIR}
      DEPENDS dunewalker tarmino_pack ${DUNEWALKER_MEDIA_STAMP}
      COMMENT "Packing the media into a single-file game")
    add_custom_target(dunewalker_packed ALL DEPENDS ${DUNEWALKER_PACKED})
  endif()
endif()

function(dunewalker_late_rules)
  foreach(t game_tests bench_game_frame)
    if(TARGET ${t} AND TARGET dunewalker_media)
      add_dependencies(${t} dunewalker_media)
    endif()
  endforeach()
  if(TARGET game_tests AND TARGET dunewalker_packed)
    add_dependencies(game_tests dunewalker_packed dunewalker)
  endif()
  if(TARGET bench_game_frame AND TARGET dunewalker_game)
    target_sources(bench_game_frame PRIVATE $<TARGET_OBJECTS:dunewalker_game>)
  endif()
endfunction()
cmake_language(DEFER CALL dunewalker_late_rules)
