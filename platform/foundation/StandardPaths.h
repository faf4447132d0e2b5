#pragma once

// The user's standard folders on Linux, following the XDG base-directory and
// user-dirs conventions. Nothing here creates a folder; callers create what
// they write into.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path homeDir();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the
// config base folder (what `xdg-user-dir DOCUMENTS` reports), else ~/Documents.
// The file is read, never run: only "$HOME/..." and absolute values count.
std::filesystem::path documentsDir();

// The base folder for caches: $XDG_CACHE_HOME when absolute, else ~/.cache.
std::filesystem::path cachesDir();

// The base folder for configuration: $XDG_CONFIG_HOME when absolute, else
// ~/.config.
std::filesystem::path configHome();

// The configuration folder of one program: configHome()/program.
std::filesystem::path configDir(std::string_view program);

// Turns outside text (a user name, a device id, server text) into one file or
// folder name that stays inside the folder it is joined to. Text made of safe
// characters comes back unchanged; "/", NUL and "%" are percent-encoded
// ("%2F", "%00", "%25"), and so is every "." of a leading run of dots, so "."
// and ".." never name the folder itself or its parent and no hidden name is
// made. Encoding "%" keeps two different texts from sharing one name.
std::string safeFileName(std::string_view text);

}  // namespace platform
