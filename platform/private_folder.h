// A folder of its own for each quendrel run, since quendrel writes its scratch file temp.dat into
// its working folder and two runs must never share one.
#pragma once

#include <string>

namespace quendrel {

// Makes a new, empty folder that only this user may enter (POSIX: mode 0700), with a name no
// other folder has (quendrel-XXXXXX, created exclusively), under the temporary files' folder:
// POSIX: $TMPDIR when it names a folder we may write in, else /dev/shm where it is one (held in
// memory, where the scratch file costs least), else /tmp. Windows: GetTempPathW's
// (%TMP%, %TEMP%, ...). Returns its path (UTF-8), or an empty string with errno set.
std::string make_private_folder();

// Removes what a quendrel run may leave directly inside the folder (its scratch file, or any
// other file or link: a link itself, never what it points to; never a folder), then the folder.
// False with errno set when something stays (a folder inside it, a file that cannot go).
bool remove_private_folder(const std::string& folder);

}  // namespace quendrel
