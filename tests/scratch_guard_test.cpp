// The scratch file's calls on every system: only the very file that was created counts as ours.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_io.h"
#include "platform/scratch_guard.h"
#include "in_temp_dir.h"
#include "test_files.h"

namespace {

using ScratchGuard = In_Temp_Dir;

TEST_F(ScratchGuard, OurFileIsOpenedAgainAndRemoved) {
    const int out = quendrel::create_scratch_file();
    ASSERT_GE(out, 0);
    EXPECT_LT(quendrel::create_scratch_file(), 0);  // the name is taken, by us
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
        EXPECT_LT(quendrel::open_scratch_file(), 0);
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

}  // namespace
