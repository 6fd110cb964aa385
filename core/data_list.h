// Constant lists of numbers and texts carried by a program and read one item
// at a time into an int, a double or a text. Reading past the end (or with no
// list made current) is error 20 and the end of the program.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

struct DataItem {
    double number;
    const char* text;  // null: a number item
};

struct DataList {
    const DataItem* items;
    int32_t count;
    int32_t read_index;
};

extern DataList* current_data_list;

// Rewinds the list and makes it current.
void data_restore(DataList* list);
void data_read_int(int32_t& target);
void data_read_double(double& target);
void data_read_string(RtString& target);
