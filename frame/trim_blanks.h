// Cutting spaces, tabs and line ends from both ends of a text read from a
// system file: the machine id and the lines of the user-dirs file come with
// whatever blanks their writers left around them.
#pragma once

#include <string>

inline std::string trim_blanks(const std::string& text) {
    const char* set = " \t\r\n";
    size_t end = text.find_last_not_of(set);
    if (end == std::string::npos) return {};
    size_t start = text.find_first_not_of(set);
    return text.substr(start, end - start + 1);
}
