// Finding a program to run: beside ourselves, on the PATH, or by a path from the current folder.
#pragma once

#include <string>

namespace quendrel {

// The folder of the running executable (UTF-8, absolute, no separator at its end), where a
// program installed with it lies; empty with errno set when the system cannot tell.
std::string executable_folder();

// The first file named `name` (Windows: with .exe added) in a folder of the PATH that may be
// run; empty when there is none. POSIX: an empty entry is the current folder, and without a PATH
// the system's default one is searched.
std::string find_program_in_path(const char* name);

// The file named `name` (Windows: with .exe added) in `folder`, when it is there and may be run;
// empty when it is not.
std::string find_program_in_folder(const std::string& folder, const char* name);

// `path` made absolute against the current folder, without resolving links: POSIX keeps "." and
// ".." as they are; Windows folds them by name, as it does in every path it is given. Empty with
// errno set on a failure.
std::string absolute_path(const char* path);

}  // namespace quendrel
