// One video frame's decode, colour conversion, upload and draw (640x480
// MPEG-4) through the video player, against the 16.7 ms a 60 Hz frame has,
// beside the FFmpeg libraries' decode alone and decode plus conversion.
// The drawing part needs a display (run under xvfb-run); without one the
// player decodes and converts only. Then the packets the player reads ahead
// at most over a damaged two-hour clip, as counters.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "audio/video_player.h"
#include "core/runtime_record.h"
#include "frame/runtime_hooks.h"
#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "tests/support/video_fixture.h"

namespace {

constexpr int kW = 640, kH = 480, kFps = 25, kFrames = 50;

const std::string& clip() {
    static std::string path = [] {
        std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tarmino-bench-clip.avi";
        std::vector<Rgb> colours;
        for (int i = 0; i < kFrames; ++i) colours.push_back(Rgb{(i * 5) % 256, 100, 200 - i});
        make_video(p, "mpeg4", kW, kH, kFps, colours, true);
        return p;
    }();
    return path;
}

double g_now = 0;

bool open_display() {
    static bool ok = [] {
        if (!std::getenv("DISPLAY") || !platform_video_init()) return false;
        uint32_t w = platform_window_create("bench", kW, kH, PlatformGlAttributes{});
        if (!w || !platform_gl_create_context(w)) return false;
        platform_window_show(w);
        platform_gl_set_swap_interval(0);
        g_runtime.main_window = w;
        gl_load_entry_points();
        runtime_install_video_picture_hooks();
        return true;
    }();
    return ok;
}

void BM_VideoPlayerFrame(benchmark::State& state) {
    bool drawing = open_display();
    video_player_set_clock([] { return g_now; });
    MediaPlayer* w = video_player_open(clip().c_str());
    if (!w) {
        state.SkipWithError("no clip");
        return;
    }
    MediaRect dest{0, 0, kW, kH};
    w->set_destination(dest);
    const double frame_ms = 1000.0 / kFps;
    g_now = 0;
    w->play();
    int frame = 0;
    for (auto _ : state) {
        if (frame == kFrames) {
            state.PauseTiming();
            w->seek_to_start();
            g_now = 0;
            w->play();
            frame = 0;
            state.ResumeTiming();
        }
        g_now = frame * frame_ms + 1;
        benchmark::DoNotOptimize(w->position_ms());
        ++frame;
    }
    media_close(w);
    video_player_set_clock(nullptr);
    state.SetLabel(drawing ? "decode+convert+upload+draw+swap" : "decode+convert (no display)");
}

// The libraries alone: demux and decode one frame, optionally convert it.
void BM_FfmpegDecodeFrame(benchmark::State& state) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clip().c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
        state.SkipWithError("no clip");
        return;
    }
    const AVCodec* codec = nullptr;
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, fmt->streams[vs]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgba(kW * kH * 4);
    const bool convert = state.range(0) != 0;
    for (auto _ : state) {
        for (;;) {
            if (avcodec_receive_frame(c, f) == 0) break;
            if (av_read_frame(fmt, pkt) < 0) {
                av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(c);
                continue;
            }
            if (pkt->stream_index == vs) avcodec_send_packet(c, pkt);
            av_packet_unref(pkt);
        }
        if (convert) {
            sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                       f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
            int stride[4] = {kW * 4, 0, 0, 0};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        }
        av_frame_unref(f);
    }
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&fmt);
    state.SetLabel(convert ? "decode+convert" : "decode");
}

// A two-hour Matroska clip of tiny pictures, 5 a second, over 64 kbit/s of
// sound, in 10 s clusters as the tools mux long groups, with the time codes
// of clusters 100 (8.2 s on), 300 (16.4 s on) and 500 (4.1 s back, or on)
// damaged: each makes the player read the next cluster before it judges.
const std::string& two_hour_clip() {
    static std::string path = [] {
        std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tarmino-bench-2h.mkv";
        ClipSpec s;
        s.fps = 5;
        s.gop = 50;
        s.picture_seconds = 7200;
        s.runs = {{0, 7200}};
        s.rate = 16000;
        s.channels = 1;
        s.muxer_options = "cluster_time_limit=10000";
        if (!make_clip(p, s)) return std::string();
        std::ifstream in(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [index, bit] : {std::pair{100, 13}, std::pair{300, 14}, std::pair{500, 12}}) {
            size_t at = 0;
            for (int i = 0; i <= index && at != std::string::npos; ++i) {
                at = bytes.find("\x1F\x43\xB6\x75", at);
                if (at != std::string::npos) at += 4;
            }
            if (at == std::string::npos) return std::string();
            at += static_cast<size_t>(__builtin_clz(static_cast<uint8_t>(bytes[at])) - 24 + 1);  // past the size
            if (static_cast<uint8_t>(bytes[at]) == 0xBF) at += 6;  // a CRC-32 element, which readers do not check
            if (static_cast<uint8_t>(bytes[at]) != 0xE7) return std::string();
            const size_t size = static_cast<uint8_t>(bytes[at + 1]) & 0x7F;
            bytes[at + 2 + size - 1 - static_cast<size_t>(bit / 8)] ^= static_cast<char>(1 << (bit % 8));
        }
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }();
    return path;
}

void BM_ReadAheadOfATwoHourClip(benchmark::State& state) {
    if (two_hour_clip().empty()) {
        state.SkipWithError("no clip");
        return;
    }
    SoundManager manager;
    manager.init_without_output();
    std::unique_ptr<SoundEntry[]> slots(new SoundEntry[SOUND_SLOT_COUNT]);
    sound_bind(&manager, slots.get());
    video_player_set_clock([] { return g_now; });
    size_t most_packets = 0, most_bytes = 0;
    std::vector<int16_t> mix(static_cast<size_t>(manager.device->rate()) * 2);
    for (auto _ : state) {
        MediaPlayer* w = video_player_open(two_hour_clip().c_str());
        if (!w) {
            state.SkipWithError("not opened");
            break;
        }
        g_now = 0;
        w->play();
        const int64_t end = w->length_ms();
        while (w->position_ms() < end && g_now < 3 * 3600 * 1000.0) {
            size_t packets = 0, bytes = 0;
            video_player_queued(w, &packets, &bytes);
            most_packets = std::max(most_packets, packets);
            most_bytes = std::max(most_bytes, bytes);
            manager.device->render(mix.data(), manager.device->rate());  // a second of the mix
            g_now += 1000;
        }
        media_close(w);
    }
    video_player_set_clock(nullptr);
    sound_bind(nullptr, nullptr);
    state.counters["peak_packets"] = static_cast<double>(most_packets);
    state.counters["peak_bytes"] = static_cast<double>(most_bytes);
    state.counters["file_bytes"] = static_cast<double>(std::ifstream(two_hour_clip(), std::ios::ate).tellg());
}
// The run with counters first: the CSV output takes its columns from the
// first run, and a counter it has no column for stops the program.
BENCHMARK(BM_ReadAheadOfATwoHourClip)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_VideoPlayerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecodeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
