// The user's documents folder as the desktop's user-dirs file names it
// (XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path), else the home folder.
#pragma once

#include <string>

std::string xdg_documents_folder(const std::string& user_dirs_text, const std::string& home);
