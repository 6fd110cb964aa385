// The sound commands of programs over the runtime's slot table (placeholder
// until the mixer lands: every load fails and nothing plays).
#include "audio/sound_manager.h"

namespace {
SoundManager* g_manager = nullptr;
SoundEntry* g_slots = nullptr;
}  // namespace

SoundManager::SoundManager() = default;
SoundManager::~SoundManager() = default;
int32_t SoundManager::init(uint32_t w) { window = w; return 0; }
int32_t SoundManager::init_without_output() { return 0; }
void SoundManager::set_window(uint32_t w) { window = w; }
bool SoundManager::get_caps() { return false; }

SoundEntry::SoundEntry() = default;
SoundEntry::~SoundEntry() = default;

void sound_startup(uint32_t main_window, uint32_t graphics_window) {
    if (g_manager) return;
    g_manager = new SoundManager();
    g_slots = new SoundEntry[SOUND_SLOT_COUNT];
    g_manager->init(main_window);
    g_manager->set_window(graphics_window);
}
void sound_shutdown() {
    delete[] g_slots;
    g_slots = nullptr;
    delete g_manager;
    g_manager = nullptr;
}
SoundManager* sound_manager_get() { return g_manager; }
SoundEntry* sound_slots_get() { return g_slots; }
void sound_bind(SoundManager* m, SoundEntry* s) { g_manager = m; g_slots = s; }
void sound_load(const RtString*, int32_t, int32_t) {}
int32_t sound_play(int32_t, double, double) { return -1; }
int32_t sound_is_playing(int32_t) { return 0; }
void sound_stop(int32_t) {}
void sound_stop_all() {}
int32_t sound_find_free_slot() { return SOUND_SLOT_COUNT - 1; }
