/*
 * Portable file helpers for the tests: scratch directories, whole-file reads and writes, sorted
 * directory listings and pipes. Each is a thin wrapper over std::filesystem, iostreams or the
 * platform's pipe call. Errors reach callers as an empty result or a false return rather than as
 * exceptions, except in make_temp_dir, which aborts.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace e2e {

std::string make_temp_dir() {
    // Seeded once per process, so successive calls in one run draw different names.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path dir = base / ("quendrel-test-" + std::to_string(random() % 1000000000));
        std::error_code ec;
        // An existing directory of that name returns false without setting ec, so the loop draws
        // again; any real error sets ec and aborts below.
        if (std::filesystem::create_directory(dir, ec)) {
            // Runs as another user must be able to enter it.
            std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
            return dir.string();
        }
        if (ec) std::abort();
    }
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to end of file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<std::string> dir_entries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    // Sorted so tests can compare against a fixed vector whatever order the system lists entries
    // in; "." and ".." are never included.
    std::sort(names.begin(), names.end());
    return names;
}

bool make_pipe(int ends[2]) {
#ifdef _WIN32
    // Windows' _pipe needs a buffer size, and binary mode so bytes pass untranslated.
    return _pipe(ends, 65536, _O_BINARY) == 0;
#else
    return pipe(ends) == 0;
#endif
}

}  // namespace e2e
