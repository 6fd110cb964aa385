// Sound effects: the one SoundManager (the output device) and the table of
// 4096 numbered sound slots, each holding up to four voices over one set of
// samples so that copies of an effect can overlap. Channel handles name a slot
// and a voice: (slot << 8) + voice. Samples are mixed by our own SoundMixer.
#pragma once

#include <cstdint>

#include "audio/music.h"

struct RtString;
class SoundMixer;
struct SoundBuffer;
struct FileStream;

constexpr int SOUND_SLOT_COUNT = 4096;

// Whether a slot number names an entry of the sound table.
constexpr bool sound_slot_valid(int32_t slot) { return slot >= 0 && slot < SOUND_SLOT_COUNT; }
constexpr int SOUND_BUFFERS_MAX = 4;
// Output format of the device: everything is mixed into this.
constexpr int SOUND_DEVICE_RATE = 22050;
constexpr int SOUND_DEVICE_CHANNELS = 2;
constexpr int SOUND_DEVICE_BITS = 16;

// Volume and pan as the slots hold them: attenuation in hundredths of a
// decibel (0 full, -10000 silent), pan -10000 (left) to 10000 (right).
constexpr int32_t SOUND_ATTENUATION_SILENT = -10000;
constexpr int32_t SOUND_PAN_RANGE = 10000;

// Status bits of a voice.
constexpr uint32_t SOUND_STATUS_PLAYING = 1;
constexpr uint32_t SOUND_STATUS_BUFFERLOST = 2;

// What the device reports about itself (filled by init and get_caps).
struct SoundCaps {
    uint32_t size = 0;          // set before each query, as callers expect
    int32_t rate = 0;           // output rate the mixer renders at
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t max_voices = 0;     // voices the mixer can hold at once
    int32_t playing_voices = 0; // voices sounding when queried
};

class SoundManager {
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens the output device and its mixer: 1 on success, 0 when no device
    // could be opened (every later load then fails and the runtime is silent).
    int32_t init(uint32_t window);
    // A mixer that renders only when asked (render calls), with no device;
    // used by tests and tools that want exact, deterministic output.
    int32_t init_without_output();
    // Sound keeps playing whichever window is in front; the window is noted.
    void set_window(uint32_t window);
    // Fills `caps` from the device; false (caps left as they were) before init.
    bool get_caps();

    SoundMixer* device = nullptr;  // null until init succeeded
    SoundCaps caps{};
    uint32_t window = 0;

private:
    bool owns_output_ = false;
};

struct SoundEntry {
    SoundEntry();
    ~SoundEntry();  // release
    SoundEntry(const SoundEntry&) = delete;
    SoundEntry& operator=(const SoundEntry&) = delete;

    // Releases the slot, then loads the WAV file `name` (borrowed for the call) on `manager` with
    // `buffers` voices, 1..SOUND_BUFFERS_MAX (clamped); false, and the slot left empty, when there
    // is no device or the file is missing or unplayable.
    bool load(SoundManager* manager, const char* name, int32_t buffers);
    // Reads `file_name` into voice 0 (the load's middle step); false on any read or format fault.
    bool load_wav();
    // Plays a voice (pick_free_buffer's) at pan -10000..10000 and volume 0..100 (flags bit 0:
    // loop); the voice's index, or -1 when the slot is empty or has no voice to give.
    int32_t play(int32_t pan, int32_t volume, uint32_t flags);
    // The voice a play should take: the current one if it is free, else the next one, stopped
    // and rewound if it still sounds; null for a one-voice slot whose voice sounds.
    SoundBuffer* pick_free_buffer();
    // Stops and rewinds voice `index`, or every voice for an index out of range; false when the
    // slot is empty or the device refuses.
    bool stop(int32_t index);
    // Whether voice `index` sounds; false for an index out of range or an empty slot.
    bool is_playing(int32_t index);
    // Stops and frees every voice; the slot keeps its manager and voice count.
    void release();
    // release, then clear_header: the slot as new.
    void release_and_clear();
    // Forgets the voice count, the file name and the manager, freeing nothing.
    void clear_header();
    // Makes voice 0 for `bytes` of PCM at `rate` Hz, `bits` per sample, mono or stereo; false
    // when there is no device or the mixer cannot play that format.
    bool create_buffer(uint32_t bytes, int32_t rate, int32_t bits, int32_t block_align, bool stereo);
    // Fills voice 0 with `bytes` read from `stream` at `offset` (-1: where it stands), converted
    // to the device's rate; false when the stream holds fewer bytes or voice 0 is smaller.
    bool fill_buffer(FileStream* stream, uint32_t bytes, int64_t offset);
    // Volume 0..100 as the play commands take it, on every voice of the slot.
    void set_volume_all(int32_t volume);

    int32_t buffer_count = 0;
    int32_t current = 0;
    const char* file_name = nullptr;  // borrowed for the length of a load
    SoundManager* manager = nullptr;
    SoundBuffer* buffers[SOUND_BUFFERS_MAX] = {};
};

// Start-up and shutdown. `sound_startup` creates the manager and the 4096
// empty slots, opens the device on `main_window` and then points it at
// `graphics_window`; `sound_shutdown` releases the slots from 4095 down to 0,
// frees them, then deletes the manager (closing the device). Both are safe to
// call twice.
void sound_startup(uint32_t main_window, uint32_t graphics_window);
void sound_shutdown();
// The objects the sound commands work on (null before start-up / after shutdown).
SoundManager* sound_manager_get();
SoundEntry* sound_slots_get();
// Lets tests and tools install their own manager and table (null, null: none).
void sound_bind(SoundManager* manager, SoundEntry* slots);

// The sound commands of programs. Slots are numbered 0..4095; a number outside stores error 7.

// Loads a WAV (disk first, then the media archive) into a slot with `buffers` voices that can play
// at once; error 2 for a missing or unreadable file.
void sound_load(const RtString* file, int32_t slot, int32_t buffers);
// Plays a slot's sound on a free voice: pan -1 (left) .. 1 (right), volume 0..1. Returns the
// channel (slot * 256 + voice) for the calls below, or -1 when the slot or a voice is missing.
int32_t sound_play(int32_t slot, double pan, double volume);
// 1 while the channel's sound still plays, else 0.
int32_t sound_is_playing(int32_t channel);
// Stops one channel; a negative channel is ignored.
void sound_stop(int32_t channel);
// Stops every voice of every slot.
void sound_stop_all();
// The highest slot without a sound, or -1 (error 7) when every slot holds one.
int32_t sound_find_free_slot();

// The law that turns a play's volume (0..100) into an attenuation.
int32_t sound_volume_to_attenuation(int32_t volume);
