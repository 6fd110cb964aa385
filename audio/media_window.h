// The message interface of a media window: the player that music and video
// talk to with numbered messages (play, seek, stop, length, position...).
// Music and video keep their looping and waiting rules on this side of it, so
// tests drive those rules with a recording fake instead of a decoder.
#pragma once

#include <cstdint>

// Messages; lParam values as noted.
constexpr uint32_t MCIWNDM_GETPOSITION = 0x466;
constexpr uint32_t MCIWNDM_GETSTART = 0x467;
constexpr uint32_t MCIWNDM_GETLENGTH = 0x468;
constexpr uint32_t MCIWNDM_GETEND = 0x469;
constexpr uint32_t MCIWNDM_SETVOLUME = 0x46E;       // lParam: volume, 1000 = full
constexpr uint32_t MCIWNDM_SETTIMEFORMATA = 0x477;  // lParam: const char* "ms"
constexpr uint32_t MCIWNDM_GET_SOURCE = 0x48C;      // lParam: MediaRect* to fill
constexpr uint32_t MCIWNDM_PUT_DEST = 0x48F;        // lParam: const MediaRect*
constexpr uint32_t MCI_PLAY = 0x806;
constexpr uint32_t MCI_SEEK = 0x807;  // lParam -1: to the start
constexpr uint32_t MCI_STOP = 0x808;
constexpr uint32_t MCI_PAUSE = 0x809;
constexpr uint32_t MCI_RESUME = 0x855;
constexpr uint32_t WM_CLOSE = 0x10;

struct MediaRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class MediaWindow {
public:
    virtual ~MediaWindow() = default;
    // Answers a message; unknown messages answer 0. WM_CLOSE releases the
    // player, and the owner deletes the object right after it.
    virtual intptr_t send(uint32_t message, intptr_t lparam) = 0;
};

// Sends a message to a window that may be null (then answers 0), as a
// message to no window would.
intptr_t media_send(MediaWindow* window, uint32_t message, intptr_t lparam = 0);
// Sends WM_CLOSE and deletes the window; null is fine.
void media_close(MediaWindow* window);

enum class MediaKind { music, video };
// Opens a player on a file path; null when the file cannot be played.
using MediaWindowFactory = MediaWindow* (*)(MediaKind kind, const char* path);
