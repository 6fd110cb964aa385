// File and folder commands over FileStream and platform/fs. Sizes are 64-bit
// throughout, and a copy never truncates the file it reads from.
#include "files/file_commands.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/grow_list.h"
#include "core/string_split_sort.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "platform/fs.h"

// Turns RtString paths into calls on FileStream for file contents and on the platform layer for
// names, folders and times. The size, time, copy and change-folder commands share last_error_code:
// they clear it first and store ERROR_NO_SUCH_FILE for whatever step failed, so it describes the
// latest of them. A listing runs from current_dir_get through the collect callback, which sorts
// entries into two lists using wildcard_match, and then through a case-ignoring sort into the
// caller's array.
int64_t file_size(const RtString* path) {
    last_error_code = 0;
    FileStream s{};
    if (!s.open_read(path->data)) {
        error_set(ERROR_NO_SUCH_FILE);
        return 0;
    }
    uint64_t n = s.file_size();
    s.close();
    return static_cast<int64_t>(n);
}

// The tests run in order and stop at the first failure, so t is read only after
// platform_local_time has filled it. A time of exactly 0 seconds counts as no time.
RtString file_get_time(const RtString* path) {
    last_error_code = 0;
    int64_t seconds = 0;
    PlatformLocalTime t{};
    if (is_memory_name(path->data) || platform_path_kind(path->data) != PathKind::file ||
        !platform_path_mtime(path->data, &seconds) || seconds == 0 ||
        !platform_local_time(seconds, &t)) {
        error_set(ERROR_NO_SUCH_FILE);
        return RtString();
    }
    char text[64];
    snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return RtString(text);
}

void file_copy(const RtString* source, const RtString* destination) {
    last_error_code = 0;
    FileStream in{};
    if (!in.open_read(source->data)) {
        error_set(ERROR_NO_SUCH_FILE);
        return;
    }
    // Opening the destination truncates it: when it is the source, stop first.
    if (in.handle && platform_file_is_path(static_cast<int>(in.handle - 1), destination->data)) {
        in.close();
        error_set(ERROR_NO_SUCH_FILE);
        return;
    }
    FileStream out{};
    if (!out.open_write(destination->data)) {
        in.close();
        error_set(ERROR_NO_SUCH_FILE);
        return;
    }
    // The size is taken once, so bytes added to the source during the copy are left out. An empty
    // source skips the loop and leaves an empty destination.
    const uint64_t total = in.file_size();
    uint8_t chunk[4096];
    bool ok = true;
    for (uint64_t copied = 0; ok && copied < total; copied += sizeof chunk) {
        // The last piece is cut to what remains: 10000 bytes go as 4096, 4096 and 1808.
        int64_t n = static_cast<int64_t>(total - copied < sizeof chunk ? total - copied : sizeof chunk);
        ok = in.read(chunk, n) && out.write(chunk, n);
    }
    in.close();
    out.close();
    if (!ok) {
        platform_path_remove(destination->data);
        error_set(ERROR_NO_SUCH_FILE);
    }
}

void path_delete(const RtString* path) { platform_path_remove(path->data); }

bool dir_create(const RtString* path) { return platform_dir_create(path->data); }

RtString current_dir_get() {
    char dir[PLATFORM_PATH_MAX + 1];
    if (!platform_current_dir_get(dir, sizeof dir - 1)) return RtString();
    RtString out(dir);
    // The length test comes first because length - 1 would wrap on an empty string. The root "/"
    // stays as it is, while "/home/a" becomes "/home/a/".
    if (out.length == 0 || out.data[out.length - 1] != '/') string_append_char(&out, '/');
    return out;
}

double current_dir_set(RtString* path) {
    last_error_code = 0;
    // The rewrite precedes the attempt, so the caller's text stays changed even when the folder
    // does not.
    for (uint32_t i = 0; i < path->length; ++i)
        if (path->data[i] == '/') path->data[i] = '\\';
    if (platform_current_dir_set(path->data)) return 1.0;
    error_set(ERROR_NO_SUCH_FILE);
    return 0.0;
}

bool wildcard_match(const char* pattern, const char* name) {
    // Handled apart because the loop would demand a dot, and a name such as "README" has none.
    if (strcmp(pattern, "*.*") == 0) return true;
    const char* star = nullptr;  // the last "*" seen, and where its run resumes
    const char* resume = nullptr;
    while (*name) {
        char p = *pattern;
        bool same = p == '?' ? *name != '.' : ascii_lower(static_cast<unsigned char>(p)) ==
                                                  ascii_lower(static_cast<unsigned char>(*name));
        if (p == '*') {
            star = ++pattern;
            resume = name;
            if (!*star) return true;
        } else if (p && same) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. "*ab" on "aab" fails at the second "a", then succeeds from there.
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, so only stars, which match an empty run, may remain: "a*" fits "a",
    // "a?" does not.
    return *pattern == '\0';
}

double dir_list_compare_names(const RtString* a, const RtString* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a->data);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b->data);
    for (;; ++x, ++y) {
        int cx = ascii_lower(*x), cy = ascii_lower(*y);
        // Equal bytes end the loop only at the terminator, so a prefix sorts first: "ab" comes
        // before "abc".
        if (cx != cy || !cx) return cx - cy;
    }
}

namespace {

// Names equal apart from case can both exist here: byte order decides then,
// so a listing is the same on every run.
double compare_names_then_bytes(const RtString* a, const RtString* b) {
    double r = dir_list_compare_names(a, b);
    return r != 0 ? r : static_cast<double>(strcmp(a->data, b->data));
}

// Passed to collect as its context; pattern borrows the caller's text and must outlive the
// listing.
struct Listing {
    const char* pattern;
    GrowList<RtString> folders;
    GrowList<RtString> files;
};

// Folders skip the pattern test.
void collect(void* context, const char* name, bool is_folder) {
    auto* l = static_cast<Listing*>(context);
    if (is_folder)
        growlist_append(&l->folders, RtString(name));
    else if (wildcard_match(l->pattern, name))
        growlist_append(&l->files, RtString(name));
}

}  // namespace

double dir_list(const RtString* pattern, RtArray<RtString>* out) {
    Listing l{pattern->data, {}, {}};
    RtString here = current_dir_get();
    if (!here.length || !platform_dir_list(here.data, collect, &l)) {
        array_dim_string(out, 0);
        return 0.0;
    }
    // The sort takes pointers to the first and last elements, and an empty list has no last one.
    for (GrowList<RtString>* list : {&l.folders, &l.files})
        if (list->count > 1) array_sort_strings(list->data, list->data + list->count - 1, compare_names_then_bytes);
    array_dim_string(out, l.folders.count + l.files.count);
    int32_t at = 0;
    for (const RtString& n : l.folders) out->at(at++) = n;
    for (const RtString& n : l.files) out->at(at++) = n;
    // 3 folders and 5 files give 196613. The two counts can be separated again while there are
    // fewer than 65536 files.
    return static_cast<double>(l.folders.count) * 65536.0 + static_cast<double>(l.files.count);
}

// Broader than file_get_time, which refuses PathKind::other.
bool path_is_file(const RtString* path) {
    PathKind k = platform_path_kind(path->data);
    return k == PathKind::file || k == PathKind::other;
}

bool path_is_dir(const RtString* path) { return platform_path_kind(path->data) == PathKind::folder; }

// Stops at the length or the first NUL, whichever comes first.
void path_to_forward_slashes(RtString* text) {
    for (uint32_t i = 0; i < text->length && text->data[i]; ++i)
        if (text->data[i] == '\\') text->data[i] = '/';
}
