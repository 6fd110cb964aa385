// Number formatting beside std::to_chars (the ceiling, into a stack buffer),
// std::to_string and snprintf.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/rt_string.h"

namespace {

// Times number conversions over inputs built once, before main runs. Fixed seeds let each
// contender of a group meet the same values in the same order, and ConvertEach hands them over one
// per iteration. kIntTexts is made from kInts and must stay below it, because globals in one
// source file are initialized in order of definition.
std::vector<int> ints() {
    std::mt19937 rng(1);
    std::vector<int> v(1024);
    // The random shift of 0 to 30 bits spreads the magnitudes, so short and long numbers both
    // occur; a shift of 30 leaves only -2 to 1. Without it nearly all values would have nine or
    // ten digits.
    for (int& x : v) x = static_cast<int>(rng()) >> (rng() % 31);
    return v;
}

std::vector<double> doubles() {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(1024);
    // About half the values are cut to whole numbers, so formatting is timed both with and without
    // a fraction.
    for (double& x : v) x = (rng() % 2) ? d(rng) : static_cast<double>(static_cast<int>(d(rng)));
    return v;
}

const std::vector<int> kInts = ints();
const std::vector<double> kDoubles = doubles();

// One conversion per iteration, walking the inputs in turn; `convert` is the
// contender, written as a lambda at its registration below.
template <class T, class Convert>
void ConvertEach(benchmark::State& state, const std::vector<T>* inputs, Convert convert) {
    size_t i = 0;
    // The mask wraps the index, 1024 becoming 0, and works only while the inputs hold exactly 1024
    // entries, as all three vectors here do.
    for (auto _ : state) convert((*inputs)[i++ & 1023]);
}

// The texts are prepared ahead so that the parsing benchmarks do not time the formatting.
const std::vector<std::string> kIntTexts = [] {
    std::vector<std::string> texts;
    for (int x : kInts) texts.push_back(std::to_string(x));
    return texts;
}();

}  // namespace

BENCHMARK_CAPTURE(ConvertEach, Int_RtString, &kInts, [](int x) {
    RtString s = string_from_int(x);
    benchmark::DoNotOptimize(s.data);
});
BENCHMARK_CAPTURE(ConvertEach, Int_ToCharsStack, &kInts, [](int x) {
    // The longest int, -2147483648, takes 11 characters, so 16 suffice; to_chars adds no
    // terminator.
    char buf[16];
    benchmark::DoNotOptimize(std::to_chars(buf, buf + 16, x).ptr);
});
BENCHMARK_CAPTURE(ConvertEach, Int_StdToString, &kInts, [](int x) {
    std::string s = std::to_string(x);
    benchmark::DoNotOptimize(s.data());
});
BENCHMARK_CAPTURE(ConvertEach, Int_Snprintf, &kInts, [](int x) {
    char buf[16];
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%d", x));
});
BENCHMARK_CAPTURE(ConvertEach, Double_RtString, &kDoubles, [](double x) {
    RtString s = string_from_double(x);
    benchmark::DoNotOptimize(s.data);
});
BENCHMARK_CAPTURE(ConvertEach, Double_ToCharsStack, &kDoubles, [](double x) {
    char buf[32];
    // General format with precision 10 gives the same text as the "%.10g" of the snprintf
    // contender.
    benchmark::DoNotOptimize(std::to_chars(buf, buf + 32, x, std::chars_format::general, 10).ptr);
});
BENCHMARK_CAPTURE(ConvertEach, Double_ToCharsStdString, &kDoubles, [](double x) {
    char buf[32];
    // The same conversion with an owning string built from it, which shows what the string adds
    // over the bare stack buffer.
    std::string s(buf, std::to_chars(buf, buf + 32, x, std::chars_format::general, 10).ptr);
    benchmark::DoNotOptimize(s.data());
});
BENCHMARK_CAPTURE(ConvertEach, Double_Snprintf, &kDoubles, [](double x) {
    char buf[32];
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.10g", x));
});
BENCHMARK_CAPTURE(ConvertEach, FormatInt_RtString, &kInts, [](int x) {
    // The mask keeps values within 0 to 65535, at most five digits, so a field of width 8 needs
    // padding each time.
    RtString s = format_int(8, 0, x & 0xFFFF);
    benchmark::DoNotOptimize(s.data);
});
BENCHMARK_CAPTURE(ConvertEach, FormatInt_Snprintf, &kInts, [](int x) {
    char buf[32];
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%8d", x & 0xFFFF));
});
BENCHMARK_CAPTURE(ConvertEach, FormatDouble_RtString, &kDoubles, [](double x) {
    RtString s = format_double(12, 3, x);
    benchmark::DoNotOptimize(s.data);
});
BENCHMARK_CAPTURE(ConvertEach, FormatDouble_Snprintf, &kDoubles, [](double x) {
    char buf[64];
    // The inputs stay within a million either way, and -1000000.000 is exactly 12 characters, so
    // no value outgrows the field.
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%12.3f", x));
});
BENCHMARK_CAPTURE(ConvertEach, ParseInt64_Ours, &kIntTexts, [](const std::string& t) {
    // Both parsers get a terminated C string and read the same texts, negative ones included.
    benchmark::DoNotOptimize(text_parse_int64(t.c_str()));
});
BENCHMARK_CAPTURE(ConvertEach, ParseInt64_Strtoll, &kIntTexts, [](const std::string& t) {
    benchmark::DoNotOptimize(std::strtoll(t.c_str(), nullptr, 10));
});

BENCHMARK_MAIN();
