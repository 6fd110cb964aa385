// The resampler set-up shared by music and video sound.
#include "audio/media_audio_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {
const double kMonoToBoth[2] = {1.0, 1.0};  // left and right each take the one channel whole
}

MediaAudioConverter::~MediaAudioConverter() { close(); }

void MediaAudioConverter::close() { swr_free(&swr_); }

bool MediaAudioConverter::open(const AVCodecContext* dec, int32_t rate, int32_t channels) {
    close();
    // Rates past what any sound is made at come only from damaged or hostile
    // headers, and a resampling filter for them would take ages to build.
    if (!dec || rate <= 0 || (channels != 1 && channels != 2) || dec->ch_layout.nb_channels <= 0 ||
        dec->sample_rate < MEDIA_RATE_MIN || dec->sample_rate > MEDIA_RATE_MAX)
        return false;
    channels_ = channels;
    in_format_ = dec->sample_fmt;
    in_channels_ = dec->ch_layout.nb_channels;
    in_rate_ = dec->sample_rate;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, channels);
    // The resampler's own mono-to-stereo matrix would lower a mono source by 3 dB.
    AVChannelLayout in_layout;
    if (av_channel_layout_copy(&in_layout, &dec->ch_layout) < 0) return false;
    const bool ok =
        swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, rate, &in_layout, dec->sample_fmt,
                            dec->sample_rate, 0, nullptr) >= 0 &&
        (dec->ch_layout.nb_channels != 1 || channels != 2 || swr_set_matrix(swr_, kMonoToBoth, 1) >= 0) &&
        swr_init(swr_) >= 0;
    av_channel_layout_uninit(&in_layout);
    if (!ok) close();
    return ok;
}

int32_t MediaAudioConverter::convert(const AVFrame* frame, std::vector<int16_t>* out) {
    if (!swr_ || !out) return 0;
    // The filter would read planes such a frame does not have.
    if (frame && (frame->format != in_format_ || frame->ch_layout.nb_channels != in_channels_ ||
                  frame->sample_rate != in_rate_ || !frame->extended_data || !frame->extended_data[0]))
        return 0;
    const int in = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(swr_, in);
    if (room <= 0) return 0;
    const size_t base = out->size();
    out->resize(base + static_cast<size_t>(room) * channels_);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data() + base)};
    int n = swr_convert(swr_, dst, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
    n = std::max(n, 0);
    out->resize(base + static_cast<size_t>(n) * channels_);
    return n;
}

void MediaAudioConverter::reset() {
    if (swr_) swr_init(swr_);
}
