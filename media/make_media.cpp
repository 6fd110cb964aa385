// make_media <Media folder> <tune.wav path>: writes every picture, sound and the map
// the game loads, in the folder layout the game expects. The music PCM goes to the
// second path; the build encodes it to "music/tune.mp3".
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/make_media.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_media <media folder> <tune.wav>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    for (const char* sub : {"tiles", "sprites", "statusbar", "sounds", "music", "fonts", "data"})
        std::filesystem::create_directories(dir + "/" + sub, ec);
    make_pictures(dir);
    make_sounds(dir, argv[2]);
    if (!make_map(dir + "/data/Tallowfield3Layers.txt")) {
        std::fprintf(stderr, "make_media: cannot write the map\n");
        return 1;
    }
    return 0;
}
