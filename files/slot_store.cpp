// Slot store loading, lookup and write-back. One file line is always one
// slot: the rest of an over-long line is dropped, so later slots keep their
// numbers, and the file is then never written back over the whole line (nor
// over a line holding a NUL, which ends the slot's text, nor over text past
// the last slot). So a put never stores what would read back otherwise.
#include "files/slot_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error.h"
#include "files/file_read_hold.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"
#include "files/media_archive.h"
#include "files/memory_block.h"
#include "files/store_lock.h"
#include "platform/fs.h"

namespace {

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

bool starts_with_byte_order_mark(const char* text) { return strncmp(text, BYTE_ORDER_MARK, 3) == 0; }

// Whether a line holds anything a get would read: a byte of 32 or more (a get drops the others).
bool holds_text(const char* line, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(line[i]) >= 32) return true;
    return false;
}

void write_back(SlotStore& s) {
    if (!s.file_name[0] || !s.dirty || is_memory_name(s.file_name)) return;
    if (s.unreadable) {
        error_log_appendf("slot file exists but could not be read whole; changes not written: %s\n", s.file_name);
        return;
    }
    FileReplacement file;
    bool ok = file_replacement_begin(&file, s.file_name);
    // The loader skips one byte-order mark at the start of a file, so a first slot that itself
    // starts with one gets a mark written before it.
    if (ok && starts_with_byte_order_mark(s.lines[0])) ok = file.out.write(BYTE_ORDER_MARK, 3);
    for (int32_t n = 0; ok && n <= s.highest; ++n)
        ok = file.out.write_line_checked(s.lines[n], static_cast<int64_t>(strlen(s.lines[n])));
    if (!file_replacement_finish(&file, ok))
        error_log_appendf("slot file could not be written back; %s: %s\n", file_replacement_failure_text(&file),
                          s.file_name);
}

// Whether a text reads back from the file as given: one line (no line feed),
// whole in a slot, its text not ended early by a NUL, and nothing at its end
// that a get removes.
bool reads_back(const RtString* text) {
    if (text->length == 0) return true;
    return text->length < SLOT_TEXT_MAX && !memchr(text->data, '\n', text->length) &&
           !memchr(text->data, '\0', text->length) && static_cast<unsigned char>(text->data[text->length - 1]) >= 32;
}

// Slot numbers arrive as doubles; anything outside 0..2^32-1 (negatives,
// NaN) becomes a number above 255, so it is refused rather than wrapped.
uint32_t slot_number(double slot) {
    if (!(slot > -1.0) || slot >= 4294967296.0) return UINT32_MAX;
    return static_cast<uint32_t>(static_cast<int64_t>(slot));
}

}  // namespace

double SlotStore::open(const char* name) {
    last_error_code = 0;
    if (name && strcmp(name, file_name) == 0) return 0.0;
    write_back(*this);
    memset(lines, 0, sizeof lines);
    dirty = 0;
    unreadable = 0;
    file_name[0] = '\0';
    highest = 0;
    if (!name) return 0.0;
    if (strnlen(name, SLOT_TEXT_MAX) >= SLOT_TEXT_MAX) {
        error_set(ERROR_NO_SUCH_FILE);
        return 3.0;
    }
    strcpy(file_name, name);
    char resolved[MEDIA_NAME_MAX];
    if (!MediaArchive::resolve(media_archive_memory, name, resolved, true)) resolved[0] = '\0';
    // Held from before the open to the end of the read: a writer in place waits for it.
    FileReadHold hold;
    file_read_hold_take(&hold, resolved);
    FileStream s{};
    if (!resolved[0] || !s.open_read_text(resolved)) {
        file_read_hold_release(&hold);
        unreadable = platform_path_kind(name) != PathKind::missing;
        error_set(ERROR_NO_SUCH_FILE);
        return 3.0;
    }
    for (int32_t n = 0; n < SLOT_COUNT; ++n) {
        bool cut = false;
        int32_t length = 0;
        if (!s.read_line_cut(lines[n], SLOT_TEXT_MAX, &cut, &length)) {
            // Stopped before the end, or the file holds more than it stated:
            // only part was loaded, so never write it back.
            if (!s.at_end() || s.holds_more()) unreadable = !is_memory_name(resolved);
            break;
        }
        // A slot holds less than this line, or only its text up to a NUL:
        // writing it back would cut the line.
        if (cut || strlen(lines[n]) != static_cast<size_t>(length)) unreadable = !is_memory_name(resolved);
        highest = n;
    }
    // Lines past the last slot are never loaded, and writing back drops them: only blank ones
    // (nothing a get would read) may go.
    if (highest == SLOT_COUNT - 1) {
        char extra[SLOT_TEXT_MAX];
        bool cut = false;
        int32_t length = 0;
        bool hides = false;
        while (!hides && s.read_line_cut(extra, SLOT_TEXT_MAX, &cut, &length)) hides = cut || holds_text(extra, length);
        if (hides || !s.at_end() || s.holds_more()) unreadable = !is_memory_name(resolved);
    }
    s.close();
    file_read_hold_release(&hold);
    return 0.0;
}

SlotStore* slot_store_instance() {
    // Never destroyed by static destructors: the exit handler writes it back.
    static SlotStore* store = [] {
        auto* s = new SlotStore;
        s->file_name[0] = '\0';
        s->dirty = 0;
        s->open(nullptr);
        atexit(slot_store_save_at_exit);
        return s;
    }();
    return store;
}

double slot_store_get(const char* name, uint32_t slot, RtString* out) {
    const std::lock_guard hold(store_lock());
    last_error_code = 0;
    if (slot >= SLOT_COUNT) {
        string_assign_cstr(out, "NO_DATA");
        error_set(ERROR_OUT_OF_MEMORY);
        return 7.0;
    }
    double r = slot_store_instance()->open(name);
    if (r != 0.0) {
        string_assign_cstr(out, "NO_FILE");
        return r;
    }
    const char* line = slot_store_instance()->lines[slot];
    size_t n = strlen(line);
    while (n > 0 && static_cast<unsigned char>(line[n - 1]) < 32) --n;
    if (n == 0) {
        string_assign_cstr(out, "NO_DATA");
    } else {
        *out = RtString(line, static_cast<uint32_t>(n));
    }
    return 0.0;
}

double slot_store_put(const char* name, uint32_t slot, const RtString* text) {
    const std::lock_guard hold(store_lock());
    last_error_code = 0;
    // Refused before anything changes: a line break, say, would end the slot's
    // line early and move every later slot.
    if (slot >= SLOT_COUNT || !reads_back(text)) {
        error_set(ERROR_OUT_OF_MEMORY);
        return 7.0;
    }
    SlotStore* s = slot_store_instance();
    s->open(name);
    // A name too long to hold leaves the store without one: nothing would be written.
    if (!name || strcmp(name, s->file_name) != 0) {
        error_set(ERROR_NO_SUCH_FILE);
        return 3.0;
    }
    memcpy(s->lines[slot], text->data, text->length);
    s->lines[slot][text->length] = '\0';
    if (static_cast<int32_t>(slot) > s->highest) s->highest = static_cast<int32_t>(slot);
    s->dirty = 1;
    // Kept for this run, but the file that was not read whole is never
    // written back: the caller must not count on it being saved.
    if (s->unreadable) {
        error_set(ERROR_NO_SUCH_FILE);
        return 3.0;
    }
    return 0.0;
}

void slot_store_get_at(const RtString* name, double slot, RtString* out) {
    slot_store_get(name->data, slot_number(slot), out);
}

void slot_store_get_double(const RtString* name, double slot, double* out) {
    RtString value;
    slot_store_get(name->data, slot_number(slot), &value);
    *out = text_to_double(value.data);
}

void slot_store_get_int(const RtString* name, double slot, int32_t* out) {
    RtString value;
    slot_store_get(name->data, slot_number(slot), &value);
    *out = text_to_int(value.data);
}

void slot_store_put_at(const RtString* name, double slot, const RtString* text) {
    slot_store_put(name->data, slot_number(slot), text);
}

void slot_store_put_number(const RtString* name, double slot, double value) {
    RtString text = string_from_double(value);
    slot_store_put(name->data, slot_number(slot), &text);
}

void slot_store_save_at_exit() {
    const std::lock_guard hold(store_lock());
    slot_store_instance()->open(nullptr);
}
