// Data lists read item by item; each read converts the item to the target's
// type. Running out of items is fatal (error 20).
#include "core/data_list.h"

#include "core/error.h"
#include "core/rt_math.h"

DataList* current_data_list = nullptr;

namespace {
const DataItem& next_item() {
    DataList* list = current_data_list;
    if (!list || list->read_index >= list->count || list->read_index < 0) error_fatal(ERROR_OUT_OF_DATA);
    return list->items[list->read_index++];
}
}  // namespace

void data_restore(DataList* list) {
    list->read_index = 0;
    current_data_list = list;
}

void data_read_int(int32_t& target) {
    const DataItem& item = next_item();
    target = item.text ? text_to_int(item.text) : trunc_to_i32(item.number);
}

void data_read_double(double& target) {
    const DataItem& item = next_item();
    target = item.text ? text_to_double(item.text) : item.number;
}

void data_read_string(RtString& target) {
    const DataItem& item = next_item();
    if (item.text) {
        string_assign_cstr(&target, item.text);
    } else {
        char buf[40];
        int n = number_text_double(buf, item.number);
        RtString text(buf, static_cast<uint32_t>(n));
        string_assign(&target, &text);
    }
}
