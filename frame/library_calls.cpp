// No program declares functions of other libraries yet, so resolving the
// registry has nothing to load; the declarations and their loader build on
// this entry point.
#include "frame/library_calls.h"

void dll_resolve_all() {}
