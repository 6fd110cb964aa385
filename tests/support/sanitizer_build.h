// Whether this test binary runs under a sanitizer, and the share of a seeded
// generator's cases it runs there.
#pragma once

#include <algorithm>

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || __has_feature(address_sanitizer) || \
    __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The count of seeded cases of a test of pure computation: all of them in an
// optimised build, which proves the judgement at its scale, and a fifth under
// the sanitizers, which watch the same code for memory faults and undefined
// behaviour at up to fifteen times the cost of each case.
constexpr int cases_for_this_build(int cases) { return kSanitizerBuild ? std::max(1, cases / 5) : cases; }
