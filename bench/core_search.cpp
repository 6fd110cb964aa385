// Substring search and replace-all on 1 MiB of text beside std::string_view::find,
// std::boyer_moore_horspool_searcher and a hand-written one-pass std::string
// replace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "core/rt_string.h"

namespace {

// The text is built once, on the first call, from the fixed seed 5, so each benchmark searches the
// same bytes. rng() % 20 gives 0 to 19, hence the letters 'a' to 't'; needle() relies on 'z' never
// occurring here.
const std::string& haystack() {
    static const std::string text = [] {
        std::mt19937 rng(5);
        std::string t(1 << 20, ' ');
        for (char& c : t) c = static_cast<char>('a' + rng() % 20);
        return t;
    }();
    return text;
}

// Never present; longer needles start with a common byte (one text byte in
// 20), a one-byte needle is a byte the text lacks, so every search runs the
// whole text.
std::string needle(int64_t m) {
    // Length 1 gives "z" and length 4 gives "azzz".
    std::string n(static_cast<size_t>(m), 'z');
    if (m > 1) n[0] = 'a';
    return n;
}

void Search_Bmh(benchmark::State& state) {
    const std::string& h = haystack();
    std::string n = needle(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bmh_search(h.data(), static_cast<uint32_t>(h.size()), n.data(), static_cast<uint32_t>(n.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(h.size()));
}

void Search_StringViewFind(benchmark::State& state) {
    std::string_view h = haystack();
    std::string n = needle(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(h.find(n));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(h.size()));
}

void Search_StdBmhSearcher(benchmark::State& state) {
    const std::string& h = haystack();
    std::string n = needle(state.range(0));
    // The searcher keeps iterators into n and builds its skip table here, so n must outlive it and
    // the table's cost stays outside the timed loop.
    std::boyer_moore_horspool_searcher searcher(n.begin(), n.end());
    for (auto _ : state) benchmark::DoNotOptimize(std::search(h.begin(), h.end(), searcher));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(h.size()));
}

void Replace_RtString(benchmark::State& state) {
    // With 20 equally likely letters, "ab" starts at about one position in 400, which makes some
    // 2,600 matches in the text. Each one lengthens the result by a byte.
    RtString text(haystack().c_str()), find("ab"), with("xyz");
    for (auto _ : state) {
        RtString r = string_replace(&text, &find, &with);
        benchmark::DoNotOptimize(r.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.length));
}

void Replace_StdString(benchmark::State& state) {
    const std::string& text = haystack();
    for (auto _ : state) {
        std::string out;
        size_t p = 0;
        // Continuing at q + 2 steps over the match just replaced, and p then marks the start of
        // text not yet copied. For "cabd", q is 1, "c" and "xyz" are appended, p becomes 3, and
        // the append after the loop adds "d" to give "cxyzd".
        for (size_t q; (q = text.find("ab", p)) != std::string::npos; p = q + 2) {
            out.append(text, p, q - p);
            out += "xyz";
        }
        out.append(text, p);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(Search_Bmh)->Arg(1)->Arg(4)->Arg(32);
BENCHMARK(Search_StringViewFind)->Arg(1)->Arg(4)->Arg(32);
BENCHMARK(Search_StdBmhSearcher)->Arg(1)->Arg(4)->Arg(32);
BENCHMARK(Replace_RtString);
BENCHMARK(Replace_StdString);

BENCHMARK_MAIN();
