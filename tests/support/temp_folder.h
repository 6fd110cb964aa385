// Temporary folders of a test: a fresh folder removed with everything in it when
// the object goes, and one that TMPDIR points into meanwhile, so the error log and
// the runtime's own temporary files of that test land there and nowhere shared.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_env.h"

class TempFolder {
public:
    // A new empty folder under the system's temporary folder, named from `prefix`
    // and a part no other process holds at the same time.
    explicit TempFolder(const std::string& prefix = "tarmino-test-") {
        std::string templ = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempFolder() {
        if (keep || path_.empty()) return;
        std::error_code ec;
        // A test may have taken its own rights away to see a refusal.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    bool keep = false;  // left in place, for a look at a failed run

private:
    std::filesystem::path path_;
};

// A temporary folder that TMPDIR names while the object lives; the caller's TMPDIR
// comes back afterwards, so later tests in the same process never see a folder
// that is gone.
class PrivateTmpdir : public TempFolder {
public:
    explicit PrivateTmpdir(const std::string& prefix = "tarmino-tmpdir-")
        : TempFolder(prefix), tmpdir_("TMPDIR", path().c_str()) {}

    // The error log written here so far; empty when there is none.
    std::string log() const { return read_file(path() / "ErrorLog.txt"); }
    bool log_exists() const { return std::filesystem::exists(path() / "ErrorLog.txt"); }

private:
    ScopedEnv tmpdir_;
};

// A temporary folder in memory (tmpfs, /dev/shm) where the machine has one, else one as above:
// for tests that write and sync files thousands of times, which on a disk waits on the disk.
// TMPDIR stays as it was.
inline std::unique_ptr<TempFolder> temp_folder_in_memory(const std::string& prefix = "tarmino-test-") {
    const bool shm = access("/dev/shm", W_OK | X_OK) == 0;
    ScopedEnv tmpdir("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
    return std::make_unique<TempFolder>(prefix);
}
