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

MediaAudioConverter::~MediaAudioConverter() {
    close();
    if (in_layout_) av_channel_layout_uninit(in_layout_);
    delete in_layout_;
}

void MediaAudioConverter::close() {
    swr_free(&swr_);
    holds_ = false;
}

bool MediaAudioConverter::open(const AVCodecContext* dec, int32_t rate, int32_t channels) {
    close();
    if (!dec || rate <= 0 || (channels != 1 && channels != 2)) return false;
    rate_ = rate;
    channels_ = channels;
    return make(dec->ch_layout, dec->sample_fmt, dec->sample_rate);
}

// A filter from that input to the output chosen at open.
bool MediaAudioConverter::make(const AVChannelLayout& layout, int format, int rate) {
    swr_free(&swr_);
    holds_ = false;
    // Rates past what any sound is made at come only from damaged or hostile
    // headers, and a resampling filter for them would take ages to build.
    if (layout.nb_channels <= 0 || rate < MEDIA_RATE_MIN || rate > MEDIA_RATE_MAX || format < 0) return false;
    if (!in_layout_) in_layout_ = new AVChannelLayout{};
    av_channel_layout_uninit(in_layout_);
    if (av_channel_layout_copy(in_layout_, &layout) < 0) return false;
    in_format_ = format;
    in_channels_ = layout.nb_channels;
    in_rate_ = rate;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, channels_);
    // The resampler's own mono-to-stereo matrix would lower a mono source by 3 dB.
    const bool ok = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, rate_, in_layout_,
                                        static_cast<AVSampleFormat>(format), rate, 0, nullptr) >= 0 &&
                    (layout.nb_channels != 1 || channels_ != 2 || swr_set_matrix(swr_, kMonoToBoth, 1) >= 0) &&
                    swr_init(swr_) >= 0;
    if (!ok) swr_free(&swr_);
    return ok;
}

bool MediaAudioConverter::same_input(const AVFrame* f) const {
    return f->format == in_format_ && f->sample_rate == in_rate_ && f->ch_layout.nb_channels == in_channels_ &&
           in_layout_ && av_channel_layout_compare(&f->ch_layout, in_layout_) == 0;
}

int32_t MediaAudioConverter::convert(const AVFrame* frame, std::vector<int16_t>* out) {
    if (!out || rate_ <= 0) return 0;
    if (!frame) return drain(out);
    if (frame->nb_samples <= 0 || !frame->extended_data) return 0;
    // The filter reads one plane per channel of a planar format, else one:
    // a damaged frame may claim planes it does not have.
    const int planes =
        av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) ? frame->ch_layout.nb_channels : 1;
    if (planes <= 0 || (planes > AV_NUM_DATA_POINTERS && frame->extended_data == frame->data)) return 0;
    for (int i = 0; i < planes; ++i)
        if (!frame->extended_data[i]) return 0;
    int32_t n = 0;
    if (!swr_ || !same_input(frame)) {
        n = drain(out);
        if (!make(frame->ch_layout, frame->format, frame->sample_rate)) return n;
    }
    return n + run(frame, out);
}

int32_t MediaAudioConverter::run(const AVFrame* frame, std::vector<int16_t>* out) {
    const int in = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(swr_, in);
    if (room <= 0) return 0;
    const size_t base = out->size();
    out->resize(base + static_cast<size_t>(room) * channels_);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data() + base)};
    int n = swr_convert(swr_, dst, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
    n = std::max(n, 0);
    out->resize(base + static_cast<size_t>(n) * channels_);
    if (frame) holds_ = true;
    return n;
}

int32_t MediaAudioConverter::drain(std::vector<int16_t>* out) {
    if (!swr_ || !out || !holds_) return 0;
    const int32_t n = run(nullptr, out);
    reset();
    return n;
}

void MediaAudioConverter::reset() {
    if (swr_) swr_init(swr_);
    holds_ = false;
}
