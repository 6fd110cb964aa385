// libFuzzer target over the frame's readers of outside text: command lines
// split into arguments, dialog filters, the user-dirs file and locale names.
// Any crash or sanitizer report is a finding. With TARMINO_FUZZ_SEEDS=<folder>
// set, it writes seeds in the forms the runtime and the desktop write.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "frame/command_line_split.h"
#include "frame/dialog_arguments.h"
#include "frame/locale_codes.h"
#include "frame/xdg_user_dirs.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
void write_seeds(const std::string& folder) {
    const char* seeds[] = {
        "prog \"two words\" \"\" a\\\\b \"q\\\"uote\" back\\\\\\\\",
        "Text|*.txt;*.doc|All|*.*",
        "# user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
        "de_AT.UTF-8@euro",
    };
    int i = 0;
    for (const char* s : seeds) std::ofstream(folder + "/seed" + std::to_string(i++)) << s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& arg : command_line_split(text))
        if (arg.size() > text.size()) std::abort();  // an argument never grows beyond its line
    zenity_file_arguments(true, text, "/f");
    kdialog_file_arguments(false, text, "");
    xdg_documents_folder(text, "/home/u");
    locale_code_for_langid(locale_langid_from_posix(text));
    return 0;
}
