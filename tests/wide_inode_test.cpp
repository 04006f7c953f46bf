// A working directory on a file system whose inode numbers do not fit in 32 bits, as network
// shares and large XFS file systems give them: every build, 32-bit ones included, must know its
// scratch file there and never leave it behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

class WideInodeShare : public ::testing::Test {
protected:
    void SetUp() override {
        source = e2e::make_temp_dir();
        share = e2e::make_temp_dir();
        flags = e2e::make_temp_dir();
        const std::string why_not = e2e::mount_fuse(e2e::wide_inode_share(), source, share);
        if (!why_not.empty()) E2E_SKIP_OUTSIDE_CI(why_not);
        mounted = true;
        // Written through the share, as a user's file there would be.
        std::vector<his_writer::His_Record> records(4);
        for (std::size_t i = 0; i < records.size(); ++i) {
            times.push_back(records[i].time_stamp = 0.04 * double(i + (i == 3 ? 2 : 1)));
        }
        ASSERT_TRUE(his_writer::write_his_file(share + "/in.his", records));
        struct stat st;
        ASSERT_EQ(stat((share + "/in.his").c_str(), &st), 0);
        ASSERT_GE(std::uint64_t(st.st_ino), std::uint64_t(1) << 40) << "the share's inode numbers are not wide";
    }
    void TearDown() override {
        if (mounted) {
            EXPECT_TRUE(e2e::unmount_fuse(share));
        }
        for (const std::string& d : {source, share, flags}) e2e::remove_tree(d);
    }

    e2e::Run_Options in_share() {
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = share;
        return options;
    }

    std::string source, share, flags;
    bool mounted = false;
    std::vector<double> times;
};

TEST_F(WideInodeShare, AFileIsListedAsOnLocalDiskAndNoScratchFileStays) {
    const e2e::Run_Result r = e2e::run_quendrel(in_share());
    EXPECT_EQ(r.out,
              "16 bits 1 images\nreading in.his.\n" + e2e::listing(times) + "something wrong -- return value is -1");
    EXPECT_EQ(r.err, "EOF in input file (header)\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(e2e::dir_entries(share), std::vector<std::string>{"in.his"});
}

// The interrupt's cleanup looks the scratch file up by name there too: a signal that arrives while
// the file is ours removes it.
TEST_F(WideInodeShare, ASignalWhileTheScratchFileIsOursRemovesIt) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    for (const char* step : {"pause_write@4", "pause_reopen@4", "pause_read@4"}) {
        for (int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(step) + ", " + strsignal(sig));
            const std::string flag = flags + "/paused";
            e2e::Run_Options options = in_share();
            options.env = e2e::fault_env(step, flag);
            options.timeout_seconds = 30;
            const e2e::Started_Run started = e2e::start_quendrel(options);
            EXPECT_TRUE(e2e::wait_for_file(flag, 10));
            kill(started.pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            unlink(flag.c_str());
            const e2e::Run_Result r = e2e::wait_for(started);
            EXPECT_EQ(r.signal, sig);
            EXPECT_EQ(e2e::dir_entries(share), std::vector<std::string>{"in.his"});
        }
    }
}

}  // namespace
