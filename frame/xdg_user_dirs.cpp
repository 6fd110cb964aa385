// Reading the user-dirs file: one KEY="value" line per folder, "#" comments.
#include "frame/xdg_user_dirs.h"

namespace {
std::string trim_blanks(const std::string& text) {
    const char* set = " \t\r\n";
    size_t end = text.find_last_not_of(set);
    if (end == std::string::npos) return {};
    size_t start = text.find_first_not_of(set);
    return text.substr(start, end - start + 1);
}
}  // namespace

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
        if (value.compare(0, 6, "$HOME/") == 0) return home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home;
}
