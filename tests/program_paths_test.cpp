// Finding the program to run and naming files so that a child in another folder finds them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_test_support.h"
#include "in_temp_dir.h"
#include "platform/program_paths.h"

namespace {

namespace fs = std::filesystem;
using child_test::on_windows;

TEST(ProgramPaths, ExecutableFolderHoldsTheTestPrograms) {
    const std::vector<std::string> launcher = child_test::launcher_words();
    const std::string folder = quendrel::executable_folder();
    if (!launcher.empty() && launcher[0].rfind(folder + "/", 0) == 0)
        GTEST_SKIP() << "the system sees the loader that runs the tests, " << launcher[0] << ", as the executable";
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::u8path(folder).is_absolute()) << folder;
    EXPECT_NE(folder.back(), '/');
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(folder) / child_test::helper_name)) << folder;
}

// PATH set by the test, and set back after it.
class ProgramInPath : public In_Temp_Dir {
protected:
    void SetUp() override {
        In_Temp_Dir::SetUp();
        const char* old = std::getenv("PATH");
        previous = std::string("PATH=") + (old != nullptr ? old : "");
    }
    void TearDown() override {
        putenv(&previous[0]);
        In_Temp_Dir::TearDown();
    }
    void set_path(const std::string& value) {
        setting = "PATH=" + value;
        putenv(&setting[0]);
    }
    std::string setting, previous;  // putenv keeps the very strings
};

// Passed over: a folder of the program's name, and on POSIX a file that may not be run.
TEST_F(ProgramInPath, TheFirstThatMayRunIsFound) {
    const std::string name = "quendrel-path-test";
    const std::string file_name = name + fs::path(child_test::helper_name).extension().string();
    const fs::path base = fs::absolute(dir);
    for (const char* folder : {"folder", "not-runnable", "first", "second"}) fs::create_directory(base / folder);
    fs::create_directory(base / "folder" / file_name);
    std::ofstream(base / "not-runnable" / file_name) << "text";
    fs::permissions(base / "not-runnable" / file_name, fs::perms::owner_read | fs::perms::owner_write);
    fs::copy_file(fs::u8path(child_test::helper_path()), base / "first" / file_name);
    fs::copy_file(fs::u8path(child_test::helper_path()), base / "second" / file_name);
    const char separator = on_windows ? ';' : ':';
    std::string path;
    // On Windows a file that may not be run is an .exe like any other: it is left out there.
    for (const char* folder : {"folder", "not-runnable", "first", "second"}) {
        if (on_windows && std::string(folder) == "not-runnable") continue;
        path += (path.empty() ? "" : std::string(1, separator)) + (base / folder).string();
    }
    set_path(path);
    const std::string found = quendrel::find_program_in_path(name.c_str());
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(fs::equivalent(fs::u8path(found), base / "first" / file_name)) << found;
    EXPECT_EQ(quendrel::find_program_in_path("quendrel-no-such-program"), "");
}

using AbsolutePath = In_Temp_Dir;

// The path names the same file once the current folder has changed, as a child's does.
TEST_F(AbsolutePath, NamesTheSameFileFromAnotherFolder) {
    const fs::path base = fs::absolute(dir);
    fs::create_directories(base / "sub");
    std::ofstream(base / "file") << "file";
    struct Case {
        std::string relative;
        fs::path names;
    };
    const Case cases[] = {
        {"file", base / "file"},        {"./file", base / "file"},
        {"sub/../file", base / "file"}, {"sub//../file", base / "file"},
        {"sub", base / "sub"},          {"../" + base.filename().string() + "/file", base / "file"},
    };
    std::vector<std::string> absolute;
    for (const Case& c : cases) absolute.push_back(quendrel::absolute_path(c.relative.c_str()));
    fs::current_path(base.parent_path());
    for (std::size_t i = 0; i < absolute.size(); ++i) {
        SCOPED_TRACE(cases[i].relative + " -> " + absolute[i]);
        EXPECT_TRUE(fs::u8path(absolute[i]).is_absolute());
        std::error_code failed;
        EXPECT_TRUE(fs::equivalent(fs::u8path(absolute[i]), cases[i].names, failed)) << failed.message();
    }
    // Already absolute: as it is.
    EXPECT_EQ(quendrel::absolute_path(absolute[0].c_str()), absolute[0]);
    errno = 0;
    EXPECT_EQ(quendrel::absolute_path(""), "");
    EXPECT_EQ(errno, ENOENT);
}

// POSIX resolves "link/.." where the link points, not by its name: the path must keep it.
TEST_F(AbsolutePath, KeepsDotDotAfterALinkAsItIs) {
    if (on_windows) GTEST_SKIP() << "Windows folds \"..\" by name in every path it is given";
    const fs::path base = fs::absolute(dir);
    fs::create_directories(base / "deep" / "inner");
    std::ofstream(base / "deep" / "file") << "deep";
    fs::create_directory_symlink(base / "deep" / "inner", base / "link");
    const std::string absolute = quendrel::absolute_path("link/../file");
    fs::current_path("/");
    EXPECT_TRUE(fs::exists(absolute)) << absolute;
    std::error_code failed;
    EXPECT_TRUE(fs::equivalent(absolute, base / "deep" / "file", failed)) << absolute;
}

}  // namespace
