// Filters and start folders in the forms zenity and kdialog read.
#include "frame/dialog_arguments.h"

namespace {

// Empty parts are kept, which holds names and patterns at alternating indexes. Empty text gives
// one empty part, and a final separator adds one, so the result is never an empty list.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

std::string folder_argument(const std::string& folder) {
    // A final "/" makes the dialog open the folder rather than propose its name.
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> dialog_filter_pairs(std::string_view filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (filter.empty()) return pairs;
    std::vector<std::string> parts = split(filter, '|');
    // A last name with no partner is left out: "A|*.a|B" splits into three parts and the loop
    // stops at i = 2.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (std::string& p : split(parts[i + 1], ';')) {
            size_t a = p.find_first_not_of(' ');
            if (a == std::string::npos) continue;
            p = p.substr(a, p.find_last_not_of(' ') - a + 1);
            // As a file glob "*.*" needs a dot in the name, so files without an extension would
            // stay hidden.
            if (p == "*.*") p = "*";
            if (!patterns.empty()) patterns += ' ';
            patterns += p;
        }
        if (patterns.empty()) continue;
        pairs.emplace_back(parts[i], patterns);
    }
    return pairs;
}

std::vector<std::string> zenity_file_arguments(bool open, std::string_view filter, const std::string& folder) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (!open) args.push_back("--save");
    if (!folder.empty()) args.push_back("--filename=" + folder_argument(folder));
    for (const auto& [name, patterns] : dialog_filter_pairs(filter))
        args.push_back("--file-filter=" + name + " | " + patterns);
    return args;
}

std::vector<std::string> kdialog_file_arguments(bool open, std::string_view filter, const std::string& folder) {
    // The folder is positional here and the filter follows it, so an empty folder can't simply be
    // left out; it becomes "./".
    std::vector<std::string> args = {"kdialog", open ? "--getopenfilename" : "--getsavefilename",
                                     folder_argument(folder.empty() ? std::string(".") : folder)};
    std::string filters;
    for (const auto& [name, patterns] : dialog_filter_pairs(filter)) {
        // All filters share one argument, one per line, with the patterns before the name, the
        // reverse of zenity's order: "Text|*.a;*.b|All|*.*" gives "*.a *.b|Text", a line feed,
        // then "*|All".
        if (!filters.empty()) filters += '\n';
        filters += patterns + "|" + name;
    }
    if (!filters.empty()) args.push_back(filters);
    return args;
}
