// libFuzzer target over the file channels' reads: each input is opened on one channel as a
// "mem://" block and on another as a disk file, and read by a walk of typed reads, lines and raw
// text whose next step is picked by the byte under the read position. Every typed value must be
// the little-endian value of the bytes read, and both channels must agree. A read is only asked
// for when the data holds it: past the end a read ends the program by design.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes files made by the channels' writers and exits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_channels.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

uint64_t le_bits(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// One typed read on a channel, checked against the bytes at its position. False when the channel
// could not hold it, so the walk stops.
bool typed_read(uint32_t channel, int kind, const uint8_t* data, size_t size) {
    static const int widths[] = {1, 1, 2, 2, 4, 4, 4, 8};
    const int n = widths[kind];
    const uint64_t at = file_channel_position(channel);
    if (at > size || size - at < uint64_t(n)) return false;
    const uint64_t bits = le_bits(data + at, n);
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    bool ok = true;
    switch (kind) {
        case 0: file_channel_read_u8(channel, &i), ok = i == int32_t(uint8_t(bits)); break;
        case 1: file_channel_read_i8(channel, &i), ok = i == int32_t(int8_t(bits)); break;
        case 2: file_channel_read_u16(channel, &i), ok = i == int32_t(uint16_t(bits)); break;
        case 3: file_channel_read_i16(channel, &i), ok = i == int32_t(int16_t(bits)); break;
        case 4: file_channel_read_u32(channel, &u), ok = u == uint32_t(bits); break;
        case 5: file_channel_read_i32(channel, &i), ok = i == int32_t(uint32_t(bits)); break;
        case 6: {
            file_channel_read_float(channel, &d);
            float f;
            const uint32_t b = uint32_t(bits);
            std::memcpy(&f, &b, 4);
            ok = same_number(d, double(f));
            break;
        }
        default: {
            file_channel_read_double(channel, &d);
            double e;
            std::memcpy(&e, &bits, 8);
            ok = same_number(d, e);
        }
    }
    if (!ok) fuzz::finding("a typed read differs from the bytes it read");
    if (file_channel_position(channel) != at + uint64_t(n)) fuzz::finding("a typed read moved by the wrong count");
    return true;
}

// Walks one channel over the data; the steps taken, so the two channels can be compared.
std::string walk(uint32_t channel, const uint8_t* data, size_t size) {
    std::string trace;
    for (int step = 0; step < 200 && !file_channel_at_end(channel); ++step) {
        const uint64_t at = file_channel_position(channel);
        const uint8_t pick = data[at];
        RtString text;
        if (pick < 0xC0) {
            if (!typed_read(channel, pick % 8, data, size)) break;
        } else if (pick < 0xD0) {
            file_channel_read_line(channel, &text);
        } else if (pick < 0xD8) {
            int32_t v;
            file_channel_read_line_int(channel, &v);
            trace += std::to_string(v);
        } else if (pick < 0xE0) {
            double v;
            file_channel_read_line_double(channel, &v);
            trace += std::to_string(v);
        } else if (pick < 0xF0) {
            const int32_t count = int32_t(pick & 15) + 1;
            if (size - at < uint64_t(count)) break;
            file_channel_read_text(channel, &text, count);
            if (text.length != uint32_t(count) || std::memcmp(text.data, data + at, size_t(count)) != 0)
                fuzz::finding("raw text differs from the bytes read");
        } else {
            // Back to an earlier byte, so a walk can read the same bytes as another type.
            file_channel_seek(channel, int64_t(at / 2), 0);
        }
        trace += text.data;
        trace += ':' + std::to_string(file_channel_position(channel)) + ' ';
    }
    return trace;
}

// Files written through the channels: every typed value, lines and raw text.
void write_seeds(const std::string& folder) {
    const std::string path = folder + "/typed.bin";
    RtString name(path.c_str()), line("Dunewalker save 1"), raw("\x01\x02 raw \xFF");
    if (!file_channel_open(0, &name, 0)) return;
    file_channel_write_line(0, &line);
    file_channel_write_u8(0, 200);
    file_channel_write_i8(0, -3);
    file_channel_write_u16(0, 51234);
    file_channel_write_i16(0, -1234);
    file_channel_write_u32(0, 4000000000u);
    file_channel_write_i32(0, -123456789);
    file_channel_write_float(0, 3.25);
    file_channel_write_double(0, -1.0 / 3);
    file_channel_write_text(0, &raw);
    RtString number("12345"), fraction("-0.125");
    file_channel_write_line(0, &number);
    file_channel_write_line(0, &fraction);
    file_channel_close(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.chan");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::write_bytes(scratch_file, data, size)) return 0;
    fuzz::MemoryInput mem(data, size);
    RtString mem_name(mem.name), disk_name(scratch_file.c_str());
    if (!file_channel_open(0, &mem_name, 1) || !file_channel_open(1, &disk_name, 1))
        fuzz::finding("a readable input did not open");
    if (walk(0, data, size) != walk(1, data, size)) fuzz::finding("memory and disk channels read differently");
    file_channel_close(0);
    file_channel_close(1);
    return 0;
}
