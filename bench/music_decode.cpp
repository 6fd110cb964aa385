// Music decode and mix per second of audio: the runtime's path (the FFmpeg
// decoder converting to the device format, then the music voice mixed in the
// device's 512-frame blocks) beside SDL_mixer decoding the same file into a
// chunk of the same device format, the library a user would pick instead.
// Each iteration handles a whole 20-second piece; compare the times directly.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/media_decoder.h"
#include "audio/sound_mixer.h"
#include "tests/support/media_encode.h"

namespace {

constexpr int kRate = 22050;
constexpr int kBlock = 512;
constexpr double kSeconds = 20.0;

// The piece, made once per format in the temporary folder.
std::string piece(const char* codec, const char* container, const char* ext, int rate) {
    std::string path = (std::filesystem::temp_directory_path() / ("tarmino_bench_music_" + std::string(codec) + "_" +
                                                                  std::to_string(rate) + "." + ext))
                           .string();
    if (!std::filesystem::exists(path)) encode_tone(path, {codec, container, rate, 2, kSeconds, 440.0, 0.4});
    return path;
}

const std::string& piece_of(int which) {
    static const std::string files[2] = {piece("libmp3lame", "mp3", "mp3", 44100),
                                         piece("libvorbis", "ogg", "ogg", 22050)};
    return files[which];
}

const char* label_of(int which) { return which == 0 ? "MP3 44.1 kHz stereo" : "OGG Vorbis 22.05 kHz stereo"; }

void BM_RuntimeDecodeAndMix(benchmark::State& state) {
    const std::string& path = piece_of(static_cast<int>(state.range(0)));
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        std::vector<int16_t> pcm;
        if (!media_decode_all(path.c_str(), kRate, 2, &pcm)) {
            state.SkipWithError("the piece does not decode");
            return;
        }
        auto data = std::make_shared<SampleData>();
        data->channels = 2;
        data->frames = static_cast<uint32_t>(pcm.size() / 2);
        data->samples = std::move(pcm);
        const uint32_t frames = data->frames;
        SoundMixer mixer(kRate);
        SoundBuffer* voice = mixer.create_buffer(std::move(data), true);
        mixer.set_linear_gain(voice, 1.0f);
        mixer.play(voice, false);
        for (uint32_t done = 0; done < frames; done += kBlock) mixer.render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(label_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RuntimeDecodeAndMix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SdlMixerDecode(benchmark::State& state) {
    const std::string& path = piece_of(static_cast<int>(state.range(0)));
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kBlock, nullptr, 0) != 0) {
        state.SkipWithError("no SDL_mixer device");
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    for (auto _ : state) {
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            state.SkipWithError(Mix_GetError());
            break;
        }
        benchmark::DoNotOptimize(chunk->abuf);
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.SetLabel(label_of(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SdlMixerDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
