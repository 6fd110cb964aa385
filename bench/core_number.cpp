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

std::vector<int> ints() {
    std::mt19937 rng(1);
    std::vector<int> v(1024);
    for (int& x : v) x = static_cast<int>(rng()) >> (rng() % 31);
    return v;
}

std::vector<double> doubles() {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(1024);
    for (double& x : v) x = (rng() % 2) ? d(rng) : static_cast<double>(static_cast<int>(d(rng)));
    return v;
}

const std::vector<int> kInts = ints();
const std::vector<double> kDoubles = doubles();

void Int_RtString(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        RtString s = string_from_int(kInts[i++ & 1023]);
        benchmark::DoNotOptimize(s.data);
    }
}
void Int_ToCharsStack(benchmark::State& state) {
    size_t i = 0;
    char buf[16];
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + 16, kInts[i++ & 1023]);
        benchmark::DoNotOptimize(r.ptr);
    }
}
void Int_StdToString(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s = std::to_string(kInts[i++ & 1023]);
        benchmark::DoNotOptimize(s.data());
    }
}
void Int_Snprintf(benchmark::State& state) {
    size_t i = 0;
    char buf[16];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%d", kInts[i++ & 1023]);
        benchmark::DoNotOptimize(n);
    }
}

void Double_RtString(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        RtString s = string_from_double(kDoubles[i++ & 1023]);
        benchmark::DoNotOptimize(s.data);
    }
}
void Double_ToCharsStack(benchmark::State& state) {
    size_t i = 0;
    char buf[32];
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + 32, kDoubles[i++ & 1023], std::chars_format::general, 10);
        benchmark::DoNotOptimize(r.ptr);
    }
}
void Double_ToCharsStdString(benchmark::State& state) {
    size_t i = 0;
    char buf[32];
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + 32, kDoubles[i++ & 1023], std::chars_format::general, 10);
        std::string s(buf, r.ptr);
        benchmark::DoNotOptimize(s.data());
    }
}
void Double_Snprintf(benchmark::State& state) {
    size_t i = 0;
    char buf[32];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%.10g", kDoubles[i++ & 1023]);
        benchmark::DoNotOptimize(n);
    }
}

void FormatInt_RtString(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        RtString s = format_int(8, 0, kInts[i++ & 1023] & 0xFFFF);
        benchmark::DoNotOptimize(s.data);
    }
}
void FormatInt_Snprintf(benchmark::State& state) {
    size_t i = 0;
    char buf[32];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%8d", kInts[i++ & 1023] & 0xFFFF);
        benchmark::DoNotOptimize(n);
    }
}
void FormatDouble_RtString(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        RtString s = format_double(12, 3, kDoubles[i++ & 1023]);
        benchmark::DoNotOptimize(s.data);
    }
}
void FormatDouble_Snprintf(benchmark::State& state) {
    size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%12.3f", kDoubles[i++ & 1023]);
        benchmark::DoNotOptimize(n);
    }
}

void ParseInt64_Ours(benchmark::State& state) {
    size_t i = 0;
    std::vector<std::string> texts;
    for (int x : kInts) texts.push_back(std::to_string(x));
    for (auto _ : state) benchmark::DoNotOptimize(text_parse_int64(texts[i++ & 1023].c_str()));
}
void ParseInt64_Strtoll(benchmark::State& state) {
    size_t i = 0;
    std::vector<std::string> texts;
    for (int x : kInts) texts.push_back(std::to_string(x));
    for (auto _ : state) benchmark::DoNotOptimize(std::strtoll(texts[i++ & 1023].c_str(), nullptr, 10));
}

}  // namespace

BENCHMARK(Int_RtString);
BENCHMARK(Int_ToCharsStack);
BENCHMARK(Int_StdToString);
BENCHMARK(Int_Snprintf);
BENCHMARK(Double_RtString);
BENCHMARK(Double_ToCharsStack);
BENCHMARK(Double_ToCharsStdString);
BENCHMARK(Double_Snprintf);
BENCHMARK(FormatInt_RtString);
BENCHMARK(FormatInt_Snprintf);
BENCHMARK(FormatDouble_RtString);
BENCHMARK(FormatDouble_Snprintf);
BENCHMARK(ParseInt64_Ours);
BENCHMARK(ParseInt64_Strtoll);

BENCHMARK_MAIN();
