// Reading the user-dirs file: one KEY="value" line per folder, "#" comments.
#include "frame/xdg_user_dirs.h"

#include "frame/trim_blanks.h"

// Scans the text line by line and returns the first usable value for the key. A line with missing
// quotes or a relative path is passed over and the search goes on; if none fits, home is returned.
std::string xdg_documents_folder(const std::string& text, const std::string& home) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trim_blanks(text.substr(at, end - at));
        at = end + 1;
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value == "$HOME/") return home;
        // substr(5) keeps the slash: "$HOME/Docs" with home "/home/user" gives "/home/user/Docs".
        if (value.compare(0, 6, "$HOME/") == 0) return home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home;
}
