// The file requester: the desktop's open or save dialog (zenity, else
// kdialog), else a prompt in the game window, with the game window hidden
// while a dialog shows and the current folder kept.
#pragma once

#include "core/rt_string.h"

// The chosen path with "/" separators, or "NO_FILE" (cancelled, no
// graphics object, the file dialogs switched off, or a path of PATH_LIMIT bytes or
// more, which the file layer would refuse). `filter` is "Name|patterns|...".
RtString file_requester(int open, const RtString& filter);

inline constexpr const char* FILE_REQUESTER_NONE = "NO_FILE";
// A dialog's answer is read up to this many bytes; the rest is drained.
inline constexpr size_t FILE_REQUESTER_ANSWER_LIMIT = 4096;
inline constexpr size_t FILE_REQUESTER_PATH_LIMIT = 1024;
