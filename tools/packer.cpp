// tarmino_pack: appends named files, packed, to an executable as its media
// archive, then reads every entry back to prove the result. The runtime finds
// the media through the trailer at the end, so a later strip would drop it:
// pack after the last step that rewrites the executable.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive_writer.h"
#include "files/media_archive.h"
#include "platform/fs.h"

namespace {

// Goes to stdout with status 0 when asked for by -h or --help, and to stderr with status 2 when
// arguments are missing. Failures after that point return 1.
const char USAGE[] =
    "usage: tarmino_pack OUT_EXE IN_EXE ITEM...\n"
    "  Writes OUT_EXE: the bytes of IN_EXE followed by a media archive of the\n"
    "  items, then reads every entry back and compares it.\n"
    "  ITEM is one of:\n"
    "    NAME=FILE  the file, looked up at run time by NAME\n"
    "    FILE       the file, by its base name (e.g. sprites/ship.png -> ship.png)\n"
    "    FOLDER     every file below the folder, each by its base name\n"
    "  Entry names are base names: not empty, at most 250 bytes (a temporary file\n"
    "  of the entry is named with 5 more), no \"/\" or \"\\\",\n"
    "  unique without regard to letter case (lookups ignore case). Keep each\n"
    "  file's extension: music and video are unpacked to temporary files.\n"
    "  IN_EXE must not carry an archive already. Exit status 0 on success.\n";

// Holds one level of a folder tree. The listing callback only records paths here, so file checks
// and the descent into subfolders wait until the listing has returned.
struct FolderWalk {
    std::string folder;
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// The context must point to a FolderWalk whose folder is already set, since each bare name is
// joined to it.
void visit_entry(void* context, const char* name, bool is_folder) {
    auto* walk = static_cast<FolderWalk*>(context);
    // Following "." would make add_folder recurse into the same folder without end, and ".." would
    // climb out of it.
    if (!strcmp(name, ".") || !strcmp(name, "..")) return;
    std::string path = walk->folder + "/" + name;
    (is_folder ? walk->folders : walk->files).push_back(path);
}

// Appends this folder's files first, then descends into each subfolder. With art/ship.png and
// art/ui/ok.png, "art" yields {ship.png, art/ship.png}, then {ok.png, art/ui/ok.png}. An empty
// folder adds nothing and still succeeds. The first listing that fails ends the walk with false,
// leaving earlier items in place.
bool add_folder(const std::string& folder, std::vector<std::pair<std::string, std::string>>* items) {
    FolderWalk walk{folder, {}, {}};
    if (!platform_dir_list(folder.c_str(), visit_entry, &walk)) return false;
    for (const std::string& f : walk.files) {
        // The callback files everything that is not a folder under files, so other kinds of path
        // are dropped here without an error.
        if (platform_path_kind(f.c_str()) != PathKind::file) continue;
        // visit_entry put a "/" in every path, so rfind always finds one.
        items->push_back({f.substr(f.rfind('/') + 1), f});
    }
    for (const std::string& sub : walk.folders)
        if (!add_folder(sub, items)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
        fputs(USAGE, stdout);
        return 0;
    }
    // Four counts the program name, OUT_EXE, IN_EXE and at least one item.
    if (argc < 4) {
        fputs(USAGE, stderr);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> items;  // entry name, file
    for (int i = 3; i < argc; ++i) {
        std::string item = argv[i];
        size_t eq = item.find('=');
        // The first "=" splits, so "a=b=c.png" is entry "a" from file "b=c.png". This test comes
        // before the folder test, so a folder after NAME= is not expanded.
        if (eq != std::string::npos) {
            items.push_back({item.substr(0, eq), item.substr(eq + 1)});
        } else if (platform_path_kind(item.c_str()) == PathKind::folder) {
            while (item.size() > 1 && item.back() == '/') item.pop_back();
            if (!add_folder(item, &items)) {
                fprintf(stderr, "tarmino_pack: cannot list folder %s\n", item.c_str());
                return 1;
            }
        } else {
            // Either separator ends the folder part: in "art\ship.png" the slash is at 3 and the
            // name starts at 4.
            size_t slash = item.find_last_of("/\\");
            items.push_back({slash == std::string::npos ? item : item.substr(slash + 1), item});
        }
    }
    // Every file is read into memory before the writer is called, so a bad name or unreadable file
    // stops the run before any output is written.
    std::vector<ArchiveInput> entries;
    for (const auto& [name, file] : items) {
        // Music and video are unpacked to temporary files named after the entry: a
        // longer name could be packed but never played.
        if (name.size() > MEDIA_TEMP_ENTRY_NAME_MAX) {
            fprintf(stderr,
                    "tarmino_pack: entry \"%s\": name of %zu bytes; at most %zu, or its temporary file name "
                    "would pass 255 bytes and it could never be unpacked\n",
                    name.c_str(), name.size(), MEDIA_TEMP_ENTRY_NAME_MAX);
            return 1;
        }
        ArchiveInput e{name, {}};
        if (!archive_read_file(file.c_str(), &e.data)) {
            fprintf(stderr, "tarmino_pack: cannot read %s\n", file.c_str());
            return 1;
        }
        entries.push_back(std::move(e));
    }
    std::string error;
    if (!archive_write_executable(argv[1], argv[2], entries, &error)) {
        fprintf(stderr, "tarmino_pack: %s\n", error.c_str());
        return 1;
    }
    // Counts entries after folders were expanded, not the items on the command line.
    printf("tarmino_pack: %zu entries appended to %s\n", entries.size(), argv[1]);
    return 0;
}
