# Tools built beside the runtime. tarmino_pack appends a media archive to an
# executable: tarmino_pack OUT_EXE IN_EXE NAME=FILE|FILE|FOLDER...
# It needs only the lower layers, so it builds while the rest is in pieces.
objects_of(pack_objs platform core files)
libs_of(pack_libs platform core files)
add_executable(tarmino_pack tools/packer.cpp ${pack_objs})
target_include_directories(tarmino_pack PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tarmino_pack PRIVATE ${pack_libs})
