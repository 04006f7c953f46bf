// The command called as a function, as a test or a fuzz target does: every way a run ends gives
// back every descriptor it opened, and the decoder works whichever descriptors are free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "his/his_header.h"
#include "his_writer.h"
#include "in_temp_dir.h"
#include "lister/decode_time_stamp.h"
#include "lister/quendrel.h"
#include "test_files.h"

namespace {

using InProcess = In_Temp_Dir;

// The lowest free descriptor: a run that leaves one open moves it up.
int lowest_free_descriptor() {
    const int probe = open("probe", O_WRONLY | O_CREAT, 0644);
    close(probe);
    return probe;
}

his_writer::His_Record record(double time) {
    his_writer::His_Record r;
    r.time_stamp = time;
    return r;
}

his_writer::His_Record commented(his_writer::His_Record r, std::int16_t length) {
    r.comment_length = length;
    return r;
}

TEST_F(InProcess, EveryEndClosesWhatTheRunOpened) {
    struct End {
        std::string name, bytes;
        std::uint32_t limit;
        int status;
    };
    const std::vector<End> ends = {
        {"the end of the file", his_writer::his_bytes({record(1), record(2)}), 1000000, -1},
        {"a damaged record", his_writer::his_bytes({record(1)}) + std::string(64, 'X'), 1000000, -1},
        {"the limit", his_writer::his_bytes({record(1), record(2), record(3)}), 1, 0},
        {"a damaged first record", std::string(64, 'X'), 1000000, -1},
        {"a cut-off comment", his_writer::header_bytes(commented(record(1), 10)), 1000000, -1},
    };
    // Standard output and error into a file of their own for the runs.
    const int saved_out = dup(1), saved_err = dup(2);
    const int listing = open("listing", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(listing, 0);
    dup2(listing, 1);
    dup2(listing, 2);
    close(listing);
    const int free_before = lowest_free_descriptor();
    std::vector<int> statuses, free_after;  // checked once the test's own output is back
    for (const End& end : ends) {
        e2e::write_file(dir + "/in.his", end.bytes);
        char command[] = "quendrel", path[] = "in.his";
        char* argv[] = {command, path, nullptr};
        for (int run = 0; run < 3; ++run) statuses.push_back(quendrel::run_quendrel(2, argv, end.limit));
        free_after.push_back(lowest_free_descriptor());
    }
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(ends[i].name);
        for (int run = 0; run < 3; ++run) EXPECT_EQ(statuses[3 * i + std::size_t(run)], ends[i].status);
        EXPECT_EQ(free_after[i], free_before);
    }
}

// With standard input closed the scratch file may get descriptor 0, which is as good as any.
TEST_F(InProcess, TheScratchFileMayGetDescriptorZero) {
    const int saved_in = dup(0);
    close(0);
    quendrel::HIS_Header header = {};
    const std::string bytes = his_writer::header_bytes(record(1.5));
    std::copy(bytes.begin(), bytes.end(), header.bytes);
    const double time = quendrel::decode_time_stamp(header);
    dup2(saved_in, 0);
    close(saved_in);
    EXPECT_EQ(time, 1.5);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{});
}

}  // namespace
