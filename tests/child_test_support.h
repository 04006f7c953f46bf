// Running child_helper (child_helper.cpp) from the platform layer's tests, the same way on every
// build: through the build's launcher where the tests run emulated (qemu, a 32-bit loader), as
// the program itself under Wine, where the tests are Windows programs too.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace child_test {

// Set by tests/CMakeLists.txt.
constexpr bool on_windows = QUENDREL_TESTS_ON_WINDOWS;
constexpr char helper_name[] = QUENDREL_CHILD_HELPER_NAME;
constexpr char helper_full_path[] = QUENDREL_CHILD_HELPER_PATH;  // empty on Windows: see helper_path
constexpr char launcher[] = QUENDREL_CHILD_LAUNCHER;             // its words joined by '|'

// A long enough wait for anything a test waits for, so that a fault fails rather than hangs.
constexpr int patience_ms = 60000;

// Windows' status of a console program ended by Ctrl+C or Ctrl+Break (0xC000013A).
constexpr int control_c_exit = -1073741510;

// Under Wine the build's paths are not Windows paths: the helper lies beside the tests.
inline std::string helper_path() {
    return helper_full_path[0] != '\0' ? helper_full_path : quendrel::executable_folder() + "/" + helper_name;
}

inline std::vector<std::string> launcher_words() {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = launcher;; ++c) {
        if (*c == '|' || *c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*c == '\0') return words;
        } else {
            word += *c;
        }
    }
}

// Starts `program` with `arguments` in `folder`, through the launcher when there is one.
inline bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                  quendrel::Child_Process* child) {
    std::vector<std::string> words = launcher_words();
    if (words.empty()) return quendrel::start_child(program.c_str(), arguments, folder.c_str(), child);
    const std::string launcher_program =
        words[0].find('/') != std::string::npos ? words[0] : quendrel::find_program_in_path(words[0].c_str());
    words.erase(words.begin());
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return quendrel::start_child(launcher_program.c_str(), words, folder.c_str(), child);
}

inline bool start_helper(const std::vector<std::string>& steps, quendrel::Child_Process* child,
                         const std::string& folder = ".") {
    return start(helper_path(), steps, folder, child);
}

// Reads the child's output until `until` appears in it, or to its end when `until` is empty.
inline std::string read_output(const quendrel::Child_Process& child, const std::string& until = std::string()) {
    std::string output;
    for (;;) {
        bool ready = false;
        const int found = quendrel::wait_for_output(&child.output, &ready, 1, patience_ms);
        if (found != 1) {
            ADD_FAILURE() << "no output from the child for " << patience_ms << " ms, after \"" << output << "\"";
            quendrel::stop_child(child, SIGTERM);  // so that the test ends
            return output;
        }
        char bytes[4096];
        const std::int64_t got = quendrel::read_some(child.output, bytes, sizeof bytes);
        if (got <= 0) return output;
        output.append(bytes, std::size_t(got));
        if (!until.empty() && output.find(until) != std::string::npos) return output;
    }
}

// Reads the child's output to its end, closes the pipe and waits for the child.
inline std::string finish(quendrel::Child_Process* child, quendrel::Child_Exit* how) {
    const std::string output = read_output(*child);
    quendrel::close_file(child->output);
    child->output = -1;
    EXPECT_TRUE(quendrel::wait_for_child(child, how));
    return output;
}

}  // namespace child_test
