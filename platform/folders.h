// Folders by their names, for what the report writes into one (its pictures, the night's page).
#pragma once

namespace quendrel {

// Whether the path names a folder that exists (through a link to one too).
bool is_folder(const char* path);

// Makes the folder, one level as mkdir does (never its parents), unless a folder of that name is
// there already. Returns 0 when it is there, or -1 with errno set: its parent is missing (ENOENT),
// a file has the name (EEXIST), or the system refuses (EACCES, EROFS, ENOSPC, ...).
int make_folder(const char* path);

}  // namespace quendrel
