// Replacing a file whole through a temporary that keeps the file's mode,
// owner and links, and writing it over in place where none can. A shared
// temporary name let two writers write into one file at once and publish a
// mix, and a plainly created temporary lost the old file's mode, owner and
// links. The way a save takes is chosen once and kept to its end.
#include "files/file_replacement.h"

#include <cstdio>
#include <cstring>

#include "files/memory_block.h"
#include "platform/file_overwrite.h"

namespace {

constexpr char TEMPORARY_MARK[] = ".new-";
constexpr size_t TEMPORARY_DRAWN = PLATFORM_DRAWN_LETTERS;

// The folder of a path ("." for a bare name) and where its last name starts.
size_t split_folder(const char* path, char* folder) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        memcpy(folder, ".", 2);
        return 0;
    }
    const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    memcpy(folder, path, n);
    folder[n] = '\0';
    return static_cast<size_t>(slash - path) + 1;
}

// The target's name cut so that it, the mark and the drawn letters fit one file name, at a
// UTF-8 character's start; out gets the folder's path, "/", that and the mark.
bool temporary_prefix(const char* target, char* out) {
    char folder[PLATFORM_PATH_MAX];
    const size_t base = split_folder(target, folder);
    size_t keep = strlen(target + base);
    const size_t room = FILE_NAME_MAX_BYTES - (sizeof TEMPORARY_MARK - 1) - TEMPORARY_DRAWN;
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(target[base + keep]) & 0xC0) == 0x80) --keep;
    }
    if (base + keep + sizeof TEMPORARY_MARK + TEMPORARY_DRAWN > PLATFORM_PATH_MAX) return false;
    memcpy(out, target, base + keep);
    memcpy(out + base + keep, TEMPORARY_MARK, sizeof TEMPORARY_MARK);
    return true;
}

struct StaleSearch {
    const char* folder;
    const char* start;  // what a temporary's name of this file starts with
};

// A temporary of this file: its name drawn by this runtime (letters that check, which a
// name a person chose seldom has), one name, and no lock (a live writer's holds one).
void remove_if_stale(void* context, const char* name, bool is_folder) {
    const auto* s = static_cast<const StaleSearch*>(context);
    if (is_folder || !platform_name_is_drawn(s->start, name)) return;
    char path[PLATFORM_PATH_MAX];
    const int n = snprintf(path, sizeof path, "%s/%s", s->folder, name);
    if (n > 0 && static_cast<size_t>(n) < sizeof path) platform_file_remove_unlocked(path);
}

void remove_stale_temporaries(const char* prefix) {
    char folder[PLATFORM_PATH_MAX];
    const size_t base = split_folder(prefix, folder);
    const StaleSearch search{folder, prefix + base};
    platform_dir_list(folder, remove_if_stale, const_cast<StaleSearch*>(&search));
}

// Gives the temporary what the old file had. A user may give its own file only its own
// owner; a file that is someone else's is then written in place, which keeps the owner.
bool keeps_old_file(int fd, const char* target, const PlatformFileFacts& old) {
    if (!old.exists || !old.regular) return true;
    // The mode after the owner, as a change of owner clears set-id bits; the ACL last, as a
    // mode's group bits would set its mask: the users it names keep what they may do.
    return platform_file_set_owner(fd, old.owner, old.group) && platform_file_set_mode(fd, old.mode) &&
           platform_file_copy_acl(target, fd);
}

// Opens a temporary that keeps the old file; false when none can be made or keep it.
bool open_temporary(FileReplacement* r, const char* prefix, const PlatformFileFacts& old) {
    char folder[PLATFORM_PATH_MAX];
    split_folder(r->target, folder);
    int fd = platform_file_create_anonymous(folder);
    r->way = ReplacementWay::anonymous;
    if (fd < 0) {
        fd = platform_file_create_unique(prefix, r->temp_name, sizeof r->temp_name);
        r->way = ReplacementWay::named;
    }
    if (fd >= 0 && keeps_old_file(fd, r->target, old)) {
        r->out.handle = fd + 1;
        return true;
    }
    if (r->temp_name[0]) platform_path_remove(r->temp_name);
    platform_file_close(fd);
    r->temp_name[0] = '\0';
    r->way = ReplacementWay::none;
    return false;
}

// Writes the whole new text (in the temporary or in memory) over the file itself.
bool write_over(FileReplacement* r, int from) {
    const int to = platform_file_open_over(r->target);
    if (to < 0) return false;
    // Without a lock service no turns can be taken: another program's write could interleave
    // with this one, so nothing is written rather than maybe a mix.
    const FileLockWait lock = platform_file_lock_wait(to, r->lock_wait_ms);
    if (lock != FileLockWait::held) {
        platform_file_close(to);
        r->failure = lock == FileLockWait::busy ? ReplacementFailure::busy : ReplacementFailure::no_locks;
        return false;
    }
    const OverwriteResult result = platform_file_overwrite(to, from);
    const bool closed = platform_file_close_checked(to);
    switch (result) {
        case OverwriteResult::written:
            if (closed) return true;
            r->failure = ReplacementFailure::damaged;
            return false;
        case OverwriteResult::no_room: r->failure = ReplacementFailure::no_room; return false;
        case OverwriteResult::untouched: return false;
        case OverwriteResult::damaged: r->failure = ReplacementFailure::damaged; return false;
    }
    return false;
}

// Names the whole temporary and renames it over the target, else writes it over the file.
bool publish(FileReplacement* r, int fd, ReplacementWay way) {
    char prefix[PLATFORM_PATH_MAX];
    const bool named = way == ReplacementWay::named ||
                       (temporary_prefix(r->target, prefix) &&
                        platform_file_link_unique(fd, prefix, r->temp_name, sizeof r->temp_name));
    if (named && platform_path_rename(r->temp_name, r->target)) {
        r->temp_name[0] = '\0';
        return true;
    }
    return write_over(r, fd);
}

// Whether this process may write the file, or make it where it is missing.
bool may_write(const char* target, const PlatformFileFacts& old) {
    if (old.exists) return platform_path_writable(target);
    char folder[PLATFORM_PATH_MAX];
    split_folder(target, folder);
    return platform_path_writable(folder);
}

}  // namespace

bool file_replacement_begin(FileReplacement* r, const char* name) {
    r->out.close();
    r->target[0] = r->temp_name[0] = '\0';
    r->way = ReplacementWay::none;
    r->failure = ReplacementFailure::not_written;
    if (!name || !*name || is_memory_name(name)) return false;
    // A link stays a link: the file it leads to is what gets replaced.
    bool refused = false;
    if (!platform_link_target_get(name, r->target, &refused)) {
        if (refused) r->failure = ReplacementFailure::link_refused;
        return false;
    }
    PlatformFileFacts old;
    platform_file_facts(r->target, &old);
    // A pipe, a device or a folder is no file a save may replace; a file its owner made
    // read-only stays as it is, as it would for a write in place.
    if ((old.exists && !old.regular) || !may_write(r->target, old)) return false;
    char prefix[PLATFORM_PATH_MAX];
    const bool can_name = temporary_prefix(r->target, prefix);
    if (can_name) remove_stale_temporaries(prefix);
    // A replacement would give the new text to this name alone, splitting a hard link.
    const bool shared_file = old.regular && old.links > 1;
    if (can_name && !shared_file && open_temporary(r, prefix, old)) return true;
    const int fd = platform_file_create_in_memory();
    if (fd < 0) return false;
    r->out.handle = fd + 1;
    r->way = ReplacementWay::in_place;
    return true;
}

bool file_replacement_finish(FileReplacement* r, bool written) {
    const ReplacementWay way = r->way;
    r->way = ReplacementWay::none;
    if (way == ReplacementWay::none || !r->out.handle) return false;
    const int fd = static_cast<int>(r->out.handle - 1);
    r->out.handle = 0;
    r->out.close();
    bool ok = written && platform_file_sync(fd);
    // Some file systems report a failed write only at close. A duplicate keeps the
    // temporary's lock, and its bytes for a write over the file, past that close.
    const int kept = platform_file_duplicate(fd);
    ok = platform_file_close_checked(fd) && ok && kept >= 0;
    if (ok) ok = way == ReplacementWay::in_place ? write_over(r, kept) : publish(r, kept, way);
    if (r->temp_name[0]) platform_path_remove(r->temp_name);
    platform_file_close(kept);
    r->temp_name[0] = '\0';
    if (ok) r->failure = ReplacementFailure::none;
    return ok;
}

const char* file_replacement_failure_text(const FileReplacement* r) {
    switch (r->failure) {
        case ReplacementFailure::none: break;
        case ReplacementFailure::not_written: break;
        case ReplacementFailure::link_refused:
            return "a link another user made in a shared folder is not followed; changes not written";
        case ReplacementFailure::busy: return "another program is writing the file; changes not written";
        case ReplacementFailure::no_locks:
            return "the file must be written in place and its file system keeps no locks to write it alone; changes not "
                   "written";
        case ReplacementFailure::no_room: return "no room on the disk; changes not written";
        case ReplacementFailure::damaged: return "the file was written only in part and may be damaged";
    }
    return "changes not written";
}
