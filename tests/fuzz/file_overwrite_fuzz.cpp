// libFuzzer target over the undo record an in-place write leaves when its writer is killed
// midway. An input whose first byte is even is a file's bytes: the check must leave a file
// that ends in no record as it was, and may only cut one that does. An odd first byte makes
// the rest a write: old and new texts and a step at which the writer ends; the check after it
// must leave the old text or the new, byte for byte.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes files the writer left at each of its steps
// (and writes that lead to them) and exits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_overwrite.h"
#include "platform/fs.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/overwrite_cut_off.h"

namespace {

std::string scratch_file;

std::string file_bytes() {
    const std::vector<uint8_t> bytes = fuzz::read_bytes(scratch_file);
    return std::string(bytes.begin(), bytes.end());
}

UndoCheck check_scratch() {
    const int fd = platform_file_open_read(scratch_file.c_str());
    const UndoCheck check = platform_file_undo_check(fd);
    platform_file_close(fd);
    return check;
}

// Writes `now` over the scratch file holding `old`, the helper ending at `step`.
void write_ending_at(const std::string& old, const std::string& now, int step) {
    fuzz::write_bytes(scratch_file, old);
    overwrite_cut_off_at(scratch_file, now, step);
}

// A write from the input: a step byte, a length of the old text in two bytes, the old text, then
// the new text; each text repeated to up to 200 KB by a count byte after it, so writes take
// several steps.
void fuzz_write(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const int step = data[0] % 24;
    const size_t old_n = std::min<size_t>(size - 3, static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8);
    const uint8_t* rest = data + 3;
    const std::string old_part(reinterpret_cast<const char*>(rest), old_n);
    const std::string new_part(reinterpret_cast<const char*>(rest + old_n), size - 3 - old_n);
    std::string old, now;
    const size_t times = old_part.empty() ? 1 : std::min<size_t>(200000 / old_part.size() + 1, data[3] % 64 + 1);
    for (size_t i = 0; i < times; ++i) old += old_part;
    for (size_t i = 0; i < times && !new_part.empty(); ++i) now += new_part;
    write_ending_at(old, now, step);
    if (check_scratch() == UndoCheck::failed) fuzz::finding("a record left by the writer could not be put back");
    const std::string left = file_bytes();
    if (left != old && left != now) fuzz::finding("neither the old text nor the new after the check");
}

void write_seeds(const std::string& folder) {
    const std::string texts[][2] = {{std::string(100000, 'o'), std::string(150000, 'n')},
                                    {std::string(150000, 'o'), std::string(5, 'n')},
                                    {"[S]\r\nk=old\r\n", "[S]\r\nk=new value\r\n"}};
    int n = 0;
    for (const auto& [old, now] : texts) {
        for (int step = 0; step < 14; ++step) {
            write_ending_at(old, now, step);
            fuzz::write_bytes(folder + "/left" + std::to_string(n++), std::string(1, '\0') + file_bytes());
        }
        std::string write = {'\x03', static_cast<char>(old.size() % 256), static_cast<char>(old.size() / 256 % 256)};
        fuzz::write_bytes(folder + "/write" + std::to_string(n++), write + old.substr(0, 60000) + now.substr(0, 100));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch_file = fuzz::scratch_path("file_overwrite");
    fuzz::write_seeds_if_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2) {
        fuzz_write(data + 1, size - 1);
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::write_bytes(scratch_file, input);
    const UndoCheck check = check_scratch();
    const std::string left = file_bytes();
    if (check == UndoCheck::none && left != input) fuzz::finding("a file without a record changed");
    if (check == UndoCheck::restored && left.size() >= input.size()) fuzz::finding("a record put back did not cut the file");
    return 0;
}
