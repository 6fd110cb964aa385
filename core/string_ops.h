// The operators between texts and numbers: concatenation (+), append (+=) and
// the six comparisons, for RtString with RtString, with text pointers and with
// every number type. Numbers become text exactly as string_from_int/_int64/
// _double do (a float is widened first); text meets a number as that number
// (decimal, locale-independent). Forms without an RtString operand cannot be
// operators in C++ ("a" + 1 is pointer arithmetic) and are named functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/rt_string.h"

template <class N>
concept RtNumber = std::is_arithmetic_v<N> && !std::is_same_v<N, bool> &&
                   !std::is_same_v<N, char> && !std::is_same_v<N, signed char> &&
                   !std::is_same_v<N, unsigned char> && !std::is_same_v<N, char8_t> &&
                   !std::is_same_v<N, char16_t> && !std::is_same_v<N, char32_t> &&
                   !std::is_same_v<N, wchar_t>;

namespace rt_ops_detail {

// The kind a number is handled as: 32-bit int, 64-bit int or double.
template <class N>
using Kind = std::conditional_t<std::is_floating_point_v<N>, double,
                                std::conditional_t<(sizeof(N) < 4 || (sizeof(N) == 4 && std::is_signed_v<N>)),
                                                   int32_t, int64_t>>;

template <RtNumber N>
inline int number_text(char* buf, N value) {
    using K = Kind<N>;
    if constexpr (std::is_same_v<K, double>) return number_text_double(buf, static_cast<double>(value));
    else if constexpr (std::is_same_v<K, int32_t>) return number_text_int(buf, static_cast<int32_t>(value));
    else return number_text_int64(buf, static_cast<int64_t>(value));
}

template <RtNumber N>
inline Kind<N> text_number(const char* text) {
    using K = Kind<N>;
    if constexpr (std::is_same_v<K, double>) return text_to_double(text);
    else if constexpr (std::is_same_v<K, int32_t>) return text_to_int(text);
    else return text_parse_int64(text);
}

// strcmp order, a null pointer read as empty text.
inline int byte_order(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "");
}

template <RtNumber N>
inline RtString* append_number(RtString* s, N value) {
    char buf[40];
    int n = number_text(buf, value);
    return string_append_bytes(s, buf, static_cast<uint32_t>(n));
}

template <RtNumber N>
inline RtString number_string(N value) {
    char buf[40];
    int n = number_text(buf, value);
    RtString r;
    // Same room as the conversions reserve for a number on the left.
    string_reserve(&r, std::is_floating_point_v<N> ? 63u : sizeof(N) > 4 ? 63u : 15u, false);
    std::memcpy(r.data, buf, static_cast<size_t>(n));
    r.data[n] = 0;
    r.length = static_cast<uint32_t>(n);
    return r;
}

}  // namespace rt_ops_detail

// ---- concatenation ------------------------------------------------------------

inline RtString string_concat(const RtString* a, const RtString* b) {
    RtString r(*a);
    string_append(&r, b);
    return r;
}
inline RtString string_concat_cstr(const RtString* a, const char* b) {
    RtString r(*a);
    string_append_cstr(&r, b);
    return r;
}
inline RtString cstr_concat_string(const char* a, const RtString* b) {
    RtString r = string_from_cstr(a);
    string_append(&r, b);
    return r;
}
inline RtString cstr_concat_cstr(const char* a, const char* b) {
    RtString r = string_from_cstr(a);
    string_append_cstr(&r, b);
    return r;
}
template <RtNumber N>
inline RtString string_concat_value(const RtString* a, N b) {
    RtString r(*a);
    rt_ops_detail::append_number(&r, b);
    return r;
}
template <RtNumber N>
inline RtString cstr_concat_value(const char* a, N b) {
    RtString r = string_from_cstr(a);
    rt_ops_detail::append_number(&r, b);
    return r;
}
template <RtNumber N>
inline RtString value_concat(N a, const RtString* b) {
    RtString r = rt_ops_detail::number_string(a);
    string_append(&r, b);
    return r;
}
template <RtNumber N>
inline RtString value_concat(N a, const char* b) {
    RtString r = rt_ops_detail::number_string(a);
    string_append_cstr(&r, b);
    return r;
}
inline RtString string_concat_int(const RtString* a, int32_t b) { return string_concat_value(a, b); }
inline RtString cstr_concat_int(const char* a, int32_t b) { return cstr_concat_value(a, b); }

inline RtString operator+(const RtString& a, const RtString& b) { return string_concat(&a, &b); }
inline RtString operator+(const RtString& a, const char* b) { return string_concat_cstr(&a, b); }
inline RtString operator+(const char* a, const RtString& b) { return cstr_concat_string(a, &b); }
template <RtNumber N>
inline RtString operator+(const RtString& a, N b) { return string_concat_value(&a, b); }
template <RtNumber N>
inline RtString operator+(N a, const RtString& b) { return value_concat(a, &b); }

// A temporary on the left is extended in place: chains stay linear.
inline RtString operator+(RtString&& a, const RtString& b) {
    string_append(&a, &b);
    return static_cast<RtString&&>(a);
}
inline RtString operator+(RtString&& a, const char* b) {
    string_append_cstr(&a, b);
    return static_cast<RtString&&>(a);
}
template <RtNumber N>
inline RtString operator+(RtString&& a, N b) {
    rt_ops_detail::append_number(&a, b);
    return static_cast<RtString&&>(a);
}

// ---- append -------------------------------------------------------------------

inline RtString& operator+=(RtString& s, const RtString& t) { return *string_append(&s, &t); }
inline RtString& operator+=(RtString& s, const char* t) { return *string_append_cstr(&s, t); }
template <RtNumber N>
inline RtString& operator+=(RtString& s, N value) { return *rt_ops_detail::append_number(&s, value); }

// ---- comparisons ------------------------------------------------------------

// Text with text: == over length and bytes wherever an RtString takes part
// (a NUL inside counts); every other test in strcmp byte order.
inline bool operator==(const RtString& a, const RtString& b) { return string_equals(&a, &b); }
inline bool operator==(const RtString& a, const char* b) { return string_equals_cstr(&a, b); }
inline bool operator==(const char* a, const RtString& b) { return string_equals_cstr(&b, a); }

#define RT_TEXT_ORDER_OPS(OP)                                                                \
    inline bool operator OP(const RtString& a, const RtString& b) {                         \
        return rt_ops_detail::byte_order(a.data, b.data) OP 0;                              \
    }                                                                                        \
    inline bool operator OP(const RtString& a, const char* b) {                             \
        return rt_ops_detail::byte_order(a.data, b) OP 0;                                   \
    }                                                                                        \
    inline bool operator OP(const char* a, const RtString& b) {                             \
        return rt_ops_detail::byte_order(a, b.data) OP 0;                                   \
    }
RT_TEXT_ORDER_OPS(!=)
RT_TEXT_ORDER_OPS(<)
RT_TEXT_ORDER_OPS(<=)
RT_TEXT_ORDER_OPS(>)
RT_TEXT_ORDER_OPS(>=)
#undef RT_TEXT_ORDER_OPS

// Text with a number: the text is read as the number's kind first, the test
// follows the operand order; NaN makes every test but != false.
#define RT_NUMBER_OPS(OP)                                                                    \
    template <RtNumber N>                                                                    \
    inline bool operator OP(const RtString& s, N n) {                                        \
        return rt_ops_detail::text_number<N>(s.data) OP static_cast<rt_ops_detail::Kind<N>>(n); \
    }                                                                                        \
    template <RtNumber N>                                                                    \
    inline bool operator OP(N n, const RtString& s) {                                        \
        return static_cast<rt_ops_detail::Kind<N>>(n) OP rt_ops_detail::text_number<N>(s.data); \
    }
RT_NUMBER_OPS(==)
RT_NUMBER_OPS(!=)
RT_NUMBER_OPS(<)
RT_NUMBER_OPS(<=)
RT_NUMBER_OPS(>)
RT_NUMBER_OPS(>=)
#undef RT_NUMBER_OPS

// The forms without an RtString operand, by name.
enum class CompareOp : uint8_t { eq, ne, lt, le, gt, ge };

namespace rt_ops_detail {
template <class A, class B>
inline bool apply(CompareOp op, A a, B b) {
    switch (op) {
        case CompareOp::eq: return a == b;
        case CompareOp::ne: return a != b;
        case CompareOp::lt: return a < b;
        case CompareOp::le: return a <= b;
        case CompareOp::gt: return a > b;
        case CompareOp::ge: return a >= b;
    }
    return false;
}
}  // namespace rt_ops_detail

// Two text pointers, in byte order (== too).
inline int32_t text_compare(CompareOp op, const char* a, const char* b) {
    return rt_ops_detail::apply(op, rt_ops_detail::byte_order(a, b), 0) ? 1 : 0;
}
template <RtNumber N>
inline int32_t value_compare(CompareOp op, const char* text, N n) {
    return rt_ops_detail::apply(op, rt_ops_detail::text_number<N>(text),
                                static_cast<rt_ops_detail::Kind<N>>(n)) ? 1 : 0;
}
template <RtNumber N>
inline int32_t value_compare(CompareOp op, N n, const char* text) {
    return rt_ops_detail::apply(op, static_cast<rt_ops_detail::Kind<N>>(n),
                                rt_ops_detail::text_number<N>(text)) ? 1 : 0;
}

// Three-way results.
inline int32_t cstr_compare(const RtString* s, const char* text) {
    return rt_ops_detail::byte_order(s->data, text);
}
int32_t string_compare_int(const RtString* s, int32_t n);
int32_t string_compare_double(const RtString* s, double n);
