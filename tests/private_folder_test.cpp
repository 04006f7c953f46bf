// The folder of its own that each quendrel run gets from the report, and its removal.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_test_support.h"
#include "platform/private_folder.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using child_test::on_windows;

// By path, so that a name beyond ASCII is the same name on Windows too.
bool put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    return bool(out << bytes);
}

std::string got(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TMPDIR set to a test folder of its own for the test's length (POSIX reads it; Windows does not).
class PrivateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        base = e2e::make_temp_dir();
        // Before TMPDIR changes what it says; without the separator Windows ends it with.
        system_temporary = (fs::temp_directory_path() / "x").parent_path();
        const char* old = std::getenv("TMPDIR");
        had_tmpdir = old != nullptr;
        if (had_tmpdir) old_tmpdir = old;
        set_tmpdir(base);
    }
    void TearDown() override {
        if (had_tmpdir)
            set_tmpdir(old_tmpdir);
        else
            putenv(const_cast<char*>(on_windows ? "TMPDIR=" : "TMPDIR"));  // each C library's way to unset it
        e2e::remove_tree(base);
    }
    static void set_tmpdir(const std::string& value) {
        static std::string setting;  // putenv keeps the very string
        setting = "TMPDIR=" + value;
        putenv(&setting[0]);
    }
    // Where the folders are made: TMPDIR on POSIX, GetTempPathW's folder on Windows.
    fs::path expected_parent() const { return on_windows ? system_temporary : fs::path(base); }
    fs::path system_temporary;
    std::string base, old_tmpdir;
    bool had_tmpdir = false;
};

TEST_F(PrivateFolder, IsNewEmptyAndOnlyOursUnderTheTemporaryFolder) {
    const std::string first = quendrel::make_private_folder();
    const std::string second = quendrel::make_private_folder();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        SCOPED_TRACE(folder);
        const fs::path path = fs::u8path(folder);
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(fs::equivalent(path.parent_path(), expected_parent())) << expected_parent();
        EXPECT_EQ(path.filename().string().rfind("quendrel-", 0), 0u);
        EXPECT_TRUE(fs::is_empty(path));
        // Windows: the user's temporary folder is the user's own, and a folder in it inherits that.
        if (!on_windows) {
            EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
        }
        EXPECT_TRUE(quendrel::remove_private_folder(folder));
    }
}

// An empty TMPDIR is no TMPDIR: never a folder in the current one, nor at the root.
TEST_F(PrivateFolder, AnEmptyTmpdirIsPassedOver) {
    if (on_windows) GTEST_SKIP() << "Windows takes its temporary folder from GetTempPathW, not TMPDIR";
    set_tmpdir("");
    const std::string folder = quendrel::make_private_folder();
    ASSERT_FALSE(folder.empty());
    const fs::path parent = fs::path(folder).parent_path();
    EXPECT_TRUE(parent == "/dev/shm" || parent == "/tmp") << folder;
    EXPECT_TRUE(quendrel::remove_private_folder(folder));
}

// A TMPDIR that names no folder we may write in is passed over too: here a file, one that anyone
// may even run, which only a check of the folder itself tells apart.
TEST_F(PrivateFolder, ATmpdirThatNamesAFileIsPassedOver) {
    if (on_windows) GTEST_SKIP() << "Windows takes its temporary folder from GetTempPathW, not TMPDIR";
    const fs::path file = fs::path(base) / "not-a-folder";
    ASSERT_TRUE(put(file, "#!/bin/sh\n"));
    fs::permissions(file, fs::perms::owner_all);
    set_tmpdir(file.string());
    const std::string folder = quendrel::make_private_folder();
    ASSERT_FALSE(folder.empty()) << std::strerror(errno);
    const fs::path parent = fs::path(folder).parent_path();
    EXPECT_TRUE(parent == "/dev/shm" || parent == "/tmp") << folder;
    EXPECT_TRUE(quendrel::remove_private_folder(folder));
}

TEST_F(PrivateFolder, RemovalTakesTheFilesAQuendrelRunLeaves) {
    const std::string folder = quendrel::make_private_folder();
    ASSERT_FALSE(folder.empty());
    for (const char* name : {"temp.dat", "other", ".hidden", u8"Ærø 日本.txt"})
        ASSERT_TRUE(put(fs::u8path(folder) / fs::u8path(name), "bytes"));
    EXPECT_TRUE(quendrel::remove_private_folder(folder));
    EXPECT_FALSE(fs::exists(fs::u8path(folder)));
    errno = 0;
    EXPECT_FALSE(quendrel::remove_private_folder(folder));
    EXPECT_EQ(errno, ENOENT);
}

// A link goes, never what it points to; a folder reached through a link is not emptied.
TEST_F(PrivateFolder, LinksAreRemovedNotFollowed) {
    const std::string folder = quendrel::make_private_folder();
    ASSERT_FALSE(folder.empty());
    const fs::path outside = fs::path(base) / "outside";
    fs::create_directory(outside);
    ASSERT_TRUE(put(outside / "kept", "kept"));
    std::error_code failed;
    fs::create_symlink(outside / "kept", fs::u8path(folder) / "file-link", failed);
    if (!failed) fs::create_directory_symlink(outside, fs::u8path(folder) / "folder-link", failed);
    if (failed) {
        quendrel::remove_private_folder(folder);
        GTEST_SKIP() << "links cannot be made here: " << failed.message();
    }
    EXPECT_TRUE(quendrel::remove_private_folder(folder));
    EXPECT_FALSE(fs::exists(fs::u8path(folder)));
    EXPECT_EQ(got(outside / "kept"), "kept");

    // The folder's name put on a link to another folder: that folder is left whole.
    const fs::path link = fs::path(base) / "quendrel-link";
    fs::create_directory_symlink(outside, link);
    EXPECT_FALSE(quendrel::remove_private_folder(link.string()));
    EXPECT_EQ(got(outside / "kept"), "kept");
}

// quendrel makes no folder; one there is not ours to empty, so the removal says it failed.
TEST_F(PrivateFolder, AFolderInsideMakesRemovalFail) {
    const std::string folder = quendrel::make_private_folder();
    ASSERT_FALSE(folder.empty());
    const fs::path inner = fs::u8path(folder) / "inner";
    fs::create_directory(inner);
    ASSERT_TRUE(put(inner / "kept", "kept"));
    ASSERT_TRUE(put(fs::u8path(folder) / "temp.dat", "scratch"));
    errno = 0;
    EXPECT_FALSE(quendrel::remove_private_folder(folder));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(got(inner / "kept"), "kept");
    EXPECT_FALSE(fs::exists(fs::u8path(folder) / "temp.dat"));
    fs::remove_all(fs::u8path(folder));
}

}  // namespace
