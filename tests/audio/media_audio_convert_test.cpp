// The converter follows a stream's format as it changes and never reads past
// the planes a frame has.
#include "audio/media_audio_convert.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <utility>
#include <vector>

namespace {

// A frame of `samples` silent float-planar samples in `channels` channels.
AVFrame* planar_frame(int channels, int rate, int samples) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
    if (f) av_samples_set_silence(f->extended_data, 0, samples, channels, AV_SAMPLE_FMT_FLTP);
    return f;
}

}  // namespace

// A stream that changes channels or rate midway loses nothing: the filter is
// made anew, and what the old one held comes out first.
TEST(MediaAudioConverter, AFormatChangeMakesTheFilterAnewAndLosesNoSound) {
    AVCodecContext* dec = avcodec_alloc_context3(nullptr);
    ASSERT_NE(dec, nullptr);
    dec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    dec->sample_rate = 44100;
    av_channel_layout_default(&dec->ch_layout, 6);
    MediaAudioConverter convert;
    ASSERT_TRUE(convert.open(dec, 22050, 2));
    std::vector<int16_t> out;
    double seconds = 0;
    for (const auto& [channels, rate] : {std::pair{6, 44100}, {1, 44100}, {2, 48000}, {6, 48000}, {1, 8000}}) {
        AVFrame* f = planar_frame(channels, rate, rate / 10);
        ASSERT_NE(f, nullptr);
        EXPECT_GT(convert.convert(f, &out), 0) << channels << " channels at " << rate << " Hz";
        seconds += 0.1;
        av_frame_free(&f);
    }
    convert.drain(&out);
    EXPECT_NEAR(static_cast<double>(out.size() / 2), seconds * 22050, 2);
    avcodec_free_context(&dec);
}

// A damaged stream's frame that claims planes it lacks, or a rate no sound is
// made at, is dropped, never read past its planes.
TEST(MediaAudioConverter, FramesThatCannotBeReadAreDropped) {
    AVCodecContext* dec = avcodec_alloc_context3(nullptr);
    ASSERT_NE(dec, nullptr);
    dec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    dec->sample_rate = 44100;
    av_channel_layout_default(&dec->ch_layout, 2);
    MediaAudioConverter convert;
    ASSERT_TRUE(convert.open(dec, 22050, 2));
    std::vector<int16_t> out;
    AVFrame* f = planar_frame(2, 44100, 4410);
    ASSERT_NE(f, nullptr);
    f->extended_data[1] = nullptr;  // says two planes, has one
    EXPECT_EQ(convert.convert(f, &out), 0);
    av_frame_free(&f);
    f = planar_frame(2, MEDIA_RATE_MAX + 1, 4410);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(convert.convert(f, &out), 0);
    av_frame_free(&f);
    f = planar_frame(2, 44100, 4410);  // and the next good frame plays
    ASSERT_NE(f, nullptr);
    EXPECT_GT(convert.convert(f, &out), 0);
    av_frame_free(&f);
    avcodec_free_context(&dec);
}
