// libFuzzer target over the slot store: each input is loaded from a "mem://" block and from a disk
// file; the disk copy is then written back and loaded again, and must give the same slots (unless
// the store judged the file not read whole, when it must leave the file as it was).
// The same input is then read as puts into the store loaded from that file: each put the store
// takes must read back from the file written, and each it refuses must change nothing.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes slot files made by the store itself and exits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/slot_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

std::vector<std::string> slots_of(const SlotStore& s) {
    std::vector<std::string> lines;
    for (int32_t n = 0; n <= s.highest; ++n) lines.push_back(s.lines[n]);
    return lines;
}

// Empties the store without writing anything.
void forget() {
    SlotStore* s = slot_store_instance();
    s->dirty = 0;
    s->open(nullptr);
}

// The next put of a script: a slot byte (0xFF stands for slot 256, which the store refuses), a
// length byte (one of 0xF0 and above makes a length up to 1,100 with the next byte), then that
// many bytes of text, fewer at the end of the input.
bool next_put(const uint8_t* data, size_t size, size_t* pos, uint32_t* slot, std::string* text) {
    if (size - *pos < 2) return false;
    *slot = data[*pos] == 0xFF ? 256u : data[*pos];
    size_t n = data[*pos + 1];
    *pos += 2;
    if (n >= 0xF0) {
        if (*pos >= size) return false;
        n = (((n & 0x0F) << 8) | data[(*pos)++]) % 1101;
    }
    n = std::min(n, size - *pos);
    text->assign(reinterpret_cast<const char*>(data + *pos), n);
    *pos += n;
    return true;
}

// The input read as puts into the store holding the file.
void check_puts(const uint8_t* data, size_t size) {
    SlotStore* store = slot_store_instance();
    forget();
    store->open(scratch_file.c_str());
    if (store->unreadable) {
        forget();
        return;
    }
    const std::vector<uint8_t> file_before = fuzz::read_bytes(scratch_file);
    static char lines_before[SLOT_COUNT][SLOT_TEXT_MAX];
    size_t pos = 0;
    uint32_t slot = 0;
    std::string text;
    for (int n = 0; n < 32 && next_put(data, size, &pos, &slot, &text); ++n) {
        memcpy(lines_before, store->lines, sizeof lines_before);
        const int32_t highest = store->highest;
        const uint8_t dirty = store->dirty;
        RtString t(text.data(), static_cast<uint32_t>(text.size()));
        const double result = slot_store_put(scratch_file.c_str(), slot, &t);
        if (result == 7.0) {
            if (memcmp(lines_before, store->lines, sizeof lines_before) || store->highest != highest ||
                store->dirty != dirty)
                fuzz::finding("a refused put changed the store");
        } else if (result != 0.0 || text != store->lines[slot]) {
            fuzz::finding("a put taken does not read back");
        }
    }
    const bool written = store->dirty;
    const std::vector<std::string> expected = slots_of(*store);
    store->open(nullptr);  // writes the file back
    if (!written && fuzz::read_bytes(scratch_file) != file_before)
        fuzz::finding("puts that changed nothing rewrote the file");
    store->open(scratch_file.c_str());
    if (store->unreadable || slots_of(*store) != expected) fuzz::finding("the puts taken read back differently");
    forget();
}

// Files the store writes through its commands (numbers, texts, gaps, the last slot, a first slot
// starting with a byte-order mark), and each as editors save it again.
void write_seeds(const std::string& folder) {
    const std::string scores = folder + "/scores.txt", settings = folder + "/settings.txt";
    RtString name(scores.c_str());
    for (int i = 0; i < 10; ++i) slot_store_put_number(&name, i, 125000 - i * 9876.5);
    name = RtString(settings.c_str());
    RtString text("Player One \xC3\xA9t\xC3\xA9");
    slot_store_put_at(&name, 0, &text);
    text = RtString("fullscreen=1;volume=0.8");
    slot_store_put_at(&name, 3, &text);
    slot_store_put_number(&name, 255, -1);
    // A first slot that starts with a byte-order mark is written with a mark before it.
    const std::string marked = folder + "/marked.txt";
    name = RtString(marked.c_str());
    text = RtString("\xEF\xBB\xBF" "first");
    slot_store_put_at(&name, 0, &text);
    slot_store_instance()->open(nullptr);
    for (const std::string& f : {scores, settings, marked}) fuzz::write_editor_shapes(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.slots");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SlotStore* store = slot_store_instance();
    {
        fuzz::MemoryInput mem(data, size);
        forget();
        RtString out;
        for (uint32_t slot : {0u, 1u, 255u}) slot_store_get(mem.name, slot, &out);
        forget();
    }
    if (!fuzz::write_bytes(scratch_file, data, size)) return 0;
    forget();
    if (store->open(scratch_file.c_str()) != 0.0) fuzz::finding("a file on disk did not load");
    const std::vector<std::string> first = slots_of(*store);
    const bool unreadable = store->unreadable;
    store->dirty = 1;
    store->open(nullptr);  // writes the file back when it may
    if (unreadable) {
        if (fuzz::read_bytes(scratch_file) != std::vector<uint8_t>(data, data + size))
            fuzz::finding("a file not read whole was written back");
    } else {
        store->open(scratch_file.c_str());
        if (slots_of(*store) != first) fuzz::finding("the file written back reads differently");
        if (store->unreadable) fuzz::finding("the file written back does not read whole");
    }
    forget();
    check_puts(data, size);
    fuzz::trim_error_log();
    return 0;
}
