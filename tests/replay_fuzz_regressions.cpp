// replay_fuzz_regressions DIR: every file in DIR through the fuzz target's check, in the normal
// build, so that an input that once failed fails the test suite if it ever fails again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "test_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: replay_fuzz_regressions DIR\n", stderr);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::absolute(argv[1])))
        inputs.push_back(entry.path());
    const std::filesystem::path work_dir = e2e::make_temp_dir();
    std::filesystem::current_path(work_dir);
    for (const auto& path : inputs) {
        std::fprintf(stderr, "%s\n", path.filename().string().c_str());
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz_check::check_command_on(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::filesystem::current_path(work_dir.parent_path());
    e2e::remove_tree(work_dir.string());
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
