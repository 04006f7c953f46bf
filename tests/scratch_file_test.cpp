// The scratch file temp.dat: every way it can fail, and that quendrel never touches a temp.dat
// that it did not create itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

const std::string head = "16 bits 1 images\nreading in.his.\n";
const std::string end = "something wrong -- return value is -1";
const std::string eof_header = "EOF in input file (header)\n";
// The three records' lines when no scratch file can be made at all.
const std::string every_line_fails = "can not open temp.dat\n1\t-10\t-10.000000\n"
                                     "can not open temp.dat\n2\t-10\t0.000000\n"
                                     "can not open temp.dat\n3\t-10\t0.000000\n";

std::string stamp_bytes(double t) {
    his_writer::His_Record r;
    r.time_stamp = t;
    return his_writer::header_bytes(r).substr(22, 8);
}

class ScratchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = e2e::make_temp_dir();
        std::vector<his_writer::His_Record> records(3);
        for (int i = 0; i < 3; ++i) records[std::size_t(i)].time_stamp = i + 1;
        ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his", records));
    }
    void TearDown() override { e2e::remove_tree(dir); }

    e2e::Run_Result run(const std::vector<std::string>& env = {}) {
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = env;
        return e2e::run_quendrel(options);
    }

    std::string dir;
};

// Records with time stamps 1, 2 and 3; one step of the decoder fails on a chosen record.
TEST_F(ScratchFileTest, EachInjectedFaultGivesItsMessageAndValueAndTheRunGoesOn) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    struct Case { std::string fault, lines; std::vector<std::string> left; };
    const std::vector<Case> cases = {
        {"create@2", "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n3\t3\t13.000000\n", {}},
        {"reopen@2", "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n3\t3\t13.000000\n", {}},
        {"read@2", "1\t1\t1.000000\ncannot read\n2\t-1\t-2.000000\n3\t3\t4.000000\n", {}},
        // A write that fails (a full disk) leaves the file short: the read-back tells.
        {"write@2", "1\t1\t1.000000\ncannot read\n2\t-1\t-2.000000\n3\t3\t4.000000\n", {}},
        {"create@*", every_line_fails, {}},
        // The message runs into the line; the value read stands.
        {"delete@3", "1\t1\t1.000000\n2\t2\t1.000000\nfailed to delete temp.dat.3\t3\t1.000000\n", {"temp.dat"}},
        // A scratch file that could not be deleted is not taken over by the next record.
        {"delete@2", "1\t1\t1.000000\nfailed to delete temp.dat.2\t2\t1.000000\ncan not open temp.dat\n3\t-10\t-12.000000\n",
         {"temp.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const e2e::Run_Result r = run(e2e::fault_env(c.fault));
        EXPECT_EQ(r.out, head + c.lines + end);
        EXPECT_EQ(r.err, eof_header);
        EXPECT_EQ(r.status, 255);
        std::vector<std::string> entries = {"in.his"};
        entries.insert(entries.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(e2e::dir_entries(dir), entries);
        if (!c.left.empty()) {
            EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), stamp_bytes(c.fault == "delete@3" ? 3 : 2));
            unlink((dir + "/temp.dat").c_str());
        }
    }
}

TEST_F(ScratchFileTest, ATempDatThatIsNotOursIsLeftExactlyAsItWas) {
    const std::string every_run_fails = head + every_line_fails + end;
    const std::string precious = std::string("a user's own data\0\x01\x02 kept whole", 30);

    {
        SCOPED_TRACE("a file");
        ASSERT_TRUE(e2e::write_file(dir + "/temp.dat", precious));
        const e2e::Run_Result r = run();
        EXPECT_EQ(r.out, every_run_fails);
        EXPECT_EQ(r.err, eof_header);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), precious);
        unlink((dir + "/temp.dat").c_str());
    }
    {
        SCOPED_TRACE("a directory");
        ASSERT_EQ(mkdir((dir + "/temp.dat").c_str(), 0755), 0);
        ASSERT_TRUE(e2e::write_file(dir + "/temp.dat/inside", precious));
        const e2e::Run_Result r = run();
        EXPECT_EQ(r.out, every_run_fails);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat/inside"), precious);
        e2e::remove_tree(dir + "/temp.dat");
    }
    {
        SCOPED_TRACE("a link to a file elsewhere");
        const std::string elsewhere = e2e::make_temp_dir();
        ASSERT_TRUE(e2e::write_file(elsewhere + "/target", precious));
        ASSERT_EQ(symlink((elsewhere + "/target").c_str(), (dir + "/temp.dat").c_str()), 0);
        const e2e::Run_Result r = run();
        EXPECT_EQ(r.out, every_run_fails);
        EXPECT_EQ(e2e::read_file(elsewhere + "/target"), precious);
        // A dangling link must not lead to a file being made where it points.
        unlink((elsewhere + "/target").c_str());
        const e2e::Run_Result dangling = run();
        EXPECT_EQ(dangling.out, every_run_fails);
        EXPECT_EQ(e2e::dir_entries(elsewhere), std::vector<std::string>{});
        e2e::remove_tree(elsewhere);
        unlink((dir + "/temp.dat").c_str());
    }
}

// As root no permission stops a file being made; a working directory that no longer exists does.
TEST_F(ScratchFileTest, AWorkingDirectoryWhereNothingCanBeCreated) {
    if (e2e::windows_binary()) GTEST_SKIP() << "Windows keeps a working directory from being removed; Wine starts elsewhere";
    const std::string gone = e2e::make_temp_dir();
    e2e::Run_Options options;
    options.args = {dir + "/in.his"};
    options.cwd = gone;
    options.remove_cwd = true;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.out, "16 bits 1 images\nreading " + dir + "/in.his.\n" + every_line_fails + end);
    EXPECT_EQ(r.err, eof_header);
    EXPECT_EQ(r.status, 255);
}

TEST_F(ScratchFileTest, AFileThatCannotBeOpenedAgainEndsWithStatus246) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    const e2e::Run_Result r = run(e2e::fault_env("his_reopen@*"));
    EXPECT_EQ(r.out, head + "can not open in.his for input\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 246);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
}

}  // namespace
