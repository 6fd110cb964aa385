// The answers of the platform query. The device id never hands out the
// machine's own id: it is hashed with a fixed key first. A new id mixes
// kernel random bytes into the generator words, so two machines set up in
// the same second (unseeded rand, a seed from a few milliseconds of clock)
// still get different ids, and it is published whole, never half-written.
#include "frame/platform_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/random.h"
#include "frame/locale_codes.h"
#include "frame/program_hooks.h"
#include "frame/trim_blanks.h"
#include "frame/xdg_user_dirs.h"
#include "core/timers.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/machine_info.h"
#include "platform/temp_dir.h"

namespace {

PlatformInfoSources default_sources() {
    PlatformInfoSources s;
    s.now = platform_time_now;
    s.machine_id_path = "/etc/machine-id";
    s.power_supply_root = "/sys/class/power_supply";
    s.display_dpi = platform_display_dpi;
    s.gl_has = [](const char* name) { return platform_gl_context_current() && platform_gl_library_has(name); };
    return s;
}

PlatformInfoSources& sources() {
    static PlatformInfoSources s = default_sources();
    return s;
}

std::string env(const char* name) {
    const char* v = platform_env_get(name);
    return v ? v : "";
}

std::string hex_le(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        unsigned byte = (v >> (8 * i)) & 0xFF;
        s += digits[byte >> 4];
        s += digits[byte & 15];
    }
    return s;
}

// "" when the user's folders cannot be known.
std::string app_data_folder() {
    std::string base = env("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = env("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    const std::string folder = base + "/Tarmino";
    // Asked for often (every id lookup), so a folder that cannot be made is
    // logged the first time only.
    static std::string logged;
    if (!platform_dir_create_parents(folder, 0700) && folder != logged) {
        error_log_appendf("data folder cannot be made: %s\n", folder.c_str());
        logged = folder;
    }
    return folder;
}

std::string documents_folder() {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = home + "/.config";
    std::string text;
    platform_small_file_read(config + "/user-dirs.dirs", 65536, text);
    return xdg_documents_folder(text, home);
}

uint32_t random_word() {
    uint32_t w = 0;
    platform_random_bytes(&w, sizeof w);
    return w;
}

std::string new_device_id() {
    // The generator calls keep their order; the kernel's bytes make the
    // words differ where the generators cannot.
    uint32_t r = static_cast<uint32_t>(std::rand());
    uint32_t w1 = (r << 16) | (isaac_generate() & 0x7FFF);
    uint32_t w2 = static_cast<uint32_t>(sources().now());
    uint32_t g = isaac_generate() & 0x7FFF;
    uint32_t w3 = (g << 16) | static_cast<uint32_t>(std::rand());
    double ms = timer_ms_since_init();
    uint32_t w4 = ((isaac_generate() & 0x7FFF) << 16) + static_cast<uint32_t>(static_cast<int64_t>(ms));
    return hex_le(w1 ^ random_word()) + hex_le(w2 ^ random_word()) + hex_le(w3 ^ random_word()) +
           hex_le(w4 ^ random_word());
}

std::string read_device_id_file(const std::string& path) {
    std::string text;
    if (!platform_small_file_read(path, DEVICE_ID_FILE_LIMIT, text)) return {};
    return trim_blanks(text);
}

std::string device_id() {
    std::string machine;
    if (platform_small_file_read(sources().machine_id_path, DEVICE_ID_FILE_LIMIT, machine)) {
        std::string id = device_id_from_machine_id(machine);
        if (!id.empty()) return id;
    }
    const std::string folder = app_data_folder();
    const std::string path = (folder.empty() ? std::string("NO_DATA") : folder) + "/" + DEVICE_ID_FILE;
    if (std::string id = read_device_id_file(path); !id.empty()) return id;
    // The id is renamed into place, which no folder allows: an empty folder
    // of the name gives way, as it does to a file opened for writing.
    if (platform_path_kind(path.c_str()) == PathKind::folder) platform_dir_remove(path.c_str());
    const bool exists = platform_path_kind(path.c_str()) != PathKind::missing;
    const std::string fresh = new_device_id();
    switch (platform_file_publish(path, fresh, exists)) {
    case PublishResult::Written:
        return fresh;
    case PublishResult::LostRace:
        if (std::string id = read_device_id_file(path); !id.empty()) return id;
        return "FA17ED";
    case PublishResult::Failed:
        break;
    }
    return "FA17ED";
}

std::string time_text(bool utc) {
    PlatformLocalTime t{};
    const int64_t now = sources().now();
    if (!(utc ? platform_utc_time(now, &t) : platform_local_time(now, &t))) return "NO_DATA";
    return calendar_text(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string locale_code() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = env(name);
        if (!value.empty()) return locale_code_for_langid(locale_langid_from_posix(value));
    }
    return locale_code_for_langid(locale_langid_from_posix("C"));
}

std::string gl_entry(const std::string& name) {
    if (!name.empty() && sources().gl_has && sources().gl_has(name.c_str())) return "1";
    char line[256];
    std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name.c_str());
    error_log_append(line);
    return "0";
}

std::string dpi_text() {
    float dpi = 0.0f;
    int v = sources().display_dpi && sources().display_dpi(dpi) ? static_cast<int>(dpi) : 96;
    return std::to_string(v <= 95 ? 96 : v);
}

std::string battery_text() {
    const int percent = platform_battery_percent(sources().power_supply_root);
    return std::to_string(percent < 0 || percent > 100 ? 100 : percent);
}

std::string or_no_data(const std::string& s) { return s.empty() ? "NO_DATA" : s; }

std::string answer(const std::string& key, const std::string& as_written) {
    if (key.empty()) return "LINUX";
    if (key == "DEVICE") return "DESKTOP";
    if (key.compare(0, 6, "GLEXT:") == 0) return gl_entry(as_written.substr(6));
    if (key == "ID") return device_id();
    if (key == "TIME") return time_text(false);
    if (key == "UTCTIME") return time_text(true);
    if (key == "BATTERY") return battery_text();
    if (key == "COMPILED") return build_info_compiled().data;
    if (key == "HOSTID") return build_info_host_id().data;
    if (key == "VERSION") return build_info_version().data;
    if (key == "LOCALE") return locale_code();
    if (key == "DOCUMENTS") return or_no_data(documents_folder());
    if (key == "APPDATA") return or_no_data(app_data_folder());
    if (key == "TEMP") return platform_temp_dir();
    if (key == "DPI") return dpi_text();
    return "NO_DATA";
}

}  // namespace

void platform_info_set_sources(const PlatformInfoSources* s) {
    PlatformInfoSources chosen = default_sources();
    if (s) {
        if (s->now) chosen.now = s->now;
        if (!s->machine_id_path.empty()) chosen.machine_id_path = s->machine_id_path;
        if (!s->power_supply_root.empty()) chosen.power_supply_root = s->power_supply_root;
        if (s->display_dpi) chosen.display_dpi = s->display_dpi;
        if (s->gl_has) chosen.gl_has = s->gl_has;
    }
    sources() = chosen;
}

std::string device_id_from_machine_id(const std::string& machine_id) {
    const std::string id = trim_blanks(machine_id);
    if (id.empty()) return {};
    // FNV-1a over a fixed key and the id, folded to 32 bits: the machine's
    // id cannot be read back from the answer.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
    };
    mix(std::string("Tarmino device id\0", 18));
    mix(id);
    const uint32_t v = static_cast<uint32_t>(h ^ (h >> 32));
    if (v == 0) return {};
    return hex_le(v ^ DEVICE_ID_MASK);
}

std::string calendar_text(int year, int month, int day, int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

RtString platform_info_get(RtString& key) {
    const std::string as_written(key.data, key.length);
    string_to_upper_inplace(&key);
    const std::string upper(key.data, key.length);
    return RtString(answer(upper, as_written).c_str());
}
