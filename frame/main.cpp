// The process entry of an executable built on the runtime.
#include "frame/program_entry.h"

int main(int argc, char** argv) { program_entry(argc, argv); }
