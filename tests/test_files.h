// Files and folders for the tests, the same on every system the tests run on.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A fresh empty directory under the system's temporary folder.
std::string make_temp_dir();
void remove_tree(const std::string& path);

std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);

// The directory's entries, sorted.
std::vector<std::string> dir_entries(const std::string& path);

// A pipe's two descriptors: ends[0] to read, ends[1] to write.
bool make_pipe(int ends[2]);

}  // namespace e2e
