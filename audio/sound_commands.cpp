// The sound commands of programs over the runtime's slot table, and the
// start-up and shutdown of the manager and table. Slot numbers outside the
// table never touch it: error 7.
#include <cmath>

#include "audio/sound_manager.h"
#include "core/error.h"
#include "core/rt_string.h"
#include "core/runtime_record.h"
#include "core/saturating_cast.h"
#include "files/media_archive.h"

namespace {
// Checks and scales the arguments of the sound commands, then passes them to the slot they name.
// The manager and the slot table live in two globals that start-up, shutdown and binding change
// together and mirror into the runtime record. A play packs slot and voice into one channel
// number, which the query and stop commands take apart again.
SoundManager* g_manager = nullptr;
SoundEntry* g_slots = nullptr;

// The runtime state shows the same objects.
void publish() {
    g_runtime.sound_manager = g_manager;
    g_runtime.sound_slots = g_slots;
}

SoundEntry* slot_at(int32_t slot) {
    if (!sound_slot_valid(slot) || !g_slots) return nullptr;
    return &g_slots[slot];
}
}  // namespace

void sound_startup(uint32_t main_window, uint32_t graphics_window) {
    // Either object being present is enough to return, so a manager or table put in place by
    // sound_bind is not overwritten.
    if (g_manager || g_slots) return;
    g_manager = new SoundManager();
    g_slots = new SoundEntry[SOUND_SLOT_COUNT];
    publish();
    g_manager->init(main_window);
    // Must follow init: set_window notes the window only once the mixer exists.
    g_manager->set_window(graphics_window);
}

void sound_shutdown() {
    if (g_slots) {
        // Slots go before the manager, because each release reaches the mixer through it.
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i) g_slots[i].release();
        delete[] g_slots;
        g_slots = nullptr;
    }
    delete g_manager;
    g_manager = nullptr;
    publish();
}

SoundManager* sound_manager_get() { return g_manager; }
SoundEntry* sound_slots_get() { return g_slots; }

void sound_bind(SoundManager* manager, SoundEntry* slots) {
    // The objects bound before are not freed here, while a later sound_shutdown deletes whatever
    // is bound at that time.
    g_manager = manager;
    g_slots = slots;
    publish();
}

void sound_load(const RtString* file, int32_t slot, int32_t buffers) {
    error_set(0);
    if (!sound_slot_valid(slot)) {
        error_set(ERROR_OUT_OF_MEMORY);
        return;
    }
    char resolved[MEDIA_NAME_MAX];
    const char* name = file ? file->data : "";
    // A name that cannot be resolved returns before the slot is touched, so the sound loaded there
    // earlier stays playable.
    if (!MediaArchive::resolve(media_archive_memory, name, resolved, true)) {
        error_set(ERROR_NO_SUCH_FILE);
        return;
    }
    SoundEntry* e = slot_at(slot);
    if (!e || !e->load(g_manager, resolved, buffers)) error_set(ERROR_NO_SUCH_FILE);
}

int32_t sound_play(int32_t slot, double pan, double volume) {
    if (!sound_slot_valid(slot)) {
        error_set(ERROR_OUT_OF_MEMORY);
        // No channel: 0 would name slot 0's first voice.
        return -1;
    }
    SoundEntry* e = slot_at(slot);
    if (!e) return -1;
    // A NaN pan plays in the centre, and a NaN volume below counts as silent.
    if (pan != pan) pan = 0.0;
    pan = pan < -1.0 ? -1.0 : (pan > 1.0 ? 1.0 : pan);
    int32_t p = trunc_to_i32(pan * 10000.0);
    double v = volume == volume ? 100.0 * volume : 0.0;
    // Capped before the conversion to an integer: volume 0.5 gives 50, and 3.0 gives 100.
    int32_t vol = trunc_to_i32(v < 100.0 ? v : 100.0);
    if (vol < 0) vol = 0;
    int32_t index = e->play(p, vol, 0);
    if (index < 0) return index;
    // Slot 3, voice 2 gives 770; 770 >> 8 is 3 again and 770 & 0xFF is 2.
    return (slot << 8) + index;
}

int32_t sound_is_playing(int32_t channel) {
    // The -1 of a failed play shifts to slot -1, so asking about it sets the error and answers 0,
    // whereas sound_stop ignores it.
    int32_t slot = channel >> 8;
    if (!sound_slot_valid(slot)) {
        error_set(ERROR_OUT_OF_MEMORY);
        return 0;
    }
    SoundEntry* e = slot_at(slot);
    return e && e->is_playing(channel & 0xFF) ? 1 : 0;
}

void sound_stop(int32_t channel) {
    if (channel < 0) return;
    int32_t slot = channel >> 8;
    if (!sound_slot_valid(slot)) {
        error_set(ERROR_OUT_OF_MEMORY);
        return;
    }
    if (SoundEntry* e = slot_at(slot)) e->stop(channel & 0xFF);
}

void sound_stop_all() {
    if (!g_slots) return;
    // No voice has index -1, which stop takes to mean all voices of the slot.
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) g_slots[i].stop(-1);
}

// Nothing is reserved: until a load succeeds in the returned slot, a second call gives the same
// number. Without a table the top number is returned with no error.
int32_t sound_find_free_slot() {
    error_set(0);
    if (g_slots) {
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i)
            if (g_slots[i].buffer_count <= 0) return i;
    } else {
        return SOUND_SLOT_COUNT - 1;
    }
    error_set(ERROR_OUT_OF_MEMORY);
    return -1;
}
