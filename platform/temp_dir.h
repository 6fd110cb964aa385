// The user's temporary folder, the home of the error log and of temporary
// files. Always ends in "/" so a file name can be appended directly.
#pragma once

#include <string>

// $TMPDIR when set and not empty, else "/tmp/"; a missing final "/" is added.
std::string platform_temp_dir();
