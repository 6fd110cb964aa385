// The rule the runtime's number readers share for a decimal number too large
// or too small for a double, so every reader of text answers alike.
#pragma once

// For the text [begin, end) of a decimal number (digits, an optional point
// and digits, an optional exponent) that std::from_chars found out of range:
// true when it overflowed, false when it underflowed. The place of its first
// significant digit plus its exponent decides; any exponent length is read.
bool number_text_overflows(const char* begin, const char* end);
