// Which build the end-to-end tests run: the programs, their launcher and the fault library, as
// the build under test wrote them into its under_test.txt. A cross build's tests run programs of
// this machine's, built once for any number of cross builds, and name the file in
// QUENDREL_UNDER_TEST; a native build's tests read their own build's file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "e2e_support.h"

namespace e2e {

namespace {

struct Build_Under_Test {
    std::string binary, small_limit_binary, report_binary, fault_library;
    std::vector<std::string> launcher;
    bool windows = false;
};

// Lines of NAME=value; the launcher's words are separated by '|'.
Build_Under_Test read_build_under_test() {
    const char* named = std::getenv("QUENDREL_UNDER_TEST");
    const std::string path = named != nullptr ? named : QUENDREL_UNDER_TEST_DEFAULT;
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr,
                     "cannot read the build under test from '%s' (QUENDREL_UNDER_TEST); run the tests with ctest\n",
                     path.c_str());
        std::exit(2);
    }
    Build_Under_Test build;
    for (std::string line; std::getline(file, line);) {
        const std::size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (name == "binary") build.binary = value;
        if (name == "small_limit_binary") build.small_limit_binary = value;
        if (name == "report_binary") build.report_binary = value;
        if (name == "fault_library") build.fault_library = value;
        if (name == "windows") build.windows = value == "1";
        if (name == "launcher")
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t bar = std::min(value.find('|', at), value.size());
                build.launcher.push_back(value.substr(at, bar - at));
                at = bar + 1;
            }
    }
    if (build.binary.empty() || build.small_limit_binary.empty() || build.report_binary.empty()) {
        std::fprintf(stderr, "'%s' does not name the programs under test\n", path.c_str());
        std::exit(2);
    }
    return build;
}

const Build_Under_Test& build_under_test() {
    static const Build_Under_Test build = read_build_under_test();
    return build;
}

}  // namespace

bool windows_binary() { return build_under_test().windows; }
bool launched() { return !build_under_test().launcher.empty(); }
const std::vector<std::string>& launcher_words() { return build_under_test().launcher; }
std::string binary_under_test() { return build_under_test().binary; }
std::string small_limit_binary() { return build_under_test().small_limit_binary; }
std::string report_binary() { return build_under_test().report_binary; }
std::string fault_library() { return build_under_test().fault_library; }

}  // namespace e2e
