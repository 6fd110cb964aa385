// Splitting a command line by the quoting rules `command_line_join` writes.
#include "frame/command_line_split.h"

std::vector<std::string> command_line_split(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t count = 0;
                while (i < n && line[i] == '\\') ++count, ++i;
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    // Three backslashes before a quote give count 3: one backslash is appended and
                    // the quote is taken as text here. After an even count the quote stays at i,
                    // so the next pass toggles quoting with it.
                    if (count % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') quoted = !quoted;
            else arg += c;
            ++i;
        }
        // Reached for an empty arg too, so a bare "" yields an empty argument. A quote left open
        // runs to the end of the line.
        args.push_back(std::move(arg));
    }
    return args;
}
