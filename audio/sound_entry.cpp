// One sound slot: up to four voices over the same samples, played in
// rotation so an effect can overlap itself; a one-voice slot that still
// sounds is not restarted.
#include <cmath>
#include <vector>

#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "audio/wav_loader.h"
#include "core/saturating_cast.h"
#include "files/file_stream.h"

namespace {
// Loads a WAV file into a slot's voices and picks which of them sounds next. A load reads the
// header, creates voice 0 from the format, fills it with converted samples and then duplicates it
// for the other voices. The mixer is looked up through the slot's manager at each use, so a slot
// without a manager or device refuses to load or play. Voices belong to the mixer; the slot holds
// plain pointers that release must hand back.
SoundMixer* mixer_of(const SoundEntry* e) { return e->manager ? e->manager->device : nullptr; }
}  // namespace

int32_t sound_volume_to_attenuation(int32_t volume) {
    if (volume <= 0) return SOUND_ATTENUATION_SILENT;
    // Hundredths of a decibel: 50 gives 2000 * log10(0.5), about -602, and 10 gives -2000. Zero
    // has returned already, as its logarithm is minus infinity; volumes above 100 come out
    // positive and become 0.
    int32_t a = trunc_to_i32(2000.0 * std::log10(volume / 100.0));
    if (a > 0) return 0;
    return a < SOUND_ATTENUATION_SILENT ? SOUND_ATTENUATION_SILENT : a;
}

SoundEntry::SoundEntry() = default;

SoundEntry::~SoundEntry() { release(); }

void SoundEntry::release() {
    SoundMixer* mixer = mixer_of(this);
    if (mixer && buffer_count > 0) {
        for (int32_t i = 0; i < buffer_count; ++i) {
            if (!buffers[i]) continue;
            // A refusal ends only this stop-and-rewind pass; the loop below still releases the
            // voices.
            if (!mixer->stop(buffers[i]) || !mixer->set_position(buffers[i], 0)) break;
        }
    }
    // Walks the whole array rather than buffer_count, and clears the pointers even when there is
    // no mixer to release them to.
    for (auto& b : buffers) {
        if (b && mixer) mixer->release(b);
        b = nullptr;
    }
    current = 0;
    // A count of 0 is what marks the slot free for sound_find_free_slot. The manager is kept.
    buffer_count = 0;
}

void SoundEntry::release_and_clear() {
    // Has to come first: clear_header forgets the manager through which the voices are released.
    release();
    clear_header();
}

void SoundEntry::clear_header() {
    buffer_count = 0;
    current = 0;
    file_name = nullptr;
    manager = nullptr;
}

bool SoundEntry::load(SoundManager* m, const char* name, int32_t buffers_wanted) {
    // Runs while the old manager is still set, since the old voices belong to that manager's
    // mixer.
    release();
    current = 0;
    manager = m;
    if (buffers_wanted <= 0) buffers_wanted = 1;
    if (buffers_wanted > SOUND_BUFFERS_MAX) buffers_wanted = SOUND_BUFFERS_MAX;
    if (!mixer_of(this)) {
        buffer_count = 0;
        file_name = nullptr;
        return false;
    }
    buffer_count = buffers_wanted;
    file_name = name;
    if (!load_wav()) {
        release();
        buffer_count = 0;
        file_name = nullptr;
        return false;
    }
    // The name was only borrowed for the load.
    file_name = nullptr;
    SoundMixer* mixer = mixer_of(this);
    // Duplicates share voice 0's samples as they are now, so they are made after the fill; made
    // earlier, they would hold the placeholder without samples. A voice that could not be made
    // stays null, and a play whose turn falls on it returns -1.
    for (int32_t i = 1; i < buffer_count; ++i) buffers[i] = mixer ? mixer->duplicate(buffers[0]) : nullptr;
    return true;
}

bool SoundEntry::load_wav() {
    if (!file_name || !file_name[0]) return false;
    FileStream stream{};
    if (!stream.open_read(file_name)) return false;
    WavHeader h;
    // The order matters: the header supplies the format for the buffer, and -1 makes the fill read
    // on from where the stream then stands.
    bool ok = wav_read_header(&stream, &h) &&
              create_buffer(h.data_bytes, static_cast<int32_t>(h.format.samples_per_sec), h.format.bits_per_sample,
                            h.format.block_align, h.format.channels == 2) &&
              fill_buffer(&stream, h.data_bytes, -1);
    stream.close();
    return ok;
}

bool SoundEntry::create_buffer(uint32_t bytes, int32_t rate, int32_t bits, int32_t block_align, bool stereo) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer) return false;
    if (buffers[0]) {
        mixer->release(buffers[0]);
        buffers[0] = nullptr;
    }
    WaveFormat f;
    f.format_tag = 1;
    f.channels = stereo ? 2 : 1;
    // Numbers that do not fit their field become 0, leaving the verdict to wave_format_playable.
    f.samples_per_sec = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    f.bits_per_sample = bits > 0 && bits < 65536 ? static_cast<uint16_t>(bits) : 0;
    f.block_align = block_align > 0 && block_align < 65536 ? static_cast<uint16_t>(block_align) : 0;
    f.avg_bytes_per_sec = f.samples_per_sec * f.block_align;
    // A buffer the mixer cannot play fails with and without volume and pan
    // control alike; the second try stays for the shape of the device.
    for (bool controls : {true, false}) {
        if (!wave_format_playable(f, bytes)) continue;
        // Only a placeholder that records format and size; fill_buffer checks against it and then
        // replaces it with the real samples.
        auto data = std::make_shared<SampleData>();
        data->declared = f;
        data->declared_bytes = bytes;
        data->channels = f.channels;
        buffers[0] = mixer->create_buffer(std::move(data), controls);
        if (buffers[0]) return true;
    }
    // Without a manager the slot finds no mixer, so later calls on it return early until the next
    // load.
    manager = nullptr;
    return false;
}

bool SoundEntry::fill_buffer(FileStream* stream, uint32_t bytes, int64_t offset) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer || !buffers[0] || !stream) return false;
    if (offset != -1) {
        if (offset < 0 || static_cast<uint64_t>(offset) > stream->size) return false;
        stream->seek(static_cast<uint64_t>(offset));
    }
    const WaveFormat declared = buffers[0]->data->declared;
    if (bytes > buffers[0]->data->declared_bytes) return false;
    // Compared with the bytes left in the stream before anything is allocated, so a header that
    // claims too much fails without a large allocation.
    uint64_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    if (bytes > left) return false;
    std::vector<uint8_t> raw(bytes);
    if (bytes > 0 && !stream->read(raw.data(), bytes)) return false;
    auto data = wav_convert(declared, raw.data(), bytes, mixer->rate());
    if (!data) return false;
    // Carries the declared size over to the converted samples, so a later fill is measured against
    // the same limit.
    data->declared_bytes = buffers[0]->data->declared_bytes;
    return mixer->set_data(buffers[0], std::move(data));
}

SoundBuffer* SoundEntry::pick_free_buffer() {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer || current < 0 || current >= buffer_count) return nullptr;
    SoundBuffer* b = buffers[current];
    if (!b) return nullptr;
    uint32_t status = mixer->status(b);
    if (status & SOUND_STATUS_PLAYING) {
        if (buffer_count <= 1) return nullptr;
        // The turn moves on only when the current voice still sounds. With four voices and five
        // overlapping plays, the voices used are 0, 1, 2, 3 and 0 again, the last cutting off the
        // first play.
        current = (current + 1) % buffer_count;
        b = buffers[current];
        if (!b) return nullptr;
        // Read again because the earlier status belonged to the other voice, and the lost check
        // below needs this one's.
        status = mixer->status(b);
        if (status & SOUND_STATUS_PLAYING) {
            mixer->stop(b);
            mixer->set_position(b, 0);
        }
    }
    if (status & SOUND_STATUS_BUFFERLOST) {
        if (!mixer->restore(b)) return nullptr;
    }
    return b;
}

int32_t SoundEntry::play(int32_t pan, int32_t volume, uint32_t flags) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer || buffer_count == 0) return -1;
    SoundBuffer* b = pick_free_buffer();
    if (!b) return -1;
    // Volume and pan are set before the start, so no block is mixed with the gains of the previous
    // play.
    mixer->set_volume(b, sound_volume_to_attenuation(volume));
    mixer->set_pan(b, pan);
    if (!mixer->play(b, (flags & 1u) != 0)) return -1;
    // pick_free_buffer left current on the voice it returned, so this is that voice's index.
    return current;
}

bool SoundEntry::stop(int32_t index) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer || buffer_count == 0) return false;
    // A missing voice counts as stopped. The rewind is needed because the mixer's stop keeps the
    // position.
    auto stop_one = [&](SoundBuffer* b) { return !b || (mixer->stop(b) && mixer->set_position(b, 0)); };
    // In a four-voice slot, 2 stops one voice, while -1 or 7 falls through to the loop and stops
    // all four.
    if (index >= 0 && index < buffer_count) return stop_one(buffers[index]);
    for (int32_t i = 0; i < buffer_count; ++i)
        if (!stop_one(buffers[i])) return false;
    return true;
}

bool SoundEntry::is_playing(int32_t index) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer || index < 0 || index >= buffer_count || !buffers[index]) return false;
    return (mixer->status(buffers[index]) & SOUND_STATUS_PLAYING) != 0;
}

// Lasts on each voice only until the next play picks it, since play sets the volume anew.
void SoundEntry::set_volume_all(int32_t volume) {
    SoundMixer* mixer = mixer_of(this);
    if (!mixer) return;
    int32_t att = sound_volume_to_attenuation(volume);
    for (int32_t i = 0; i < buffer_count; ++i)
        if (buffers[i]) mixer->set_volume(buffers[i], att);
}
