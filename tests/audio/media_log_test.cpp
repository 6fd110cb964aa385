// The FFmpeg libraries' messages: kept off the console and written to the
// error log once per kind, however often a clip repeats them.
#include "audio/media_log.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/video_player.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_fixture.h"

namespace {

double g_now = 0;

// Plays a clip to its end on a fake clock, `times` times over.
void play_through(const std::string& path, int times) {
    g_now = 0;
    video_player_set_clock([] { return g_now; });
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    for (int round = 0; round < times; ++round) {
        w->seek_to_start();
        w->play();
        int64_t end = w->length_ms();
        for (int i = 0; i < 1000 && w->position_ms() < end; ++i) g_now += 20;
    }
    media_close(w);
    video_player_set_clock(nullptr);
}

// A Motion JPEG clip damaged in every picture: the decoder complains about
// each one.
TEST(MediaLog, WarningsGoToTheErrorLogOncePerKindAndNotToTheConsole) {
    PrivateTmpdir tmp;
    media_log_forget_kinds();
    std::vector<Rgb> colours(30, Rgb{200, 40, 90});
    std::string path = tmp / "odd.avi";
    ASSERT_TRUE(make_video(path, "mjpeg", 63, 47, 25, colours));
    // Every picture damaged a little way into its coded data.
    std::string bytes = read_file(path);
    int damaged = 0;
    for (size_t at = bytes.find("\xFF\xDA"); at != std::string::npos; at = bytes.find("\xFF\xDA", at + 2)) {
        if (at + 40 < bytes.size()) bytes.replace(at + 20, 8, "\xFF\xC8\xFF\x01\x13\x37\xFF\x02");
        ++damaged;
    }
    ASSERT_EQ(damaged, 30);
    write_file(path, bytes);

    testing::internal::CaptureStderr();
    play_through(path, 2);
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console, "");

    // Each message once, told apart by its text after the sender's prefix
    // (which names an address).
    std::string log = tmp.log();
    std::istringstream lines(log);
    std::string line;
    std::map<std::string, int> seen;
    while (std::getline(lines, line)) {
        if (line.rfind("media: ", 0) != 0) continue;
        size_t text = line.find("] ");
        ++seen[text == std::string::npos ? line : line.substr(text + 2)];
    }
    EXPECT_FALSE(seen.empty()) << log << "console: " << console;
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
}

// Messages from several threads at once (codecs decode on threads of their
// own): a warning or an error that repeats with other values is one line;
// quieter levels are left out.
TEST(MediaLog, EachKindIsLoggedOnceFromAnyThreadAndQuieterLevelsNotAtAll) {
    PrivateTmpdir tmp;
    media_log_install();
    media_log_forget_kinds();
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                av_log(nullptr, AV_LOG_WARNING, "picture %d of thread %d is odd\n", i, t);
                av_log(nullptr, AV_LOG_ERROR, "packet %d damaged", i);  // no line end of its own
                av_log(nullptr, AV_LOG_INFO, "stream %d opened\n", i);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::string log = tmp.log();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("is odd\n"), 1) << log;
    EXPECT_EQ(count("damaged\n"), 1) << log;
    EXPECT_EQ(count("opened"), 0) << log;
    EXPECT_EQ(count("media: "), 2) << log;
}

}  // namespace
