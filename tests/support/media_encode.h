// Test media made with the FFmpeg libraries' own encoders and muxers: a sine
// tone of a set pitch, rate, channels and length in any codec and container
// they carry, so the decoder tests need no sample files and no tools.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <string>
#include <vector>

struct ToneSpec {
    const char* codec;      // encoder name, e.g. "libvorbis"
    const char* container;  // muxer name, e.g. "ogg"
    int rate;
    int channels;
    double seconds = 1.0;
    double hz = 440.0;
    double amplitude = 0.5;
};

// Writes the tone to `path`; false when an encoder or muxer is missing.
inline bool encode_tone(const std::string& path, const ToneSpec& t) {
    const AVCodec* codec = avcodec_find_encoder_by_name(t.codec);
    if (!codec) return false;
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, t.container, path.c_str()) < 0) return false;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    bool ok = st && c;
    if (ok) {
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = t.rate;
        av_channel_layout_default(&c->ch_layout, t.channels);
        c->bit_rate = 32000 * t.channels;
        c->time_base = AVRational{1, t.rate};
        c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    }
    if (ok) {
        st->time_base = c->time_base;
        ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
    }
    SwrContext* swr = nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, t.channels);
    if (ok)
        ok = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, t.rate, &layout, AV_SAMPLE_FMT_FLT, t.rate, 0,
                                 nullptr) >= 0 &&
             swr_init(swr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&](const AVFrame* f) {
        if (avcodec_send_frame(c, f) < 0) return false;
        while (avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
        }
        return true;
    };
    const int total = int(t.seconds * t.rate);
    const int block = c && c->frame_size > 0 ? c->frame_size : 1024;
    for (int at = 0; ok && at < total; at += block) {
        int n = std::min(block, total - at);
        std::vector<float> pcm(size_t(n) * t.channels);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < t.channels; ++ch)
                pcm[size_t(i) * t.channels + ch] = float(t.amplitude * std::sin(2 * M_PI * t.hz * (at + i) / t.rate));
        av_frame_unref(frame);
        frame->format = c->sample_fmt;
        frame->sample_rate = t.rate;
        // A codec of fixed frames takes a short last one only when it says so;
        // else the tail is padded with silence.
        const bool fixed = c->frame_size > 0 &&
                           !(codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME));
        frame->nb_samples = fixed ? block : n;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok) break;
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, t.channels, c->sample_fmt);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm.data())};
        ok = swr_convert(swr, frame->extended_data, n, in, n) >= 0;
        frame->pts = at;
        ok = ok && drain(frame);
    }
    if (ok) ok = drain(nullptr) && av_write_trailer(fmt) >= 0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&c);
    if (fmt && fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}
