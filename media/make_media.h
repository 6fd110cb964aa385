// The media generator's parts: pictures, sounds (and the music's PCM) and the map.
// Each writes its files under the given Media folder, whose subfolders exist.
#pragma once

#include <string>

void make_pictures(const std::string& media_dir);
void make_sounds(const std::string& media_dir, const std::string& tune_wav);
bool make_map(const std::string& path);
