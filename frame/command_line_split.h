// A command line as one text back into its arguments: the exact inverse of
// `command_line_join`, so a line built from arguments splits into the same
// arguments. No shell reads it: "|", ";", "$" and the like stay text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Blanks and tabs separate arguments outside quotes; a quote toggles
// quoting; 2n backslashes before a quote give n backslashes and a quote
// toggle, 2n+1 give n backslashes and a literal quote; other backslashes
// stay as they are.
std::vector<std::string> command_line_split(std::string_view line);
