// Runs a stretch of a test inside another working folder: the one before comes
// back when the object goes, also when an assertion ends the test early, so later
// tests never start in a folder that is not theirs.
#pragma once

#include <filesystem>

class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};
