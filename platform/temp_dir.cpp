// Temporary folder from the environment, as POSIX programs expect.
#include "platform/temp_dir.h"

#include <cstdlib>

std::string platform_temp_dir() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}
