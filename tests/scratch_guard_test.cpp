// The scratch file's calls on every system: only the very file that was created counts as ours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "in_temp_dir.h"
#include "platform/file_io.h"
#include "platform/scratch_guard.h"
#include "test_files.h"

namespace {

using ScratchGuard = In_Temp_Dir;

// The lowest descriptor free now, as the next file opened would get it.
int next_descriptor(const std::string& dir) {
    if (!e2e::write_file(dir + "/probe", "")) return -1;
    const int handle = quendrel::open_for_reading((dir + "/probe").c_str());
    quendrel::close_file(handle);
    std::remove((dir + "/probe").c_str());
    return handle;
}

TEST_F(ScratchGuard, OurFileIsOpenedAgainAndRemoved) {
    const int out = quendrel::create_scratch_file();
    ASSERT_GE(out, 0);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"temp.dat"});
    const int in = quendrel::open_scratch_file();
    EXPECT_GE(in, 0);
    quendrel::close_file(in);
    quendrel::close_file(out);
    quendrel::remove_scratch_file_if_ours();
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{});
}

// Another user of the folder replaces the file while we hold it open for writing.
TEST_F(ScratchGuard, AFilePutInItsPlaceIsNotOurs) {
    const int out = quendrel::create_scratch_file();
    ASSERT_GE(out, 0);
    if (quendrel::remove_scratch_file()) {
        ASSERT_TRUE(e2e::write_file(dir + "/temp.dat", "theirs"));
        const int free_before = next_descriptor(dir);
        EXPECT_LT(quendrel::open_scratch_file(), 0);
        EXPECT_EQ(next_descriptor(dir), free_before) << "the refused file's descriptor was kept";
        quendrel::close_file(out);
        quendrel::remove_scratch_file_if_ours();
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), "theirs");
    } else {
        // Windows keeps the name of a file open without delete sharing: nothing can take its place.
        const int in = quendrel::open_scratch_file();
        EXPECT_GE(in, 0);
        quendrel::close_file(in);
        quendrel::close_file(out);
    }
}

// Reopened while descriptor 0 is free (a caller that closed its standard input), the scratch
// file gets 0, which is a descriptor like any other.
TEST_F(ScratchGuard, TheReopenedFileMayGetDescriptorZero) {
    const int out = quendrel::create_scratch_file();
    ASSERT_GE(out, 0);
    const int saved_in = dup(0);
    close(0);
    const int in = quendrel::open_scratch_file();
    EXPECT_EQ(in, 0);
    if (in >= 0) quendrel::close_file(in);
    dup2(saved_in, 0);
    close(saved_in);
    quendrel::close_file(out);
    quendrel::remove_scratch_file();
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{});
}

}  // namespace
