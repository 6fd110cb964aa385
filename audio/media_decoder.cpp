// Decoding a media file's sound: demux with libavformat, decode with
// libavcodec, convert with the shared converter. Packets of other streams are
// dropped; a packet the codec refuses is counted and skipped, so a damaged
// stretch costs that stretch only.
#include "audio/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

#include "audio/media_log.h"

namespace {

// Refused packets and frames in a row, with no frame decoded between them,
// after which a sound counts as ended: a codec stuck on its data. Damage
// scattered over a long piece never adds up to it.
constexpr int32_t kMaxDamagedInARow = 4096;

std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace

AVCodecContext* media_open_decoder(const AVCodec* codec, const AVStream* stream) {
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

MediaAudioDecoder::~MediaAudioDecoder() { close(); }

void MediaAudioDecoder::close() {
    convert_.close();
    avcodec_free_context(&dec_);
    avformat_close_input(&fmt_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    stream_ = -1;
}

void MediaAudioDecoder::count_damage() {
    ++damaged_;
    if (++damaged_in_a_row_ > kMaxDamagedInARow) decoder_done_ = true;
}

bool MediaAudioDecoder::open(const char* path, int32_t rate, int32_t channels) {
    close();
    error_.clear();
    damaged_ = damaged_in_a_row_ = 0;
    pending_.clear();
    pending_at_ = 0;
    input_done_ = decoder_done_ = flushed_ = false;
    if (!path || !path[0] || rate <= 0 || (channels != 1 && channels != 2)) {
        error_ = "no file or no output format";
        return false;
    }
    rate_ = rate;
    channels_ = channels;
    // Failures come back as results and land in error(); the libraries' own
    // messages go to the error log.
    media_log_install();
    int r = avformat_open_input(&fmt_, path, nullptr, nullptr);
    if (r < 0) {
        error_ = "not a media file: " + av_text(r);
        return false;
    }
    r = avformat_find_stream_info(fmt_, nullptr);
    if (r < 0) {
        error_ = "no stream information: " + av_text(r);
        close();
        return false;
    }
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) {
        error_ = "no sound stream";
        close();
        return false;
    }
    dec_ = media_open_decoder(codec, fmt_->streams[stream_]);
    if (!dec_) {
        error_ = "the sound's codec cannot be opened";
        close();
        return false;
    }
    if (dec_->ch_layout.nb_channels <= 0 || dec_->sample_rate <= 0) {
        error_ = "the sound stream declares no channels or rate";
        close();
        return false;
    }
    if (!convert_.open(dec_, rate, channels)) {
        error_ = "no conversion from the sound's format";
        close();
        return false;
    }
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) {
        error_ = "out of memory";
        close();
        return false;
    }
    return true;
}

bool MediaAudioDecoder::convert(const AVFrame* frame) { return convert_.convert(frame, &pending_) > 0; }

bool MediaAudioDecoder::fill() {
    if (!dec_) return false;
    // Keep the buffer from growing with what was read already.
    if (pending_at_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_));
        pending_at_ = 0;
    }
    while (!decoder_done_) {
        int r = avcodec_receive_frame(dec_, frame_);
        if (r == 0) {
            damaged_in_a_row_ = 0;
            bool got = convert(frame_);
            av_frame_unref(frame_);
            if (got) return true;
            continue;
        }
        if (r == AVERROR_EOF) {
            decoder_done_ = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {  // a frame the codec could not finish
            // A codec that fails again and again without taking input is
            // stuck on its data: what came so far is all there is.
            count_damage();
            continue;
        }
        if (input_done_) {
            // The flush was sent; a codec that still asks for input is done.
            decoder_done_ = true;
            break;
        }
        r = av_read_frame(fmt_, packet_);
        if (r < 0) {
            input_done_ = true;
            avcodec_send_packet(dec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            r = avcodec_send_packet(dec_, packet_);
            if (r < 0 && r != AVERROR(EAGAIN)) count_damage();
        }
        av_packet_unref(packet_);
    }
    if (!flushed_) {
        flushed_ = true;
        return convert(nullptr);  // the resampler's tail
    }
    return false;
}

int32_t MediaAudioDecoder::read(int16_t* out, int32_t frames) {
    if (!out || frames <= 0 || !dec_) return 0;
    int32_t done = 0;
    while (done < frames) {
        size_t have = (pending_.size() - pending_at_) / static_cast<size_t>(channels_);
        if (have == 0) {
            if (!fill()) break;
            continue;
        }
        size_t take = std::min<size_t>(have, static_cast<size_t>(frames - done));
        std::memcpy(out + static_cast<size_t>(done) * channels_, pending_.data() + pending_at_,
                    take * channels_ * sizeof(int16_t));
        pending_at_ += take * channels_;
        done += static_cast<int32_t>(take);
    }
    return done;
}

bool MediaAudioDecoder::rewind() {
    if (!fmt_ || !dec_) return false;
    if (av_seek_frame(fmt_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(fmt_, -1, INT64_MIN, 0, 0, 0) < 0)
        return false;
    avcodec_flush_buffers(dec_);
    convert_.reset();
    pending_.clear();
    pending_at_ = 0;
    damaged_in_a_row_ = 0;
    input_done_ = decoder_done_ = flushed_ = false;
    return true;
}

bool media_decode_all(const char* path, int32_t rate, int32_t channels, std::vector<int16_t>* out, std::string* why) {
    if (!out) return false;
    out->clear();
    MediaAudioDecoder d;
    if (!d.open(path, rate, channels)) {
        if (why) *why = d.error();
        return false;
    }
    constexpr int32_t kBlock = 8192;
    uint64_t frames = 0;
    for (;;) {
        out->resize(static_cast<size_t>(frames + kBlock) * channels);
        int32_t n = d.read(out->data() + static_cast<size_t>(frames) * channels, kBlock);
        frames += static_cast<uint64_t>(n);
        if (n < kBlock) break;
        if (frames > MEDIA_DECODE_MAX_FRAMES) {
            out->clear();
            if (why) *why = "the sound is too long to hold";
            return false;
        }
    }
    out->resize(static_cast<size_t>(frames) * channels);
    out->shrink_to_fit();
    if (frames == 0) {
        if (why) *why = d.damaged_packets() > 0 ? "the sound's data cannot be decoded" : "the sound is empty";
        return false;
    }
    return true;
}
