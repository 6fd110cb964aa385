// A private temporary folder for a test that reads the error log: TMPDIR points
// into it while the object lives, and the caller's TMPDIR comes back afterwards,
// so later tests in the same process never see a folder that is gone.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "platform/env.h"

class PrivateLogDir {
public:
    explicit PrivateLogDir(const char* prefix) {
        if (const char* old = platform_env_get("TMPDIR")) saved_ = old;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
        platform_env_set("TMPDIR", path_.string().c_str());
    }
    ~PrivateLogDir() {
        if (saved_) platform_env_set("TMPDIR", saved_->c_str());
        else platform_env_unset("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateLogDir(const PrivateLogDir&) = delete;
    PrivateLogDir& operator=(const PrivateLogDir&) = delete;

    std::string log() const {
        std::stringstream ss;
        ss << std::ifstream(path_ / "ErrorLog.txt").rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};
