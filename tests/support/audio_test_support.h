// Helpers of the audio tests: RIFF WAVE files built byte by byte (so each broken
// case is exactly the fault it names), a sound table bound to a mixer without a
// device, so that rendering is exact and needs no waiting, and a bounded wait for
// the capture of the disk driver where a test plays through a device.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "files/memory_block.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"

inline std::string le16s(uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
inline std::string le32s(uint32_t v) { return le16s(v & 0xFFFF) + le16s(v >> 16); }

inline std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
    std::string c = id + le32s(static_cast<uint32_t>(body.size())) + body;
    if (pad && (body.size() & 1)) c.push_back('\0');
    return c;
}

inline std::string fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
    return le16s(tag) + le16s(channels) + le32s(rate) + le32s(rate * align) + le16s(align) + le16s(bits);
}

inline std::string riff(const std::string& chunks) { return "RIFF" + le32s(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

// 16-bit PCM samples as bytes.
inline std::string pcm16(const std::vector<int16_t>& s) {
    std::string out;
    for (int16_t v : s) out += le16s(static_cast<uint16_t>(v));
    return out;
}

// A plain WAV of 16-bit samples at the mixer's rate.
inline std::string wav16(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 22050) {
    return riff(chunk("fmt ", fmt_body(1, channels, rate, uint16_t(2 * channels), 16)) + chunk("data", pcm16(samples)));
}

// A manager with a mixer but no device, and a slot table, installed for the
// sound commands while the fixture lives.
struct DetachedSound {
    SoundManager manager;
    std::unique_ptr<SoundEntry[]> slots{new SoundEntry[SOUND_SLOT_COUNT]};
    DetachedSound() {
        manager.init_without_output();
        sound_bind(&manager, slots.get());
    }
    ~DetachedSound() {
        sound_bind(nullptr, nullptr);
        slots.reset();
    }
    SoundMixer& mixer() { return *manager.device; }
    std::vector<int16_t> render(int32_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        mixer().render(out.data(), frames);
        return out;
    }
};

// Waits (bounded) until the disk driver's capture of 16-bit stereo frames holds all that was
// played, once nothing plays any more: the device renders silence after the sound, and blocks
// reach the file in order, so a run of silence at its end longer than any quiet stretch of the
// sounds means the sound's last block is there; a capture that stopped growing holds all it will.
inline void wait_for_capture_to_settle(const std::string& path) {
    constexpr size_t kSilentFrames = 1024;  // 46 ms at the mixer's rate
    constexpr double kStillMs = 500;        // far longer than one block of the device
    size_t last_size = 0;
    auto still_since = std::chrono::steady_clock::now();
    const auto give_up = still_since + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        const std::string raw = read_file(path);
        const size_t frames = raw.size() / 4;
        size_t silent = 0;
        while (silent < frames && silent < kSilentFrames &&
               std::memcmp(raw.data() + 4 * (frames - 1 - silent), "\0\0\0\0", 4) == 0)
            ++silent;
        if (silent == kSilentFrames) return;
        const auto now = std::chrono::steady_clock::now();
        if (raw.size() != last_size) {
            last_size = raw.size();
            still_since = now;
        } else if (raw.size() > 0 && std::chrono::duration<double, std::milli>(now - still_since).count() > kStillMs) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
