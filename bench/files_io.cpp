// Files benchmarks, each beside the baseline a user would pick instead:
// unpacking an archived entry against bare liblzo2 and memcpy, a lookup in an
// archive of 500 entries against reading the directory field by field, and
// read_line over 10 MB against fgets and std::getline, typed channel
// reads against fread, and a save of 64 KiB, replaced or written over in place,
// against a plain truncate, write and flush.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include "files/archive_writer.h"
#include "files/file_channels.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"
#include "files/media_archive.h"
#include "files/memory_block.h"
#include "files/packer.h"
#include "platform/fs.h"

namespace {

// Input data and files shared by the benchmarks, built once through fixture(). The files live in a
// temporary directory of their own, which the destructor deletes. Fixed seeds and counters make
// the generated parts the same on each run.
struct Fixture {
    std::filesystem::path dir;
    std::vector<uint8_t> text;    // compressible: license text, repeated to 1 MiB
    std::vector<uint8_t> noise;   // incompressible: 1 MiB of random bytes
    std::vector<uint8_t> text_packed, noise_packed;
    std::string archive_big;      // two entries: text.txt, noise.bin
    std::string archive_500;      // 500 small entries
    std::string lines_file;       // 10 MB of text lines

    Fixture() {
        std::string templ = (std::filesystem::temp_directory_path() / "tarmino-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of
        // templ and not a constant string.
        dir = mkdtemp(templ.data());
        std::string seed;
        std::ifstream gpl("/usr/share/common-licenses/GPL-3", std::ios::binary);
        seed.assign(std::istreambuf_iterator<char>(gpl), std::istreambuf_iterator<char>());
        // When the license file can't be read, the seed is 2,000 generated lines instead. Their
        // numbers jump about, since i * 7919 % 1000 gives 0, 919, 838 and so on, so the text is
        // repetitive without being one repeated line.
        if (seed.empty())
            for (int i = 0; i < 2000; ++i) seed += "line " + std::to_string(i * 7919 % 1000) + " of some game text\n";
        while (text.size() < (1u << 20)) text.insert(text.end(), seed.begin(), seed.end());
        // The loop appends whole copies of the seed and usually overshoots; this cuts the text to
        // exactly 1 MiB, the same size as the noise.
        text.resize(1u << 20);
        std::mt19937 rng(1);
        noise.resize(1u << 20);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        // Packing happens here, once, so the unpacking benchmarks time no compression.
        text_packed = pack(text);
        noise_packed = pack(noise);

        std::string error;
        std::string exe = (dir / "exe").string();
        std::ofstream(exe) << "pretend executable";
        archive_big = (dir / "game_big").string();
        archive_write_executable(archive_big.c_str(), exe.c_str(), {{"text.txt", text}, {"noise.bin", noise}}, &error);
        std::vector<ArchiveInput> many;
        // Entry i holds 64 bytes of the value i cut to eight bits, so contents repeat after 256
        // entries (entry 499 is filled with 243) while names stay distinct.
        for (int i = 0; i < 500; ++i)
            many.push_back({"sprite_" + std::to_string(i) + ".png", std::vector<uint8_t>(64, static_cast<uint8_t>(i))});
        archive_500 = (dir / "game_500").string();
        archive_write_executable(archive_500.c_str(), exe.c_str(), many, &error);

        lines_file = (dir / "lines.txt").string();
        std::ofstream out(lines_file, std::ios::binary);
        size_t written = 0;
        // Two lines in three end in CRLF and the others in a bare LF, so readers must handle both
        // endings. The loop stops after the line that reaches 10,000,000 bytes, so the file can be
        // slightly longer than that.
        for (int i = 0; written < 10u * 1000 * 1000; ++i) {
            std::string line = "entry " + std::to_string(i) + " = " + std::string(static_cast<size_t>(rng() % 80), 'x') +
                               (i % 3 ? "\r\n" : "\n");
            out << line;
            written += line.size();
        }
    }
    ~Fixture() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec, where the other overload
        // would throw out of a destructor.
        std::filesystem::remove_all(dir, ec);
        media_archives_shutdown();
    }
    // Compresses one buffer. The result is copied out of p.out before p.reset(), so the returned
    // vector doesn't depend on the packer's own buffer.
    static std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
        Packer p{};
        int32_t n = p.pack(in.data(), static_cast<int32_t>(in.size()));
        std::vector<uint8_t> out(p.out, p.out + n);
        p.reset();
        return out;
    }
};

// Constructed on the first call and destroyed at normal program exit, which is when the temporary
// directory goes away.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The same index must be used with input_of and packed_of, because callers take the unpacked size
// from one and the compressed bytes from the other. Zero selects the text; other values select the
// noise.
const std::vector<uint8_t>& input_of(int which) { return which ? fixture().noise : fixture().text; }
const std::vector<uint8_t>& packed_of(int which) { return which ? fixture().noise_packed : fixture().text_packed; }

// ---- unpacking -----------------------------------------------------------

void BM_Unpack_Packer(benchmark::State& state) {
    const auto& packed = packed_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new Packer is set up and reset in each iteration, so its set-up and clean-up count
        // towards the time, unlike in the bare LZO run, which reuses one output buffer.
        Packer p{};
        benchmark::DoNotOptimize(p.unpack(packed.data(), static_cast<int32_t>(packed.size())));
        p.reset();
    }
    // The rate counts unpacked bytes, not packed ones, so it compares directly with the LZO and
    // memcpy figures.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input_of(static_cast<int>(state.range(0))).size()));
}

void BM_Unpack_BareLzoSafe(benchmark::State& state) {
    const auto& packed = packed_of(static_cast<int>(state.range(0)));
    const size_t size = input_of(static_cast<int>(state.range(0))).size();
    std::vector<uint8_t> out(size);
    lzo_init();
    for (auto _ : state) {
        // n is passed in as the room in out and comes back as the number of bytes produced, so it
        // must be set again before each call.
        lzo_uint n = size;
        // The LZO stream starts after the first four bytes of the packed data, so both pointer and
        // length skip them. The work memory argument may be null because LZO1X decompression needs
        // none.
        lzo1x_decompress_safe(packed.data() + 4, packed.size() - 4, out.data(), &n, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_Unpack_Memcpy(benchmark::State& state) {
    const auto& in = input_of(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// End to end: open the archive, find the entry, read and unpack it.
void BM_Unpack_ResolveFromArchive(benchmark::State& state) {
    // One record serves all iterations and is released once, after the loop, so anything resolve
    // keeps in it carries over from one iteration to the next.
    MediaArchive rec{1, {}, {}, nullptr};
    strcpy(rec.archive_path, fixture().archive_big.c_str());
    const char* name = state.range(0) ? "noise.bin" : "text.txt";
    char out[MEDIA_NAME_MAX];
    for (auto _ : state) benchmark::DoNotOptimize(MediaArchive::resolve(&rec, name, out, true));
    rec.release();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input_of(static_cast<int>(state.range(0))).size()));
}

// ---- lookup in 500 entries -------------------------------------------------

void BM_Lookup500_Resolve(benchmark::State& state) {
    MediaArchive rec{1, {}, {}, nullptr};
    strcpy(rec.archive_path, fixture().archive_500.c_str());
    char out[MEDIA_NAME_MAX];
    for (auto _ : state) benchmark::DoNotOptimize(MediaArchive::resolve(&rec, "sprite_499.png", out, true));
    rec.release();
}

// The directory read as the format was first read: one system read per
// field (length, name, offset and size) of every entry, then the entry.
void BM_Lookup500_FieldByFieldReads(benchmark::State& state) {
    // This is the last of the 500 entries handed to the archive writer. A scan in that order has
    // to step over the other 499 first.
    const char* want = "sprite_499.png";
    for (auto _ : state) {
        int fd = platform_file_open_read(fixture().archive_500.c_str());
        const int64_t S = platform_file_size(fd);
        // The last seven bytes of the file end with a four-byte directory offset, read here in the
        // machine's own byte order.
        uint8_t trailer[7];
        platform_file_pread(fd, trailer, 7, static_cast<uint64_t>(S - 7));
        int32_t d;
        memcpy(&d, trailer + 3, 4);
        // A negative offset counts back from the end of the file and any other counts from its
        // start: with S = 10000, d = -3000 gives 7000. The sign of d also decides how the entry
        // offsets in op[0] are read further down.
        uint64_t at = static_cast<uint64_t>(d < 0 ? S + d : d);
        bool found = false;
        for (;;) {
            uint8_t len = 0;
            // A zero length byte marks the end of the directory; a failed read ends the scan too,
            // leaving found false.
            if (platform_file_pread(fd, &len, 1, at) != 1 || len == 0) break;
            // The length is a single byte, at most 255, so 256 bytes always leave room for the
            // terminator.
            char name[256];
            platform_file_pread(fd, name, len, at + 1);
            name[len] = '\0';
            // op[0] is where the packed entry lies and op[1] is its packed size in bytes.
            int32_t op[2];
            platform_file_pread(fd, op, 8, at + 1 + len);
            // Moves past the length byte, the name and the two 32-bit fields. For "sprite_499.png"
            // that is 1 + 14 + 8 = 23 bytes.
            at += 1 + len + 8;
            if (strcasecmp(name, want) == 0) {
                std::vector<uint8_t> packed(static_cast<size_t>(op[1]));
                platform_file_pread(fd, packed.data(), packed.size(), static_cast<uint64_t>(d < 0 ? S + op[0] : op[0]));
                Packer p{};
                found = p.unpack(packed.data(), op[1]) > 0;
                p.reset();
                break;
            }
        }
        platform_file_close(fd);
        benchmark::DoNotOptimize(found);
    }
}

// ---- read_line over 10 MB ------------------------------------------------------

void BM_ReadLine_FileStreamDisk(benchmark::State& state) {
    char buf[1024];
    for (auto _ : state) {
        FileStream s{};
        // The file is opened and closed in each iteration, as in the fgets and getline runs, so
        // that cost is part of every figure.
        s.open_read(fixture().lines_file.c_str());
        int64_t n = 0;
        while (s.read_line(buf, 1024)) ++n;
        s.close();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(fixture().lines_file)));
}

void BM_ReadLine_FileStreamMemory(benchmark::State& state) {
    std::ifstream in(fixture().lines_file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* data = new uint8_t[all.size()];
    memcpy(data, all.data(), all.size());
    MemoryBlock* block = memory_block_adopt(data, all.size());
    char name[MEMORY_NAME_MAX];
    // The block is given a name that open_read accepts in place of a path, so the same read_line
    // loop runs over memory with no disk file behind it.
    memory_block_name(block, name);
    char buf[1024];
    for (auto _ : state) {
        FileStream s{};
        s.open_read(name);
        int64_t n = 0;
        while (s.read_line(buf, 1024)) ++n;
        s.close();
        benchmark::DoNotOptimize(n);
    }
    // Released only after the loop, because each iteration opens the block again by its name.
    memory_block_release(block);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

void BM_ReadLine_Fgets(benchmark::State& state) {
    char buf[1024];
    for (auto _ : state) {
        FILE* f = fopen(fixture().lines_file.c_str(), "rb");
        int64_t n = 0;
        while (fgets(buf, sizeof buf, f)) {
            size_t len = strlen(buf);  // the same result: no CR, no LF
            // The LF must go first, since it hides the CR: "ab\r\n" shrinks from 4 to 3 characters
            // here and to 2 on the next line. The length checks keep buf[len - 1] in range once
            // the line is empty.
            if (len && buf[len - 1] == '\n') buf[--len] = '\0';
            if (len && buf[len - 1] == '\r') buf[--len] = '\0';
            ++n;
        }
        fclose(f);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(fixture().lines_file)));
}

void BM_ReadLine_StdGetline(benchmark::State& state) {
    std::string line;
    for (auto _ : state) {
        std::ifstream in(fixture().lines_file, std::ios::binary);
        int64_t n = 0;
        while (std::getline(in, line)) {
            // getline removes the LF but leaves the CR of a CRLF ending, so it is dropped here to
            // match the other readers.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(fixture().lines_file)));
}

// ---- typed reads: 1 MiB as 262144 u32 values ------------------------------------

void BM_TypedU32_Channel(benchmark::State& state) {
    std::string path = (fixture().dir / "values.bin").string();
    // Whichever typed-read benchmark runs first writes the file, and the other reuses it. The
    // temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fixture().noise.data()), 1 << 20);
    RtString name(path.c_str());
    for (auto _ : state) {
        file_channel_open(0, &name, 1);
        uint32_t sum = 0, v;
        for (int i = 0; i < (1 << 18); ++i) {
            file_channel_read_u32(0, &v);
            // The unsigned sum may wrap, which is well defined; it exists only so that the values
            // read are used.
            sum += v;
        }
        file_channel_close(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

void BM_TypedU32_Fread(benchmark::State& state) {
    std::string path = (fixture().dir / "values.bin").string();
    if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fixture().noise.data()), 1 << 20);
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        uint32_t sum = 0, v;
        for (int i = 0; i < (1 << 18); ++i) {
            // Each value takes its own fread call, to match the one call per value on the channel
            // side.
            if (fread(&v, 4, 1, f) != 1) break;
            sum += v;
        }
        fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

}  // namespace

// Argument 0: 1 MiB of license text; 1: 1 MiB of random bytes.
// A save of 64 KiB of text through the replacement: arg 0 a file of one name (a temporary
// renamed over it), arg 1 a file with a second name (written over in place by a helper).
void BM_Save_FileReplacement(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = (f.dir / "save.txt").string(), link = path + ".link";
    std::filesystem::remove(path);
    // The function can be entered several times in a run, and create_hard_link throws if the link
    // name already exists, so leftovers are removed first.
    std::filesystem::remove(link);
    std::ofstream(path) << "old";
    // A second hard link means that renaming a new file over path would leave the other name with
    // the old contents.
    if (state.range(0)) std::filesystem::create_hard_link(path, link);
    for (auto _ : state) {
        FileReplacement r;
        bool ok = file_replacement_begin(&r, path.c_str());
        // The write is skipped if begin failed, but finish is called either way and receives the
        // combined result.
        ok = ok && r.out.write(f.text.data(), 64 << 10);
        if (!file_replacement_finish(&r, ok)) state.SkipWithError("save failed");
    }
    std::filesystem::remove(link);
}

// The baseline: the file truncated, written and flushed in place, as a plain program saves.
void BM_Save_TruncateWriteSync(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = (f.dir / "plain.txt").string();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A short write counts as a failure, and && stops at the first step that fails. The fsync
        // waits for the data to reach storage, so that wait is part of the measured time.
        const bool ok = fd >= 0 && write(fd, f.text.data(), 64 << 10) == (64 << 10) && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) state.SkipWithError("save failed");
    }
}

BENCHMARK(BM_Save_FileReplacement)->Arg(0)->Arg(1);
BENCHMARK(BM_Save_TruncateWriteSync);
// For these unpacking runs the argument picks the data, 0 for text and 1 for noise, whereas for
// the save above it picks whether the file has a second name.
BENCHMARK(BM_Unpack_Packer)->Arg(0)->Arg(1);
BENCHMARK(BM_Unpack_BareLzoSafe)->Arg(0)->Arg(1);
BENCHMARK(BM_Unpack_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Unpack_ResolveFromArchive)->Arg(0)->Arg(1);
BENCHMARK(BM_Lookup500_Resolve);
BENCHMARK(BM_Lookup500_FieldByFieldReads);
BENCHMARK(BM_ReadLine_FileStreamDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLine_FileStreamMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLine_Fgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLine_StdGetline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedU32_Channel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedU32_Fread)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
