// The effects' rate conversion over libswresample, in one pass over the whole
// sound and a flush for the filter's tail.
#include "audio/wav_resample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

bool wav_resample(bool eight_bit, uint32_t channels, int32_t from_rate, const uint8_t* bytes, uint32_t frames,
                  int32_t to_rate, uint32_t out_frames, std::vector<int16_t>* out) {
    if (!out || (channels != 1 && channels != 2) || from_rate <= 0 || to_rate <= 0) return false;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(channels));
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, to_rate, &layout,
                            eight_bit ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, from_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    // 16-bit input is little-endian in the file; the resampler reads native order.
    std::vector<int16_t> native;
    const uint8_t* in = bytes;
    if (!eight_bit) {
        native.resize(static_cast<size_t>(frames) * channels);
        for (size_t i = 0; i < native.size(); ++i)
            native[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        in = reinterpret_cast<const uint8_t*>(native.data());
    }
    // Room for the whole result plus the filter's tail.
    const int room = swr_get_out_samples(swr, static_cast<int>(frames)) + 64;
    std::vector<int16_t> buf(static_cast<size_t>(std::max(room, 1)) * channels + channels);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(buf.data())};
    const uint8_t* src[1] = {in};
    int got = swr_convert(swr, dst, room, src, static_cast<int>(frames));
    if (got < 0) {
        swr_free(&swr);
        return false;
    }
    int total = got;
    while (total < room) {  // the filter's last samples
        uint8_t* tail[1] = {reinterpret_cast<uint8_t*>(buf.data() + static_cast<size_t>(total) * channels)};
        int n = swr_convert(swr, tail, room - total, nullptr, 0);
        if (n <= 0) break;
        total += n;
    }
    swr_free(&swr);
    out->assign(static_cast<size_t>(out_frames) * channels, 0);
    size_t keep = std::min<size_t>(static_cast<size_t>(total), out_frames) * channels;
    std::memcpy(out->data(), buf.data(), keep * sizeof(int16_t));
    return true;
}
