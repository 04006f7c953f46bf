// A run ends after 1,000,000 records: the only slow test, on 64-byte records.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

constexpr int limit = 1000000;

std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return "first difference at byte " + std::to_string(at) + ": \"" + a.substr(at, 40) + "\" against \"" +
           b.substr(at, 40) + "\"";
}

TEST(LimitTest, AMillionRecordsEndWithDoneAndNothingFurtherIsRead) {
    const std::string dir = e2e::make_temp_dir();
    std::FILE* file = std::fopen((dir + "/in.his").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::vector<double> times(limit);
    his_writer::His_Record r;
    r.image_count = limit;
    for (int i = 0; i < limit; ++i) {
        times[std::size_t(i)] = r.time_stamp = 5000 + i * 0.04 + (i % 7 == 3 ? 1e-7 * i : 0.0);
        ASSERT_TRUE(his_writer::append_his_record(file, r));
    }
    // A record 1,000,001 that would end the run with a message if it were ever read.
    r.magic[0] = 'X';
    ASSERT_TRUE(his_writer::append_his_record(file, r));
    ASSERT_TRUE(his_writer::finish_his_file(file));

    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.timeout_seconds = 600;
    const e2e::Run_Result run = e2e::run_quendrel(options);
    const std::string expected = "16 bits 1000000 images\nreading in.his.\n" + e2e::listing(times);
    EXPECT_TRUE(run.out == expected) << first_difference(run.out, expected);
    EXPECT_EQ(run.err, "\ndone.\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});

    // The listing is the result: when it cannot be written the run stops there and says so.
    options.stdout_path = "/dev/full";
    const e2e::Run_Result full = e2e::run_quendrel(options);
    EXPECT_EQ(full.err, "quendrel: write error: No space left on device\n");
    EXPECT_EQ(full.status, 255);
    e2e::remove_tree(dir);
}

}  // namespace
