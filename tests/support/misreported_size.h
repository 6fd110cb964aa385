// Files whose stated size is not what they hold, for readers that must never
// count a part of a file as the whole of it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A process file states no size and holds lines (on every Linux); a kernel
// attribute file states a page and holds a few bytes, so a read stops before
// the stated end as after an I/O error (where the machine has one: a line says
// when it has none).
inline std::vector<std::string> files_of_misreported_size() {
    std::vector<std::string> files = {"/proc/self/status"};
    const char* attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    if (std::filesystem::is_regular_file(attribute, ec) && std::filesystem::file_size(attribute, ec) > 64)
        files.push_back(attribute);
    else
        std::printf("no short kernel attribute file here: only the process file checked\n");
    return files;
}
