// libFuzzer target over the slot store: each input is loaded from a "mem://" block and from a disk
// file; the disk copy is then written back and loaded again, and must give the same slots (unless
// the store judged the file not read whole, when it must leave the file as it was).
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes slot files made by the store itself and exits.
#include <cstdint>
#include <cstdlib>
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

// Files the store writes through its commands: numbers, texts, gaps and the last slot.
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
    slot_store_instance()->open(nullptr);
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
    }
    forget();
    fuzz::trim_error_log();
    return 0;
}
