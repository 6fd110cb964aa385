// Machine queries over the C library, /sys, getrandom, dlsym and SDL.
#include "platform/machine_info.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/fs.h"

int64_t platform_time_now() { return static_cast<int64_t>(std::time(nullptr)); }

bool platform_utc_time(int64_t seconds, PlatformLocalTime* out) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    // A null `out` is refused, and gmtime_r fails when the year does not fit an int. struct tm
    // counts years from 1900 and months from 0, hence the offsets below: 0 seconds gives year 70
    // and month 0, stored as 1970 and 1.
    if (!out || !gmtime_r(&t, &tm)) return false;
    *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

bool platform_small_file_read(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both kinds are then turned away by the
    // regular-file check, which looks at the opened descriptor and so at the very file that will
    // be read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // Counts the bytes really read instead of trusting st_size, which files under /sys do not
        // report truthfully. With a limit of 256, a file of 256 bytes passes and one of 257 fails
        // with `out` emptied.
        if (out.size() > limit) {
            close(fd);
            out.clear();
            return false;
        }
    }
    close(fd);
    return true;
}

PublishResult platform_file_publish(const std::string& path, const std::string& content, bool replace) {
    // The temporary file must sit in the same folder because rename and link work only within one
    // file system. The process id and random number keep writers apart, and O_EXCL below makes a
    // name clash fail instead of sharing a file.
    std::string temp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(std::random_device{}());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return PublishResult::Failed;
    size_t done = 0;
    // write may accept only part of the data, so the loop carries on from `done`. Empty content
    // skips the loop and still counts as whole.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the file gets its final name, so the name should not reach the
    // disk ahead of the content.
    const bool whole = done == content.size() && fsync(fd) == 0;
    close(fd);
    PublishResult result = PublishResult::Failed;
    if (whole) {
        // rename swaps an existing file out in one step, while link refuses with EEXIST when the
        // path is taken; that refusal is what becomes LostRace.
        if (replace) result = rename(temp.c_str(), path.c_str()) == 0 ? PublishResult::Written : PublishResult::Failed;
        else if (link(temp.c_str(), path.c_str()) == 0) result = PublishResult::Written;
        else if (errno == EEXIST) result = PublishResult::LostRace;
    }
    // After a link this removes the second name, and after a failure the leftover. After a
    // successful rename the temporary name is already gone and the call does nothing.
    unlink(temp.c_str());
    return result;
}

bool platform_dir_create_parents(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st;
    // Creates each prefix that ends at a slash or at the end of the path: "/a/b" makes "/a", then
    // "/a/b". Starting at 1 skips the leading slash, which would give an empty prefix.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    // EEXIST above is also what mkdir gives when a plain file has the name, so the last word
    // belongs to this check.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_random_bytes(void* buffer, size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        // getrandom may deliver fewer bytes than asked, so the pointer and count advance until the
        // buffer is full. On failure the buffer may be partly filled.
        ssize_t got = getrandom(p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

namespace {
// Drops the line ending that /sys attributes carry, so values can be compared directly. A file
// that cannot be read or exceeds 256 bytes looks the same as an empty one.
std::string first_line(const std::filesystem::path& p) {
    std::string text;
    if (!platform_small_file_read(p.string(), 256, text)) return {};
    size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}
}  // namespace

int platform_battery_percent(const std::string& root) {
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) supplies.push_back(e.path());
    // Directory order is unspecified; sorting makes "first battery" the same one on each call,
    // BAT0 before BAT1.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& s : supplies) {
        if (first_line(s / "type") != "Battery") continue;
        // Many supplies have no scope file; that reads as empty and the battery is kept.
        if (first_line(s / "scope") == "Device") continue;
        std::string capacity = first_line(s / "capacity");
        if (capacity.empty()) continue;
        char* end = nullptr;
        long v = std::strtol(capacity.c_str(), &end, 10);
        // The whole line must be a number: "87" is used, "87%" moves on to the next supply.
        if (end == capacity.c_str() || *end) continue;
        return static_cast<int>(std::clamp(v, 0L, 100L));
    }
    return -1;
}

bool platform_display_dpi(float& dpi) {
    float h = 0.0f;
    // Written as !(h > 0) so that NaN is refused along with zero and negatives. `dpi` is untouched
    // on failure.
    if (SDL_GetDisplayDPI(0, nullptr, &h, nullptr) != 0 || !(h > 0.0f)) return false;
    dpi = h;
    return true;
}

bool platform_gl_context_current() { return SDL_GL_GetCurrentContext() != nullptr; }

bool platform_gl_library_has(const char* name) {
    if (!name || !*name) return false;
    // The library SDL opened for the window; looking it up does not load it.
    const char* chosen = SDL_getenv("SDL_OPENGL_LIBRARY");
    void* lib = dlopen(chosen && *chosen ? chosen : "libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return false;
    const bool found = dlsym(lib, name) != nullptr;
    // Even with RTLD_NOLOAD a successful dlopen adds a reference, which is given back here.
    dlclose(lib);
    return found;
}
