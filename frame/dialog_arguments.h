// The argument lists of the desktop's file dialogs, built from the
// program's filter text ("Name|*.a;*.b|All|*.*": names and patterns in
// pairs). Lists, not command text: no shell reads them, and a filter or
// folder of any length fits.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// (name, patterns separated by blanks) pairs; "*.*" becomes "*"; a name
// without patterns is dropped.
std::vector<std::pair<std::string, std::string>> dialog_filter_pairs(std::string_view filter);

std::vector<std::string> zenity_file_arguments(bool open, std::string_view filter, const std::string& folder);
std::vector<std::string> kdialog_file_arguments(bool open, std::string_view filter, const std::string& folder);
