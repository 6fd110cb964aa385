// SDL windows behind window ids. Every call looks the id up first, so ids of
// destroyed windows do nothing instead of touching freed memory.
#include "platform/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl_window_lookup.h"

namespace {
// Text of the latest recorded failure, shared by the video and window functions. Success does not
// clear it, so it means something only right after a call that reported failure.
std::string g_last_error;

// Has to run straight after the failed call, because a later SDL call may replace SDL's own error
// text.
void remember_sdl_error(const char* what) { g_last_error = std::string(what) + ": " + SDL_GetError(); }

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes.
constexpr uint16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to 0xFFFF; the table and the single bytes
// passed in stay below that. 0x20AC becomes E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are
// 0x02 and the low six are 0x2C.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
}  // namespace

bool platform_video_init() {
    // Makes repeated calls harmless: the subsystem is started once, so the single quit in
    // platform_video_quit matches it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        remember_sdl_error("video");
        return false;
    }
    // With no display it could open, SDL falls back to drawing nowhere: the
    // game would run on unseen, with no keys, instead of saying it has no
    // window. Only a driver asked for by name may be one of those.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool nowhere = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // The hint also reflects the SDL_VIDEODRIVER environment variable, so a run that asks for
    // "offscreen" by name passes, while the same driver picked as a last resort is refused.
    if (nowhere && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
        g_last_error = std::string("video: no display to open a window on (") + driver + " is all there was)";
        // Shutting the subsystem down again lets a later call retry from the start instead of
        // returning true at the check above.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
#define TARMINO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARMINO_LEAK_CHECKED 1
#endif
#endif

namespace {
// Closing the display unloads the GL driver, but the leak checker reports only at
// exit: the driver's own leaks would then come from no module, past the suppressions
// that name the system's graphics stack. Under the checker every library loaded so
// far stays mapped.
[[maybe_unused]] void keep_loaded_libraries_mapped() {
    // The names are copied during the walk and opened after it, so the loader is not called again
    // from inside its own callback.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The main program is listed with an empty name and needs no pinning.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD makes this touch only libraries that are already loaded, and RTLD_NODELETE then
    // keeps them mapped. The handles are not needed afterwards.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
}  // namespace

void platform_video_quit() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
#ifdef TARMINO_LEAK_CHECKED
    keep_loaded_libraries_mapped();
#endif
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The pointer refers to the shared string and may go stale at the next recorded failure, so copy
// the text to keep it.
const char* platform_last_error() { return g_last_error.c_str(); }

WindowHandle platform_window_create(const char* title_cp1252, int w, int h, const PlatformGlAttributes& a) {
    if (!platform_video_init()) return 0;
    // 16 bits asks for 5, 6 and 5 bits of red, green and blue; any other value asks for 8 each.
    const bool low = a.colour_bits == 16;
    // SDL keeps these attributes globally and reads them when a window is created. The reset drops
    // what an earlier window asked for, and the settings must come before SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, low ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, low ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, low ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil_bits);
    // Buffers and samples go together: 4 samples set 1 and 4, while zero or a negative count sets
    // both to 0.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples > 0 ? a.samples : 0);
    const std::string title = platform_cp1252_to_utf8(title_cp1252);
    // The window starts hidden, so the caller can place and size it before platform_window_show.
    SDL_Window* win = SDL_CreateWindow(title.c_str(), 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!win) {
        remember_sdl_error("window");
        return 0;
    }
    // Callers hold the id and not the pointer, so a handle to a destroyed window can be looked up
    // and found missing.
    return SDL_GetWindowID(win);
}

void platform_window_destroy(WindowHandle window) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_DestroyWindow(w);
}

bool platform_window_exists(WindowHandle window) { return sdl_window_of(window) != nullptr; }

void platform_window_show(WindowHandle window) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_ShowWindow(w);
}

void platform_window_hide(WindowHandle window) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_HideWindow(w);
}

bool platform_window_is_shown(WindowHandle window) {
    SDL_Window* w = sdl_window_of(window);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
}

void platform_window_raise(WindowHandle window) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_RaiseWindow(w);
}

void platform_window_set_title(WindowHandle window, const char* title_cp1252) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_SetWindowTitle(w, platform_cp1252_to_utf8(title_cp1252).c_str());
}

std::string platform_window_get_title(WindowHandle window) {
    SDL_Window* w = sdl_window_of(window);
    return w ? platform_utf8_to_cp1252(SDL_GetWindowTitle(w)) : std::string();
}

void platform_window_set_position(WindowHandle window, int x, int y) {
    if (SDL_Window* w = sdl_window_of(window)) SDL_SetWindowPosition(w, x, y);
}

bool platform_window_get_position(WindowHandle window, int& x, int& y) {
    SDL_Window* w = sdl_window_of(window);
    // `x` and `y` keep their old values when the window is gone; the size functions below do the
    // same.
    if (!w) return false;
    SDL_GetWindowPosition(w, &x, &y);
    return true;
}

void platform_window_set_size(WindowHandle window, int w, int h) {
    if (SDL_Window* win = sdl_window_of(window)) SDL_SetWindowSize(win, w, h);
}

bool platform_window_get_size(WindowHandle window, int& w, int& h) {
    SDL_Window* win = sdl_window_of(window);
    if (!win) return false;
    SDL_GetWindowSize(win, &w, &h);
    return true;
}

bool platform_window_drawable_size(WindowHandle window, int& w, int& h) {
    SDL_Window* win = sdl_window_of(window);
    if (!win) return false;
    // This is the GL surface in pixels, which can be larger than the window size on a high-density
    // display. Use it for the viewport.
    SDL_GL_GetDrawableSize(win, &w, &h);
    return true;
}

std::string platform_cp1252_to_utf8(const char* text) {
    std::string out;
    if (!text) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t cp = *p;
        // Only 0x80..0x9F differs from Latin-1, where a byte equals its code point. Byte 0x80
        // becomes 0x20AC, the undefined 0x81 becomes "?", and 0xE9 passes unchanged.
        if (cp >= 0x80 && cp < 0xA0) cp = CP1252_HIGH[cp - 0x80] ? CP1252_HIGH[cp - 0x80] : '?';
        append_utf8(out, cp);
    }
    return out;
}

std::string platform_utf8_to_cp1252(const char* text) {
    std::string out;
    if (!text) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // The lead byte gives the first payload bits and the number of continuation bytes, each
        // adding six bits. For E2 82 AC, `cp` goes 0x2, 0x82, 0x20AC, which the table below turns
        // into byte 0x80.
        uint32_t cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an invalid lead byte costs one "?" and is stepped over,
            // so the loop always advances.
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool broken = false;
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminating NUL fails this test as well, so a sequence cut off at the end of the
            // text never reads past it.
            if ((*p & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (broken) {
            // `p` stays on the byte that broke the sequence, which is then decoded afresh: C3 41
            // gives "?A".
            out += '?';
            continue;
        }
        // Code points 0x80..0x9F are control characters, while the same byte values mean other
        // characters in Windows-1252. They must not be copied as bytes, and fall through to the
        // table.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        // Stays "?" when the table has no match, as for code points beyond Windows-1252. The zero
        // entries are skipped, so an undefined byte is never produced.
        char byte = '?';
        for (int i = 0; i < 32; ++i)
            if (CP1252_HIGH[i] && CP1252_HIGH[i] == cp) byte = char(0x80 + i);
        out += byte;
    }
    return out;
}
