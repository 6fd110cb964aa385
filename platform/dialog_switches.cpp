// One reading of the dialog switches, so the message box and the file
// requester can never disagree about what "set" means.
#include "platform/dialog_switches.h"

#include <cstdlib>
#include <cstring>

namespace {
bool switch_on(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}
}  // namespace

bool platform_message_boxes_off() { return switch_on("TARMINO_NO_DIALOGS") || switch_on("TARMINO_NO_MESSAGE_BOXES"); }

bool platform_file_dialogs_off() { return switch_on("TARMINO_NO_DIALOGS"); }
