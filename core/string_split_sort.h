// Splitting a text into an array of texts, and sorting a range of texts in
// place by exchanging records (no text is copied).
#pragma once

#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"

// Fills the array (reset to one dimension, storage kept) with the pieces of
// the text between bytes of the delimiter set; returns their number. With
// skip_empty 0 neighbouring delimiters give empty pieces, but a trailing
// delimiter gives no empty last piece.
int32_t string_split(const RtString* text, RtArray<RtString>* array, const RtString* delimiters,
                     int32_t skip_empty);

// A program's ordering: negative when a goes first, positive when after.
using StringCompareFn = double (*)(const RtString* a, const RtString* b);

// The compare result truncated toward zero (so -1 < r < 1 counts as equal);
// a NaN counts as equal too.
int32_t string_compare_call(const RtString* a, const RtString* b, StringCompareFn compare);

// Sorts first..last (both included); null compare: strcmp byte order. Not
// stable.
void array_sort_strings(RtString* first, RtString* last, StringCompareFn compare);
