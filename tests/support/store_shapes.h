// A store file as tests of saves see it: one value saved and read back through the INI or slot
// store's own commands, and everything a save could change in a folder besides the text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/rt_text.h"

// A store file ("ini" or "slot") holding one value.
inline std::string store_text(const std::string& kind, const std::string& value) {
    return kind == "ini" ? "[S]\r\nk=" + value + "\r\n" : value + "\r\n";
}

inline void save_value(const std::string& kind, const std::string& name, const std::string& value) {
    RtString v = text(value);
    if (kind == "ini") {
        RtString file = text(name), section("S"), key("k"), none("");
        ini_open(&file);
        ini_put(&section, &key, &v);
        ini_open(&none);
    } else {
        slot_store_put(name.c_str(), 0, &v);
        slot_store_save_at_exit();
    }
}

inline std::string read_value(const std::string& kind, const std::string& name) {
    RtString out;
    if (kind == "ini") {
        RtString file = text(name), section("S"), key("k"), none(""), fallback("none");
        ini_open(&file);
        out = ini_get(&section, &key, &fallback);
        ini_open(&none);
    } else {
        slot_store_get(name.c_str(), 0, &out);
        slot_store_save_at_exit();
    }
    return str(out);
}

// An ACL's entry: its tag (0x01 the owner, 0x02 a named user, 0x04 the owning group, 0x08 a
// named group, 0x10 the mask, 0x20 others), rights (4 read, 2 write, 1 enter) and the named
// user's or group's id.
struct AclEntry {
    uint16_t tag, rights;
    uint32_t id = 0xFFFFFFFFu;
};

// An ACL as the kernel takes it in "system.posix_acl_access" or "system.posix_acl_default": a
// version word, then each entry (in the order of their tags, named ones by id).
inline std::string acl_value(const std::vector<AclEntry>& entries) {
    std::string acl;
    auto put = [&acl](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i));
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.rights, 2);
        put(e.id, 4);
    }
    return acl;
}

// A file's access ACL as the kernel stores it ("" for none).
inline std::string access_acl(const std::filesystem::path& path) {
    char acl[4096];
    const ssize_t n = lgetxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    return n > 0 ? std::string(acl, static_cast<size_t>(n)) : std::string();
}

// Everything a save could change in a folder besides the text: each entry's kind, link text,
// mode, owner and group, and, for a file of several names, which file it is. With `whole`,
// also each entry's ACL and each file's bytes, but for the file named `changing` (relative).
inline std::map<std::string, std::string> shape_of(const std::filesystem::path& folder, bool whole = false,
                                                   const std::string& changing = "") {
    std::map<std::string, std::string> shape;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        const std::string name = entry.path().lexically_relative(folder).string();
        std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                            std::to_string(st.st_gid) + " links " + std::to_string(st.st_nlink);
        if (S_ISLNK(st.st_mode)) facts += " -> " + std::filesystem::read_symlink(entry.path()).string();
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) facts += " file " + std::to_string(st.st_ino);
        if (whole) facts += " acl " + access_acl(entry.path());
        if (whole && S_ISREG(st.st_mode) && name != changing) facts += " bytes " + read_file(entry.path());
        shape[name] = facts;
    }
    return shape;
}
