// File channels: typed little-endian values as exact bytes, read back from
// disk and from an archived copy, the end and seek rules, and the fatal ends
// (error 3 or 7, non-zero exit) of reads and writes that cannot be done.
#include "files/file_channels.h"

#include <gtest/gtest.h>
// SDL writes the bitmaps whose headers the typed reads take apart.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/program_end.h"
#include "files/archive_writer.h"
#include "files/media_archive.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"

namespace {

// A fatal end gives exit status 1 for error 3 and error 7 alike, so the code is printed to stderr,
// where the death tests can tell the two apart.
void report_code_at_end() {
    fprintf(stderr, "ended with code %d\n", last_error_code);
}

// Runs body in a child that must end through program_end with the code.
#define EXPECT_ENDS_WITH_CODE(body, code)                                      \
    EXPECT_EXIT(                                                              \
        {                                                                     \
            program_end_set_hook(report_code_at_end);                         \
            body;                                                             \
        },                                                                    \
        ::testing::ExitedWithCode(1), "ended with code " #code "\n")

// The channels are a global array that outlives each test, so TearDown closes them; otherwise one
// left open would change what file_channel_find_free returns in the next test. GoogleTest runs
// TearDown before it destroys the fixture, so the files are closed while tmp still exists.
struct Channels : ::testing::Test {
    TempFolder tmp;
    void TearDown() override {
        for (uint32_t c = 0; c < FILE_CHANNEL_COUNT; ++c) file_channels[c].close();
    }
    void write_bytes(const std::string& name, const std::string& bytes) { write_file(tmp / name, bytes); }
    // Mode 1 reads, 0 writes a new file and -1 appends. A failure comes back as false with the
    // reason in last_error_code, and doesn't end the program.
    bool open(uint32_t channel, const std::string& name, int32_t mode) {
        RtString path = text(tmp / name);
        return file_channel_open(channel, &path, mode);
    }
};

// Every typed value, the bytes it must give, and a check of reading it back.
struct TypedCase {
    const char* what;
    // Plain function pointers are enough because the lambdas in the table capture nothing; the
    // channel number is their only input.
    void (*write)(uint32_t);
    // Rows whose bytes include a zero must build this with an explicit length, or the literal
    // would be cut at the first NUL.
    std::string bytes;
    void (*check)(uint32_t);
};

// The order of rows matters: their bytes are joined into one file and read back in the same
// sequence, so a row's check must consume exactly what its write produced. For example 513 is
// 0x0201 and gives 01 02, and 1.5 is 0x3FC00000 and gives 00 00 C0 3F. The bytes FF FF appear
// twice, to show that u16 reads 65535 where i16 reads -1.
const TypedCase TYPED[] = {
    {"u16 513", [](uint32_t c) { file_channel_write_u16(c, 513); }, std::string("\x01\x02", 2),
     [](uint32_t c) { int32_t v; file_channel_read_u16(c, &v); EXPECT_EQ(v, 513); }},
    {"float 1.5", [](uint32_t c) { file_channel_write_float(c, 1.5); }, std::string("\x00\x00\xC0\x3F", 4),
     [](uint32_t c) { double v; file_channel_read_float(c, &v); EXPECT_EQ(v, 1.5); }},
    {"double -2.25", [](uint32_t c) { file_channel_write_double(c, -2.25); }, std::string("\0\0\0\0\0\0\x02\xC0", 8),
     [](uint32_t c) { double v; file_channel_read_double(c, &v); EXPECT_EQ(v, -2.25); }},
    {"u32 0x11223344", [](uint32_t c) { file_channel_write_u32(c, 0x11223344u); }, "\x44\x33\x22\x11",
     [](uint32_t c) { uint32_t v; file_channel_read_u32(c, &v); EXPECT_EQ(v, 0x11223344u); }},
    {"i32 -2", [](uint32_t c) { file_channel_write_i32(c, -2); }, "\xFE\xFF\xFF\xFF",
     [](uint32_t c) { int32_t v; file_channel_read_i32(c, &v); EXPECT_EQ(v, -2); }},
    {"u16 65535", [](uint32_t c) { file_channel_write_u16(c, 65535); }, "\xFF\xFF",
     [](uint32_t c) { int32_t v; file_channel_read_u16(c, &v); EXPECT_EQ(v, 65535); }},
    {"i16 -1", [](uint32_t c) { file_channel_write_i16(c, -1); }, "\xFF\xFF",
     [](uint32_t c) { int32_t v; file_channel_read_i16(c, &v); EXPECT_EQ(v, -1); }},
    {"u8 255", [](uint32_t c) { file_channel_write_u8(c, 255); }, "\xFF",
     [](uint32_t c) { int32_t v; file_channel_read_u8(c, &v); EXPECT_EQ(v, 255); }},
    {"i8 -1", [](uint32_t c) { file_channel_write_i8(c, -1); }, "\xFF",
     [](uint32_t c) { int32_t v; file_channel_read_i8(c, &v); EXPECT_EQ(v, -1); }},
    {"i8 of 0x80", [](uint32_t c) { file_channel_write_i8(c, 128); }, "\x80",
     [](uint32_t c) { int32_t v; file_channel_read_i8(c, &v); EXPECT_EQ(v, -128); }},
};

}  // namespace

TEST_F(Channels, TypedValuesAreExactLittleEndianBytesFromDiskAndArchive) {
    std::string all;
    for (const TypedCase& t : TYPED) {
        // Opening with mode 0 discards the previous row's content, so the file holds a single
        // value when it is compared.
        ASSERT_TRUE(open(0, "one.bin", 0));
        t.write(0);
        file_channel_close(0);
        EXPECT_EQ(read_file(tmp / "one.bin"), t.bytes) << t.what;
        all += t.bytes;
    }
    write_bytes("all.bin", all);
    std::string error;
    // The joined file stands in for the executable: the archive is added behind it, and the same
    // bytes are also stored as an entry. This lets one set of checks run against both sources.
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "all.bin").c_str(),
                                         {{"archived.bin", {all.begin(), all.end()}}}, &error))
        << error;
    media_archives_startup();
    RtString game = text(tmp / "game");
    media_archives_set_file(&game, &game);
    for (const char* name : {"all.bin", "archived.bin"}) {
        // No archived.bin exists in the temporary folder, so this open can succeed only through
        // the archive, which is found by the last part of the path. Such a channel reads from
        // memory, as the next check confirms.
        ASSERT_TRUE(open(1, name, 1)) << name;
        EXPECT_EQ(file_channels[1].is_memory(), std::string(name) == "archived.bin");
        for (const TypedCase& t : TYPED) t.check(1);
        // True only if the checks together consumed all 29 bytes, so a read of the wrong width
        // would show up here.
        EXPECT_TRUE(file_channel_at_end(1));
        file_channel_close(1);
    }
    media_archives_shutdown();
}

TEST_F(Channels, EndSeekPositionAndFreeChannels) {
    write_bytes("three.bin", "abc");
    EXPECT_EQ(file_channel_find_free(), 0);
    ASSERT_TRUE(open(0, "three.bin", 1));
    EXPECT_FALSE(file_channel_at_end(0));
    RtString out;
    file_channel_read_text(0, &out, 3);
    EXPECT_EQ(str(out), "abc");
    // The end is reported as soon as the last byte has been read; unlike feof, it needs no failed
    // read first.
    EXPECT_TRUE(file_channel_at_end(0));
    ASSERT_TRUE(open(1, "ten.bin", 0));
    EXPECT_EQ(file_channel_find_free(), 2);
    // Channels 0 and 1 are already open, so these six fill the remaining places of the eight, and
    // the search for a free one must give -1. Several channels may read the same file at once.
    for (uint32_t c = 2; c < 8; ++c) ASSERT_TRUE(open(c, "three.bin", 1));
    EXPECT_EQ(file_channel_find_free(), -1);
    file_channel_close(5);
    EXPECT_EQ(file_channel_find_free(), 5);

    write_bytes("ten.bin", "0123456789");
    // Channel 2 still holds three.bin; opening it again replaces that file without a separate
    // close.
    ASSERT_TRUE(open(2, "ten.bin", 1));
    // The last argument picks the origin: -1 the end, 1 the current position, 0 the start. From 10
    // bytes, -4 lands on 6, then -2 from there lands on 4, where the digit '4' is stored.
    file_channel_seek(2, -4, -1);
    EXPECT_EQ(file_channel_position(2), 6u);
    file_channel_seek(2, -2, 1);
    EXPECT_EQ(file_channel_position(2), 4u);
    int32_t v;
    file_channel_read_u8(2, &v);
    EXPECT_EQ(v, '4');
    // Seeking beyond the last byte is accepted and counts as being at the end.
    file_channel_seek(2, 100, 0);
    EXPECT_TRUE(file_channel_at_end(2));

    // Appending: position and size stay 0, the bytes go to the end.
    ASSERT_TRUE(open(3, "ten.bin", -1));
    RtString ten = text("ABCDEFGHIJ");
    file_channel_write_text(3, &ten);
    EXPECT_EQ(file_channel_position(3), 0u);
    EXPECT_TRUE(file_channel_at_end(3));
    // The channel is closed before the file is compared, so that everything written has reached
    // the disk.
    file_channel_close(3);
    EXPECT_EQ(read_file(tmp / "ten.bin"), "0123456789ABCDEFGHIJ");
}

TEST_F(Channels, TextAndLines) {
    write_bytes("nul.bin", std::string("a\0bcd", 5));
    ASSERT_TRUE(open(0, "nul.bin", 1));
    // The old text shows that a read replaces the string instead of adding to it.
    RtString out = text("previous");
    file_channel_read_text(0, &out, 5);
    EXPECT_EQ(out.length, 5u);
    EXPECT_EQ(std::string(out.data, 5), std::string("a\0bcd", 5));
    // All 5 bytes are used up by now, so a request for 0 bytes at the end must give an empty
    // string and not count as an impossible read.
    file_channel_read_text(0, &out, 0);
    EXPECT_EQ(out.length, 0u);

    ASSERT_TRUE(open(1, "lines.txt", 0));
    for (const char* line : {"first", "", "  42abc", "-2.5e1"}) {
        RtString l = text(line);
        file_channel_write_line(1, &l);
    }
    file_channel_close(1);
    EXPECT_EQ(read_file(tmp / "lines.txt"), "first\r\n\r\n  42abc\r\n-2.5e1\r\n");
    ASSERT_TRUE(open(1, "lines.txt", 1));
    // The CR LF that write_line added is removed again, so an empty line comes back with length 0.
    file_channel_read_line(1, &out);
    EXPECT_STREQ(out.data, "first");
    file_channel_read_line(1, &out);
    EXPECT_EQ(out.length, 0u);
    int32_t i;
    // The number is taken from the front of the line: leading blanks are skipped and parsing stops
    // at the first letter, so "  42abc" gives 42. The rest of the line is consumed too, as the
    // next read starts at "-2.5e1".
    file_channel_read_line_int(1, &i);
    EXPECT_EQ(i, 42);
    double d;
    file_channel_read_line_double(1, &d);
    EXPECT_EQ(d, -25.0);
}

TEST_F(Channels, OpenFailuresSetTheirCodeAndNeverEnd) {
    RtString missing = text(tmp / "missing.bin");
    EXPECT_FALSE(file_channel_open(0, &missing, 1));
    EXPECT_EQ(last_error_code, 3);
    MemoryBlock* b = block_of("block");
    RtString mem = text(name_of(b));
    // Memory blocks can't be written or appended to, even while they are live; both modes fail
    // with error 3.
    EXPECT_FALSE(file_channel_open(0, &mem, 0));
    EXPECT_EQ(last_error_code, 3);
    EXPECT_FALSE(file_channel_open(0, &mem, -1));
    EXPECT_EQ(last_error_code, 3);
    EXPECT_TRUE(file_channel_open(0, &mem, 1));  // readers take live blocks
    // A successful open clears the code left by the failures before it.
    EXPECT_EQ(last_error_code, 0);
    file_channel_close(0);
    memory_block_release(b);
    EXPECT_FALSE(file_channel_open(8, &missing, 1));
    EXPECT_EQ(last_error_code, 7);
    // Cleared so that the 7 checked below can only come from file_channel_at_end. That call
    // answers true for a channel out of range, so a loop that reads until the end would stop.
    last_error_code = 0;
    EXPECT_TRUE(file_channel_at_end(8));
    EXPECT_EQ(last_error_code, 7);
    std::filesystem::create_directory(tmp / "folder");
    RtString folder = text(tmp / "folder");
    EXPECT_FALSE(file_channel_open(0, &folder, 1));
}

TEST_F(Channels, CloseAllClosesEveryChannelThenCallsTheExitHook) {
    write_bytes("f.bin", "x");
    // Opens 0, 3 and 6, leaving gaps, so closing has to go past channels that aren't open.
    for (uint32_t c = 0; c < 8; c += 3) ASSERT_TRUE(open(c, "f.bin", 1));
    // The hook is a lambda without captures, so its counter must be static; it is reset by hand
    // because a static keeps its value if the test is repeated in one process.
    static int hook_calls;
    hook_calls = 0;
    // The checks inside the hook prove the order: by the time it runs, the channels are already
    // closed.
    file_channels_set_exit_hook([] {
        ++hook_calls;
        EXPECT_EQ(file_channel_find_free(), 0);
        for (const FileStream& s : file_channels) EXPECT_FALSE(s.is_open());
    });
    file_channels_close_all();
    EXPECT_EQ(hook_calls, 1);
    // The hook is global, so it is removed before another test can trigger it.
    file_channels_set_exit_hook(nullptr);
}

TEST_F(Channels, ImpossibleReadsAndWritesEndTheProgram) {
    write_bytes("three.bin", "abc");
    // Each body runs in a child process, so the files it opens and the end it causes leave this
    // process's channels untouched.
    EXPECT_ENDS_WITH_CODE(
        {
            open(0, "three.bin", 1);
            RtString out;
            file_channel_read_text(0, &out, 3);
            int32_t v;
            file_channel_read_u8(0, &v);
        },
        3);
    EXPECT_ENDS_WITH_CODE(
        {
            open(0, "three.bin", 1);
            uint32_t v;
            file_channel_read_u32(0, &v);  // 3 bytes left of 4
        },
        3);
    EXPECT_ENDS_WITH_CODE(
        {
            open(0, "three.bin", 1);
            RtString out;
            file_channel_read_text(0, &out, 0x7FFFFFFF);  // no 2 GiB buffer first
        },
        3);
    // The file has no line end, so the first read returns the rest, "abc"; only the second finds
    // nothing left and ends the program.
    EXPECT_ENDS_WITH_CODE(
        {
            open(0, "three.bin", 1);
            RtString out;
            file_channel_read_line(0, &out);
            file_channel_read_line(0, &out);
        },
        3);
    EXPECT_ENDS_WITH_CODE(file_channel_write_i32(4, 1), 3);
    // Unlike an empty text, an empty line still has its CR LF to write, so it needs an open
    // channel.
    EXPECT_ENDS_WITH_CODE(
        {
            RtString empty;
            file_channel_write_line(4, &empty);
        },
        3);
    EXPECT_ENDS_WITH_CODE(
        {
            open(0, "three.bin", 1);
            file_channel_write_u8(0, 1);  // opened for reading only
        },
        3);
    // A channel number out of range gives 7; a valid but closed channel gives 3 in the cases
    // above.
    EXPECT_ENDS_WITH_CODE(file_channel_close(8), 7);
    EXPECT_ENDS_WITH_CODE(file_channel_write_u8(9, 1), 7);
    // An empty text on a closed channel writes nothing and does not end.
    RtString empty;
    file_channel_write_text(4, &empty);
}

TEST_F(Channels, TypedReadsOfAnExecutableHeaderNoOneHereWrote) {
    // On Linux this path is a link to the running program, so the reads see a file made by other
    // tools.
    const char* elf = "/proc/self/exe";  // this test binary, as the linker wrote it
    RtString path = text(elf);
    ASSERT_TRUE(file_channel_open(0, &path, 1));
    uint32_t magic;
    file_channel_read_u32(0, &magic);
    EXPECT_EQ(magic, 0x464C457Fu);  // 0x7F 'E' 'L' 'F'
    int32_t elf_class;
    file_channel_read_u8(0, &elf_class);
    EXPECT_EQ(elf_class, 2);  // 64-bit
    // Absolute offset 18 holds the machine field of an ELF header, a 16-bit value; 5 bytes have
    // been read so far.
    file_channel_seek(0, 18, 0);
    int32_t machine;
    file_channel_read_u16(0, &machine);
    EXPECT_NE(machine, 0);
    // The link is resolved first, so the channel's size is compared with that of the real file.
    EXPECT_EQ(file_channels[0].size, std::filesystem::file_size(std::filesystem::canonical(elf)));
}

TEST_F(Channels, ADamagedArchivedFileIsNoSuchFile) {
    std::string error;
    write_bytes("plain", "exe");
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "plain").c_str(),
                                         {{"map.txt", {'m', 'a', 'p', '\n'}}}, &error))
        << error;
    std::string game = read_file(tmp / "game");
    game[3 + 4] ^= 0x40;  // the first byte of the entry's stream
    // Written back before the archive is registered, so the damage is there from the first lookup.
    write_bytes("game", game);
    media_archives_startup();
    RtString exe = text(tmp / "game");
    media_archives_set_file(&exe, &exe);
    RtString map = text("Media/data/map.txt");
    EXPECT_FALSE(file_channel_open(0, &map, 1));
    EXPECT_EQ(last_error_code, 3);
    // The failed open must also leave the channel closed, not holding a half-unpacked entry.
    EXPECT_FALSE(file_channels[0].is_open());
    media_archives_shutdown();
}

// Bitmaps written by SDL, not by this project: paletted and true-colour, at widths whose rows
// need padding.
TEST_F(Channels, TypedReadsOfBitmapHeadersNoOneHereWrote) {
    const struct {
        const char* name;
        Uint32 format;
        int width, height;
    } bitmaps[] = {{"paletted.bmp", SDL_PIXELFORMAT_INDEX8, 37, 5}, {"rgb.bmp", SDL_PIXELFORMAT_RGB24, 13, 9},
                   {"one.bmp", SDL_PIXELFORMAT_INDEX8, 1, 1}};
    for (const auto& b : bitmaps) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, b.width, b.height, 24, b.format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_SaveBMP(surface, (tmp / b.name).c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(surface);
    }
    for (const auto& b : bitmaps) {
        const char* name = b.name;
        RtString path = text(tmp / name);
        ASSERT_TRUE(file_channel_open(0, &path, 1)) << name;
        int32_t magic, planes, bits;
        uint32_t declared_size, data_offset, header_size;
        int32_t width, height;
        file_channel_read_u16(0, &magic);
        file_channel_read_u32(0, &declared_size);
        // Skipped relative to the current position: 2 + 4 bytes are read so far, so the next read
        // starts at 10.
        file_channel_seek(0, 4, 1);  // reserved
        file_channel_read_u32(0, &data_offset);
        file_channel_read_u32(0, &header_size);
        file_channel_read_i32(0, &width);
        file_channel_read_i32(0, &height);
        file_channel_read_u16(0, &planes);
        file_channel_read_u16(0, &bits);
        EXPECT_EQ(magic, 0x4D42) << name;  // "BM"
        EXPECT_EQ(header_size, 40u) << name;
        EXPECT_EQ(planes, 1) << name;
        // The fields read and skipped add up to 2 + 4 + 4 + 4 + 4 + 4 + 4 + 2 + 2 = 30 bytes.
        EXPECT_EQ(file_channel_position(0), 30u) << name;
        EXPECT_EQ(width, b.width) << name;
        EXPECT_EQ(height, b.height) << name;
        // Rows padded to 4 bytes end where the header says.
        const uint32_t row = static_cast<uint32_t>((width * bits + 31) / 32 * 4);
        // At 37 pixels of 8 bits a row has 296 bits; (296 + 31) / 32 is 10 words, so 40 bytes
        // instead of 37. At 13 pixels of 24 bits, 39 bytes also become 40, and a single 8-bit
        // pixel takes 4.
        EXPECT_EQ(data_offset + row * static_cast<uint32_t>(height), declared_size) << name;
        EXPECT_LE(declared_size, file_channels[0].size) << name;
        file_channel_close(0);
    }
}
