// The platform query: the program passes a key text and gets a text about
// the machine or the build back ("NO_DATA" for an unknown key).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/rt_string.h"

// Upper-cases the key in place, then answers "" -> "LINUX", "DEVICE",
// "GLEXT:<name>" (the name as the caller wrote it), "ID", "TIME", "UTCTIME",
// "BATTERY", "COMPILED", "HOSTID", "VERSION", "LOCALE", "DOCUMENTS",
// "APPDATA", "TEMP" and "DPI".
RtString platform_info_get(RtString& key);

// Where the answers come from; tests put in their own.
struct PlatformInfoSources {
    std::function<int64_t()> now;                 // seconds since 1970
    std::string machine_id_path;                  // /etc/machine-id
    std::string power_supply_root;                // /sys/class/power_supply
    std::function<bool(float&)> display_dpi;      // false: cannot tell
    std::function<bool(const char*)> gl_has;
};
// Null puts the machine's own sources back; so does a field left empty.
void platform_info_set_sources(const PlatformInfoSources* sources);

// The file of a device id made here, in the "APPDATA" folder.
inline constexpr const char* DEVICE_ID_FILE = "tarmino.deviceid";
// Mixed into the machine's id so that the answer differs from other
// programs' answers built from the same id.
inline constexpr uint32_t DEVICE_ID_MASK = 0x3C6E1A57;
// A device-id file larger than this is not one of ours.
inline constexpr size_t DEVICE_ID_FILE_LIMIT = 4096;

// The device id made from the machine's id: 8 hex digits that do not give the machine's id
// away; "" for a blank id.
std::string device_id_from_machine_id(const std::string& machine_id);
// A time as "YYYY-MM-DD hh:mm:ss", the form the time answers take.
std::string calendar_text(int year, int month, int day, int hour, int minute, int second);
