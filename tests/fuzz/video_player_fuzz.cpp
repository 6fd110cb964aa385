// libFuzzer target over the video player: each input is written to a file,
// opened, and played to its end on a fake clock with the sound mixed in step,
// then rewound and played a little again. A refusal is the expected answer to
// junk; what opens must end by itself with its queues and mixer stream in
// bounds.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes short clips with sound in
// AVI, Ogg, MPEG program stream and Matroska (one of clusters seconds long),
// made by the libraries' own encoders, and exits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "audio/video_player.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/video_fixture.h"

namespace {

std::string scratch_file;
SoundManager* g_manager = nullptr;
double g_now = 0;

void write_seeds(const std::string& folder) {
    const std::vector<Rgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}};
    make_video(folder + "/seed.avi", "mpeg4", 32, 24, 10, colours, false, 440.0, "mp2");
    make_video(folder + "/seed.ogv", "libtheora", 32, 24, 10, colours, false, 440.0, "libvorbis");
    make_video(folder + "/seed.mpg", "mpeg1video", 32, 24, 25, colours, false, 440.0, "mp2", 0.05);
    make_video(folder + "/seed.mkv", "mjpeg", 31, 23, 10, colours, false, 440.0, "libvorbis");
    // Clusters of two seconds, as the tools mux long groups: a damaged time
    // code moves many frames of both streams at once.
    ClipSpec clusters;
    clusters.fps = 10;
    clusters.picture_seconds = 6;
    clusters.runs = {{0, 6}};
    clusters.rate = 22050;
    clusters.channels = 1;
    clusters.gop = 20;
    clusters.muxer_options = "cluster_time_limit=2000";
    make_clip(folder + "/clusters.mkv", clusters);
}

}  // namespace

// The sound commands' binding, which this target does not link: the player
// finds the mixer here.
SoundManager* sound_manager_get() { return g_manager; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.video");
    g_manager = new SoundManager();
    g_manager->init_without_output();
    video_player_set_clock([] { return g_now; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::write_bytes(scratch_file, data, size)) return 0;
    fuzz::trim_error_log();
    g_now = 0;
    MediaPlayer* w = video_player_open(scratch_file.c_str());
    if (!w) return 0;
    SoundMixer& mixer = *g_manager->device;
    std::vector<int16_t> out(2 * 441);
    w->play();
    const int64_t end = w->length_ms();
    // An input this small has ended within ten minutes of fake time: a
    // clip ends with its last picture or its sound, whichever is later, and
    // a time stamp may lead no more than a few seconds past the one before
    // unless the clip's stated length holds it. The first minute goes in
    // steps of a picture's time, the rest a second at a time.
    int64_t pos = 0;
    for (int i = 0; i < 3000 + 540 && pos < end; ++i) {
        pos = w->position_ms();
        const int32_t step_ms = i < 3000 ? 20 : 1000;
        for (int32_t done = 0; done < step_ms; done += 20) mixer.render(out.data(), 441);
        g_now += step_ms;
    }
    if (pos < end && end < 60000) fuzz::finding("a clip did not reach its end");
    w->seek_to_start();
    w->play();
    for (int i = 0; i < 5; ++i) {
        w->position_ms();
        g_now += 20;
    }
    media_close(w);
    return 0;
}
