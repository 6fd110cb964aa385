// The converter reads as many planes as the decoder had when it was opened: a
// frame of a damaged stream that claims other channels or another format is
// dropped, never read past its planes.
#include "audio/media_audio_convert.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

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

TEST(MediaAudioConverter, FramesUnlikeTheDecoderAtOpenAreDropped) {
    AVCodecContext* dec = avcodec_alloc_context3(nullptr);
    ASSERT_NE(dec, nullptr);
    dec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    dec->sample_rate = 44100;
    av_channel_layout_default(&dec->ch_layout, 6);
    MediaAudioConverter convert;
    ASSERT_TRUE(convert.open(dec, 22050, 2));
    std::vector<int16_t> out;
    struct Case {
        int channels, rate;
        bool kept;
    };
    for (const Case& c : {Case{6, 44100, true}, Case{1, 44100, false}, Case{2, 44100, false}, Case{6, 48000, false}}) {
        AVFrame* f = planar_frame(c.channels, c.rate, 4410);
        ASSERT_NE(f, nullptr);
        out.clear();
        const int32_t n = convert.convert(f, &out);
        EXPECT_EQ(n > 0, c.kept) << c.channels << " channels at " << c.rate << " Hz";
        av_frame_free(&f);
    }
    avcodec_free_context(&dec);
}
