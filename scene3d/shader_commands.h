// The program's shader commands: loading a slot from two files, selecting
// it, and setting float uniforms. Their messages reach the debugger output,
// one line each, only while the program runs in debug mode.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// 1 when the slot (0..254) now holds a linked program, else 0.
int32_t scene3d_load_shader(int32_t slot, const RtString* vertex_file, const RtString* fragment_file);
// 0..254 selects that slot's program, anything else none.
void scene3d_use_shader(int32_t slot);
// Sets the current shader's float uniform `name`; an unknown name is printed in debug mode.
void scene3d_set_uniform(const RtString* name, double value);

// The commands' print callback: text and "\n" to the debugger output while
// the program runs in debug mode (the scene's debug flag), nothing otherwise.
void scene3d_print_shader_message(const char* text);
