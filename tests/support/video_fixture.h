// Small video files made by the tests themselves with the FFmpeg libraries'
// built-in encoders: one solid colour per frame, so a decoded picture can be
// checked against the colour its frame was given.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct Rgb {
    int r, g, b;
};

// A sound track, a sine at 12000 of 32767 on both sides, in the named
// encoder's own sample format; it is added to an open output and written a
// stretch at a time in step with the pictures, as a recorder writes, so the
// muxer decides the interleaving.
struct SoundTrack {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    double hz = 440.0;
    int64_t start = 0;  // the first sample's time, in samples
    int64_t done = 0;   // samples written
};

inline SoundTrack add_sound_track(AVFormatContext* oc, const char* encoder, double hz, double start = 0) {
    SoundTrack t;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return t;
    t.hz = hz;
    t.stream = avformat_new_stream(oc, nullptr);
    t.codec = avcodec_alloc_context3(codec);
    // Opus takes 48 kHz only.
    t.codec->sample_rate = std::string(encoder).find("opus") != std::string::npos ? 48000 : 44100;
    t.codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&t.codec->ch_layout, &stereo);
    t.codec->bit_rate = 128000;
    t.codec->time_base = AVRational{1, t.codec->sample_rate};
    t.codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(t.codec, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(t.stream->codecpar, t.codec) < 0) {
        avcodec_free_context(&t.codec);
        return SoundTrack{};
    }
    t.stream->time_base = t.codec->time_base;
    t.start = static_cast<int64_t>(start * t.codec->sample_rate);
    t.frame = av_frame_alloc();
    t.packet = av_packet_alloc();
    t.frame->format = t.codec->sample_fmt;
    t.frame->nb_samples = t.codec->frame_size > 0 ? t.codec->frame_size : 1024;
    av_channel_layout_copy(&t.frame->ch_layout, &t.codec->ch_layout);
    av_frame_get_buffer(t.frame, 0);
    return t;
}

inline void sound_track_drain(AVFormatContext* oc, SoundTrack& t) {
    while (avcodec_receive_packet(t.codec, t.packet) == 0) {
        av_packet_rescale_ts(t.packet, t.codec->time_base, t.stream->time_base);
        t.packet->stream_index = t.stream->index;
        av_interleaved_write_frame(oc, t.packet);
    }
}

// One sample of -1..1 in the encoder's format (16-bit, 32-bit or float).
inline void put_sample(uint8_t* at, AVSampleFormat fmt, double v) {
    if (fmt == AV_SAMPLE_FMT_S16 || fmt == AV_SAMPLE_FMT_S16P) {
        auto s = static_cast<int16_t>(v * 32767);
        std::memcpy(at, &s, 2);
    } else if (fmt == AV_SAMPLE_FMT_S32 || fmt == AV_SAMPLE_FMT_S32P) {
        auto s = static_cast<int32_t>(v * 2147483647.0);
        std::memcpy(at, &s, 4);
    } else {
        auto s = static_cast<float>(v);
        std::memcpy(at, &s, 4);
    }
}

// Whole frames of the sine until `seconds` of it are written.
inline void write_sound_until(AVFormatContext* oc, SoundTrack& t, double seconds) {
    if (!t.codec) return;
    const int rate = t.codec->sample_rate;
    const auto fmt = static_cast<AVSampleFormat>(t.frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int bytes = av_get_bytes_per_sample(fmt);
    while (t.start + t.done < static_cast<int64_t>(seconds * rate)) {
        av_frame_make_writable(t.frame);
        for (int i = 0; i < t.frame->nb_samples; ++i) {
            double v = 12000.0 / 32768 * std::sin(6.283185307 * t.hz * static_cast<double>(t.done + i) / rate);
            for (int ch = 0; ch < 2; ++ch) {
                uint8_t* at = planar ? t.frame->data[ch] + static_cast<size_t>(i) * bytes
                                     : t.frame->data[0] + (static_cast<size_t>(i) * 2 + ch) * bytes;
                put_sample(at, fmt, v);
            }
        }
        t.frame->pts = t.start + t.done;
        avcodec_send_frame(t.codec, t.frame);
        sound_track_drain(oc, t);
        t.done += t.frame->nb_samples;
    }
}

inline void free_sound_track(SoundTrack& t) {
    av_packet_free(&t.packet);
    av_frame_free(&t.frame);
    avcodec_free_context(&t.codec);
}

// The encoder's held frames written.
inline void finish_sound_track(AVFormatContext* oc, SoundTrack& t) {
    if (!t.codec) return;
    avcodec_send_frame(t.codec, nullptr);
    sound_track_drain(oc, t);
}

// How a picture stream is encoded.
struct PictureEncoding {
    int width, height, fps;
    AVPixelFormat format;
    int gop;  // a key picture every this many (above 12, only then)
    int64_t bit_rate;
    int b_frames = 0;  // pictures stored after the one they are shown before
};

// A new picture stream of `oc` and its opened encoder in *st and *c; false
// when either cannot be made or opened (what was made is still the caller's
// to free).
inline bool open_picture_stream(AVFormatContext* oc, const AVCodec* codec, const PictureEncoding& e, AVStream** st,
                                AVCodecContext** c) {
    *st = avformat_new_stream(oc, nullptr);
    *c = avcodec_alloc_context3(codec);
    if (!*st || !*c) return false;
    AVCodecContext* x = *c;
    x->width = e.width;
    x->height = e.height;
    x->time_base = AVRational{1, e.fps};
    x->framerate = AVRational{e.fps, 1};
    x->pix_fmt = e.format;
    x->gop_size = e.gop;
    x->max_b_frames = e.b_frames;
    x->bit_rate = e.bit_rate;
    x->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) x->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A long group keeps its length: no key picture where the scene changes
    // (each picture of the clips is a grey of its own).
    if (e.gop > 12) av_opt_set_int(x, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    const bool ok = avcodec_open2(x, codec, nullptr) >= 0 && avcodec_parameters_from_context((*st)->codecpar, x) >= 0;
    (*st)->time_base = x->time_base;
    return ok;
}

// The picture packets the encoder has ready into the file.
inline void write_picture_packets(AVFormatContext* oc, AVCodecContext* c, AVStream* st, AVPacket* pkt) {
    while (avcodec_receive_packet(c, pkt) == 0) {
        if (pkt->duration <= 0) pkt->duration = 1;  // one frame, so the last one counts
        av_packet_rescale_ts(pkt, c->time_base, st->time_base);
        pkt->stream_index = st->index;
        av_interleaved_write_frame(oc, pkt);
    }
}

// Encodes one frame per colour at `fps` into `path` (container by its
// extension) with the named encoder. With `moving`, each frame is a moving
// texture over its colour instead (work for a decoder, as real footage is).
// A `sound_hz` above 0 adds a sound track as long as the pictures, in
// `sound_encoder`, starting `sound_start` seconds after the first picture.
// False when anything is missing.
inline bool make_video(const std::string& path, const char* encoder, int w, int h, int fps,
                       const std::vector<Rgb>& colours, bool moving = false, double sound_hz = 0,
                       const char* sound_encoder = "mp2", double sound_start = 0) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return false;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()) < 0 || !oc) return false;
    AVStream* st = nullptr;
    AVCodecContext* c = nullptr;
    // Motion JPEG as cameras and the tools write it: full-range samples.
    const AVPixelFormat pix_fmt = std::string(encoder) == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    bool ok = open_picture_stream(oc, codec, {w, h, fps, pix_fmt, 1, 800000}, &st, &c);
    SoundTrack track;
    if (ok && sound_hz > 0) {
        track = add_sound_track(oc, sound_encoder, sound_hz, sound_start);
        ok = track.codec != nullptr;
    }
    if (ok) ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] { write_picture_packets(oc, c, st, pkt); };
    if (ok) {
        f->format = c->pix_fmt;
        f->width = w;
        f->height = h;
        ok = av_frame_get_buffer(f, 0) >= 0;
    }
    for (size_t i = 0; ok && i < colours.size(); ++i) {
        av_frame_make_writable(f);
        const Rgb& k = colours[i];
        int y = 16 + (66 * k.r + 129 * k.g + 25 * k.b + 128) / 256;
        int u = 128 + (-38 * k.r - 74 * k.g + 112 * k.b + 128) / 256;
        int v = 128 + (112 * k.r - 94 * k.g - 18 * k.b + 128) / 256;
        if (c->pix_fmt == AV_PIX_FMT_YUVJ420P) {
            y = (77 * k.r + 150 * k.g + 29 * k.b + 128) / 256;
            u = 128 + (-43 * k.r - 85 * k.g + 128 * k.b + 128) / 256;
            v = 128 + (128 * k.r - 107 * k.g - 21 * k.b + 128) / 256;
            u = std::min(u, 255);
            v = std::min(v, 255);
        }
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                int t = moving ? ((col * 7 + row * 13 + static_cast<int>(i) * 11) ^ (col * row)) & 63 : 0;
                f->data[0][row * f->linesize[0] + col] = static_cast<uint8_t>(std::min(c->pix_fmt == AV_PIX_FMT_YUVJ420P ? 255 : 235, y + t));
            }
        for (int row = 0; row < h / 2; ++row)
            for (int col = 0; col < w / 2; ++col) {
                f->data[1][row * f->linesize[1] + col] = static_cast<uint8_t>(u);
                f->data[2][row * f->linesize[2] + col] = static_cast<uint8_t>(v);
            }
        f->pts = static_cast<int64_t>(i);
        ok = avcodec_send_frame(c, f) >= 0;
        drain();
        write_sound_until(oc, track, static_cast<double>(i + 1) / fps);
    }
    if (ok) {
        avcodec_send_frame(c, nullptr);
        drain();
        finish_sound_track(oc, track);
        av_write_trailer(oc);
    }
    free_sound_track(track);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

// A clip for the sound timeline tests: pictures of changing colours at `fps`
// for `picture_seconds`, and a sine sound track at `rate` Hz in `channels`
// that sounds over `runs` (seconds from the first picture; between runs the
// time stamps jump, nothing is encoded). Sound packets whose time lies in
// [damaged_from, damaged_to) have their first bytes zeroed, as a damaged
// file has. The muxer adds `ts_offset` seconds to every time stamp. With
// `cover`, the pictures are one attached picture (a music file's cover). A
// null `sound` makes no sound track.
struct ClipSpec {
    const char* format = nullptr;  // the muxer; null: by the file's extension
    const char* video = "mpeg4";
    const char* sound = "mp2";
    int fps = 25;
    double picture_seconds = 3.0;
    std::vector<std::pair<double, double>> runs = {{0.0, 3.0}};
    int rate = 44100;
    int channels = 2;
    double damaged_from = -1, damaged_to = -1;
    double ts_offset = 0;
    bool cover = false;
    double last_picture_at = -1;   // the last picture's time stamp in seconds, when set
    bool junk_in_packets = false;  // each sound packet ends in bytes no decoder takes
    double hz_per_second = 0;      // the tone rises this much at each whole second from 440 Hz
    std::vector<double> picture_times;  // each picture's time stamp in seconds, when set (else one each 1/fps)
    // The presentation stamp of one packet moved later by `late_by` seconds,
    // its decoding stamp kept (a damaged stamp, not a packet out of order).
    int late_picture = -1;
    int late_sound_packet = -1;
    double late_by = 8.0;
    int late_run = 1;    // the packets from that one on so moved
    // When set, each is moved by 2^flip_bit ticks of its stream instead, as a
    // flip of a clear bit moves it (a muxer takes no stamp before its
    // decoding stamp: damage back in time is made in the written bytes).
    int flip_bit = -1;
    int b_frames = 0;    // pictures stored after the one they are shown before (an encoder's B pictures)
    double max_delay_s = 0;  // the muxer's delay: at 0.7 s, as the command-line tools write, a transport
                             // stream's sound PES holds several frames
    int gop = 12;            // a key picture every this many (a Matroska cluster starts at each)
    const char* muxer_options = nullptr;  // the muxer's own, as "key=value:key=value"
};

// A packet's presentation stamp damaged as the recipe says, when it is the
// `index`th of its stream and within the damaged run from `first`.
inline void damage_stamp(AVPacket* p, int index, int first, const ClipSpec& recipe, int ticks_per_second) {
    if (first < 0 || index < first || index >= first + recipe.late_run) return;
    if (recipe.flip_bit >= 0)
        p->pts += int64_t{1} << recipe.flip_bit;
    else
        p->pts += std::llround(recipe.late_by * ticks_per_second);
}

struct ToneTrack {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    double damaged_from = -1, damaged_to = -1;
    bool junk = false;
    double hz_per_second = 0;
    const ClipSpec* recipe = nullptr;
    int packets = 0;  // written so far
};

inline bool open_tone_track(AVFormatContext* oc, const ClipSpec& recipe, ToneTrack* t) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.sound);
    if (!codec) return false;
    t->stream = avformat_new_stream(oc, nullptr);
    t->codec = avcodec_alloc_context3(codec);
    if (!t->stream || !t->codec) return false;
    t->codec->sample_rate = recipe.rate;
    t->codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&t->codec->ch_layout, recipe.channels);
    t->codec->bit_rate = 64000 * recipe.channels;
    t->codec->time_base = AVRational{1, recipe.rate};
    t->codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) t->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(t->codec, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(t->stream->codecpar, t->codec) < 0)
        return false;
    t->stream->time_base = t->codec->time_base;
    t->frame = av_frame_alloc();
    t->packet = av_packet_alloc();
    t->damaged_from = recipe.damaged_from;
    t->damaged_to = recipe.damaged_to;
    t->junk = recipe.junk_in_packets;
    t->hz_per_second = recipe.hz_per_second;
    t->recipe = &recipe;
    return t->frame && t->packet;
}

inline void drain_tone_track(AVFormatContext* oc, ToneTrack& t) {
    while (avcodec_receive_packet(t.codec, t.packet) == 0) {
        const double at = static_cast<double>(t.packet->pts) / t.codec->sample_rate;
        if (at >= t.damaged_from && at < t.damaged_to && av_packet_make_writable(t.packet) >= 0)
            std::memset(t.packet->data, 0, std::min(t.packet->size, 8));
        if (t.junk && av_grow_packet(t.packet, 4) >= 0) std::memset(t.packet->data + t.packet->size - 4, 0, 4);
        damage_stamp(t.packet, t.packets++, t.recipe->late_sound_packet, *t.recipe, t.codec->sample_rate);
        av_packet_rescale_ts(t.packet, t.codec->time_base, t.stream->time_base);
        t.packet->stream_index = t.stream->index;
        av_interleaved_write_frame(oc, t.packet);
    }
}

// The sine's frames from sample `from` on while they start before `to`,
// time-stamped by their sample.
inline void write_tone(AVFormatContext* oc, ToneTrack& t, int64_t from, int64_t to) {
    if (!t.codec) return;
    const int rate = t.codec->sample_rate;
    const int channels = t.codec->ch_layout.nb_channels;
    const auto fmt = t.codec->sample_fmt;
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int bytes = av_get_bytes_per_sample(fmt);
    const int block = t.codec->frame_size > 0 ? t.codec->frame_size : 1024;
    for (int64_t at = from; at < to; at += block) {
        av_frame_unref(t.frame);
        t.frame->format = fmt;
        t.frame->sample_rate = rate;
        t.frame->nb_samples = block;
        av_channel_layout_copy(&t.frame->ch_layout, &t.codec->ch_layout);
        if (av_frame_get_buffer(t.frame, 0) < 0) return;
        for (int i = 0; i < block; ++i) {
            const double secs = static_cast<double>(at + i) / rate;
            const double hz = 440.0 + t.hz_per_second * std::floor(secs);
            const double v = 12000.0 / 32768 * std::sin(6.283185307 * hz * secs);
            for (int ch = 0; ch < channels; ++ch) {
                uint8_t* p = planar ? t.frame->extended_data[ch] + static_cast<size_t>(i) * bytes
                                    : t.frame->data[0] + (static_cast<size_t>(i) * channels + ch) * bytes;
                put_sample(p, fmt, v);
            }
        }
        t.frame->pts = at;
        avcodec_send_frame(t.codec, t.frame);
        drain_tone_track(oc, t);
    }
}

// The runs' frames that start before `seconds`, from where `done` stands.
inline void write_tone_until(AVFormatContext* oc, ToneTrack& t, const ClipSpec& recipe, double seconds, int64_t* done) {
    if (!t.codec) return;
    const int rate = recipe.rate;
    const int block = t.codec->frame_size > 0 ? t.codec->frame_size : 1024;
    for (const auto& [from_s, to_s] : recipe.runs) {
        const auto from = static_cast<int64_t>(from_s * rate), to = static_cast<int64_t>(to_s * rate);
        if (*done >= to) continue;
        const int64_t start = std::max(from, *done);
        const int64_t stop = std::min(to, static_cast<int64_t>(seconds * rate));
        if (start >= stop) break;
        const int64_t frames = (stop - start + block - 1) / block;
        write_tone(oc, t, start, start + (frames - 1) * block + 1);
        *done = start + frames * block;
    }
}

inline bool make_clip(const std::string& path, const ClipSpec& recipe) {
    const AVCodec* vcodec = avcodec_find_encoder_by_name(recipe.cover ? "mjpeg" : recipe.video);
    if (!vcodec) return false;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, recipe.format, path.c_str()) < 0 || !oc) return false;
    AVStream* vs = nullptr;
    AVCodecContext* c = nullptr;
    const AVPixelFormat pix_fmt = recipe.cover ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    bool ok =
        open_picture_stream(oc, vcodec, {64, 48, recipe.fps, pix_fmt, recipe.gop, 200000, recipe.b_frames}, &vs, &c);
    if (ok && recipe.cover) vs->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    ToneTrack track;
    ok = ok && (!recipe.sound || open_tone_track(oc, recipe, &track));
    oc->output_ts_offset = static_cast<int64_t>(recipe.ts_offset * AV_TIME_BASE);
    oc->max_delay = static_cast<int>(recipe.max_delay_s * AV_TIME_BASE);
    AVDictionary* options = nullptr;
    if (recipe.muxer_options) av_dict_parse_string(&options, recipe.muxer_options, "=", ":", 0);
    ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, &options) >= 0;
    av_dict_free(&options);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    int written = 0;
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) == 0) {
            if (pkt->duration <= 0) pkt->duration = 1;
            damage_stamp(pkt, written++, recipe.late_picture, recipe, recipe.fps);
            av_packet_rescale_ts(pkt, c->time_base, vs->time_base);
            pkt->stream_index = vs->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    if (ok) {
        f->format = c->pix_fmt;
        f->width = c->width;
        f->height = c->height;
        ok = av_frame_get_buffer(f, 0) >= 0;
    }
    const std::vector<double>& times = recipe.picture_times;
    const int pictures = recipe.cover ? 1
                         : !times.empty() ? static_cast<int>(times.size())
                                          : static_cast<int>(std::lround(recipe.picture_seconds * recipe.fps));
    int64_t done = 0;
    for (int i = 0; ok && i < pictures; ++i) {
        av_frame_make_writable(f);
        for (int plane = 0; plane < 3; ++plane) {
            const int h = plane ? c->height / 2 : c->height;
            for (int row = 0; row < h; ++row)
                std::memset(f->data[plane] + row * f->linesize[plane], plane ? 128 : 40 + (i * 7) % 160,
                            plane ? c->width / 2 : c->width);
        }
        f->pts = i == pictures - 1 && recipe.last_picture_at >= 0 ? std::llround(recipe.last_picture_at * recipe.fps) : i;
        if (!times.empty()) f->pts = std::llround(times[static_cast<size_t>(i)] * recipe.fps);
        ok = avcodec_send_frame(c, f) >= 0;
        if (recipe.cover) avcodec_send_frame(c, nullptr);
        drain();
        // The sound up to the next picture, as a recorder writes.
        const double next_s = times.empty() ? static_cast<double>(i + 1) / recipe.fps
                              : static_cast<size_t>(i + 1) < times.size() ? times[static_cast<size_t>(i) + 1]
                                                                           : times.back() + 1.0 / recipe.fps;
        write_tone_until(oc, track, recipe, next_s, &done);
    }
    if (ok) {
        if (!recipe.cover) avcodec_send_frame(c, nullptr);
        drain();
        write_tone_until(oc, track, recipe, 1.0e9, &done);
        if (track.codec) {
            avcodec_send_frame(track.codec, nullptr);
            drain_tone_track(oc, track);
        }
        ok = av_write_trailer(oc) >= 0;
    }
    av_packet_free(&track.packet);
    av_frame_free(&track.frame);
    avcodec_free_context(&track.codec);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}
