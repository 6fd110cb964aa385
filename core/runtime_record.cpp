// The one RuntimeState and ProjectSettings of the process.
#include "core/runtime_record.h"

ProjectSettings g_project_settings;
RuntimeState g_runtime;
