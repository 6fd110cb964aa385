// Keys by scan code: the per-frame poll of the key table, the counted key
// query that re-polls on every 129th call for loops that never end a frame,
// and the key-map path (scan code -> virtual key, German layout) used when
// the input system could not start.
#include <array>

#include "core/runtime_record.h"
#include "input/input_devices.h"
#include "platform/keyboard.h"

std::int32_t key_poll_counter = 0;

namespace {

// Scan code -> virtual key of the key-map path, as the layout table has it.
constexpr std::array<std::uint16_t, 256> make_layout() {
    std::array<std::uint16_t, 256> t{};
    for (auto& v : t) v = SCAN_MAP_NO_KEY;
    struct Row { int first; std::initializer_list<int> vks; };
    const Row rows[] = {
        {0, {13, 27, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 219, 221, 8, 9}},
        {16, {81, 87, 69, 82, 84, 90, 85, 73, 79, 80, 186, 187, 13, 17}},
        {30, {65, 83, 68, 70, 71, 72, 74, 75, 76, 192, 222, 220, 16, 191}},
        {44, {89, 88, 67, 86, 66, 78, 77, 188, 190, 189, 16, 106, 18, 32, 0}},
        {59, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 144, 145}},
        {71, {103, 104, 105, 109, 100, 101, 102, 107, 97, 98, 99, 96, 110}},
        {86, {226, 122, 123}},
        {156, {28, 17}},
        {181, {111}}, {184, {18}},
        {199, {36, 38, 33}}, {203, {37}}, {205, {39}},
        {207, {35, 40, 34, 45, 46}},
        {219, {91, 92, 93}},
    };
    for (const Row& r : rows) {
        int s = r.first;
        for (int vk : r.vks) t[s++] = static_cast<std::uint16_t>(vk);
    }
    return t;
}
const std::array<std::uint16_t, 256> kLayout = make_layout();

// Which keys a virtual key stands for when asked of the machine: the
// layout's inverse, with Enter answering for both Enter keys and no key
// behind virtual keys 0 and 28 (scan 0, Caps Lock and keypad Enter map there
// only by the table's quirks).
struct VkKeys {
    std::uint8_t scans[2] = {0, 0};
};
std::array<VkKeys, 256> make_vk_keys() {
    std::array<VkKeys, 256> t{};
    auto add = [&](int vk, int scan) {
        VkKeys& k = t[vk];
        if (k.scans[0] == 0) k.scans[0] = static_cast<std::uint8_t>(scan);
        else if (k.scans[1] == 0) k.scans[1] = static_cast<std::uint8_t>(scan);
    };
    for (int s = 1; s < 256; ++s) {
        int vk = kLayout[s];
        if (vk == SCAN_MAP_NO_KEY || vk == 0 || vk == 28) continue;
        add(vk, s);
    }
    add(13, 156);
    return t;
}
const std::array<VkKeys, 256> kVkKeys = make_vk_keys();

bool virtual_key_down(int vk) {
    if (vk <= 0 || vk >= 255) return false;
    bool down = false;
    for (std::uint8_t s : kVkKeys[vk].scans)
        if (s != 0 && platform_key_async(s)) down = true;  // each latch is cleared
    return down;
}

}  // namespace

void input_build_scan_code_map(InputDevices* input, bool identity) {
    if (identity) {
        for (int s = 0; s < 256; ++s) input->scan_code_map[s] = static_cast<std::uint16_t>(s);
        return;
    }
    input->keyboard = false;
    for (int s = 0; s < 256; ++s) input->scan_code_map[s] = kLayout[s];
}

void input_poll_keyboard(InputDevices* input) {
    if (!input) return;
    if (platform_focused_window() != input->window) return;  // keep the last state
    if (input->keyboard) {
        platform_keyboard_read(input->key_state);
        return;
    }
    // Key-map path: the table by virtual key, for whoever reads it.
    std::uint8_t keys[256];
    platform_keyboard_read(keys);
    for (std::uint8_t& b : input->key_state) b = 0;
    for (int s = 1; s < 256; ++s)
        if ((keys[s] & 0x80) && kLayout[s] != SCAN_MAP_NO_KEY) input->key_state[kLayout[s]] |= 0x80;
}

void input_poll_devices(InputDevices* input) {
    key_poll_counter = 0;
    if (!input) return;
    input_poll_keyboard(input);
    std::int16_t out[6];
    for (int i = 0; i < input->mouse_count; ++i) input_update_mouse(input, out, true);
}

bool input_key_is_down(const InputDevices* input, int scan_code) {
    if (!input || scan_code < 0 || scan_code > 255) return false;
    if (input->keyboard) return (input->key_state[scan_code] & 0x80) != 0;
    return virtual_key_down(input->scan_code_map[scan_code]);
}

std::uint32_t key_down_cmd(std::uint8_t scan_code) {
    if (++key_poll_counter > 128) {
        key_poll_counter = 0;
        input_poll_keyboard(g_runtime.input);
    }
    return input_key_is_down(g_runtime.input, scan_code) ? 1u : 0u;
}

std::int32_t input_scan_code_to_char(int scan_code) {
    switch (scan_code) {
    case 28: case 156: return 10;
    case 14: return 8;
    case 29: case 42: case 54: case 56: case 58: case 69: case 221: return 0;
    default: break;
    }
    int c = platform_key_char(scan_code) & 0xFF;
    if (c >= 1 && c <= 31 && c != 8 && c != 10) c = 0;
    return static_cast<std::int8_t>(c);
}
