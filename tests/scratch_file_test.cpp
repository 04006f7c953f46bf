// The scratch file temp.dat: every way it can fail, and that quendrel never touches a temp.dat
// that it did not create itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

const std::string head = "16 bits 1 images\nreading in.his.\n";
const std::string end = "something wrong -- return value is -1";
const std::string eof_header = "EOF in input file (header)\n";
// The three records' lines when no scratch file can be made at all.
const std::string every_line_fails =
    "can not open temp.dat\n1\t-10\t-10.000000\n"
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

    // Standard output (and error, where the options say so) through a pipe.
    e2e::Run_Result run_into_pipe(e2e::Run_Options options) {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        options.stdout_fd = ends[1];
        const e2e::Started_Run started = e2e::start_quendrel(options);
        close(ends[1]);
        std::string out;
        char bytes[4096];
        for (ssize_t got; (got = read(ends[0], bytes, sizeof bytes)) > 0;) out.append(bytes, std::size_t(got));
        close(ends[0]);
        e2e::Run_Result r = e2e::wait_for(started);
        r.out = out;
        return r;
    }

    // A run held in a step of the scratch file (a pause_ fault), until `flag` is removed.
    e2e::Started_Run start_held(const std::string& faults, const std::string& flag) {
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env(faults, flag);
        const e2e::Started_Run started = e2e::start_quendrel(options);
        EXPECT_TRUE(e2e::wait_for_file(flag));
        return started;
    }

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
    struct Case {
        std::string fault, lines;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"create@2", "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n3\t3\t13.000000\n", {}},
        {"reopen@2", "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n3\t3\t13.000000\n", {}},
        // Made, but not to be told from another file later: it goes at once.
        {"fstat@2", "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n3\t3\t13.000000\n", {}},
        {"read@2", "1\t1\t1.000000\ncannot read\n2\t-1\t-2.000000\n3\t3\t4.000000\n", {}},
        // A write that fails (a full disk) at the first byte.
        {"write@2", "1\t1\t1.000000\ncan not write1 temp.dat\n2\t-11\t-12.000000\n3\t3\t14.000000\n", {}},
        {"create@*", every_line_fails, {}},
        // The message runs into the line; the value read stands.
        {"delete@3", "1\t1\t1.000000\n2\t2\t1.000000\nfailed to delete temp.dat.3\t3\t1.000000\n", {"temp.dat"}},
        // A scratch file that could not be deleted is not taken over by the next record.
        {"delete@2",
         "1\t1\t1.000000\nfailed to delete temp.dat.2\t2\t1.000000\ncan not open temp.dat\n3\t-10\t-12.000000\n",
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
        }
        unlink((dir + "/temp.dat").c_str());  // also one left by mistake, so that it spoils no later case
    }
}

// A write stopped short by a real limit: byte k is the first that did not reach the file. A
// file-size limit of k - 1 bytes (SIGXFSZ ignored) lets a write of k - 1 bytes through, then
// fails; standard output and error go to a pipe, which no such limit stops.
TEST_F(ScratchFileTest, AWriteStoppedShortSaysWhichByteAndTheFileGoes) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX file-size limits";
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("limit " + std::to_string(k - 1));
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.file_size_limit = k - 1;
        options.ignored_signals = {SIGXFSZ};
        options.stderr_with_stdout = true;
        const e2e::Run_Result r = run_into_pipe(options);
        const std::string message = "can not write" + std::to_string(k) + " temp.dat\n";
        EXPECT_EQ(r.out, head + message + "1\t-11\t-11.000000\n" + message + "2\t-11\t0.000000\n" + message +
                             "3\t-11\t0.000000\n" + eof_header + end);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
    }
}

// A full file system: a tmpfs of one page, filled, in a mount namespace of this test's own.
TEST_F(ScratchFileTest, AFullFileSystemCannotTakeTheFirstByte) {
    if (e2e::windows_binary()) GTEST_SKIP() << "a Linux mount namespace";
    const std::string full = e2e::make_temp_dir();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") != 0) {
        e2e::remove_tree(full);
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    {
        const std::string filler(1 << 16, 'f');
        std::FILE* f = std::fopen((full + "/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(filler.data(), 1, filler.size(), f);
        std::fclose(f);
    }
    e2e::Run_Options options;
    options.args = {dir + "/in.his"};
    options.cwd = full;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    const std::string message = "can not write1 temp.dat\n";
    EXPECT_EQ(r.out, "16 bits 1 images\nreading " + dir + "/in.his.\n" + message + "1\t-11\t-11.000000\n" + message +
                         "2\t-11\t0.000000\n" + message + "3\t-11\t0.000000\n" + end);
    EXPECT_EQ(r.err, eof_header);
    EXPECT_EQ(e2e::dir_entries(full), std::vector<std::string>{"filler"});
    umount(full.c_str());
    e2e::remove_tree(full);
}

// Another user of the folder puts something else under the name between our write and the
// reopening: that is not our file, so it is neither read nor deleted, and nothing waits on it.
TEST_F(ScratchFileTest, AFileSwappedInBeforeTheReopeningIsLeftAlone) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    const std::string lines =
        "1\t1\t1.000000\ncan not open temp.dat\n2\t-10\t-11.000000\n"
        "can not open temp.dat\n3\t-10\t0.000000\n";
    {
        SCOPED_TRACE("a file of theirs");
        const e2e::Run_Result r = run(e2e::fault_env("swap_file@2"));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, head + lines + end);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), stamp_bytes(100));
        unlink((dir + "/temp.dat").c_str());
    }
    {
        SCOPED_TRACE("a link to a FIFO of theirs");
        const e2e::Run_Result r = run(e2e::fault_env("swap_link@2"));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, head + lines + end);
        char target[64] = {};
        EXPECT_EQ(readlink((dir + "/temp.dat").c_str(), target, sizeof target - 1), 10);
        EXPECT_STREQ(target, "their.fifo");
        unlink((dir + "/temp.dat").c_str());
        unlink((dir + "/their.fifo").c_str());
    }
    {
        // No writer will ever come: an opening that waited for one would never return.
        SCOPED_TRACE("a FIFO of theirs");
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env("swap_fifo@2");
        options.timeout_seconds = 20;
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, head + lines + end);
        struct stat st = {};
        EXPECT_EQ(lstat((dir + "/temp.dat").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        unlink((dir + "/temp.dat").c_str());
    }
    {
        // Interrupted right after the swap, while the name was still ours a moment ago.
        SCOPED_TRACE("an interrupt after the swap");
        const std::string flags = e2e::make_temp_dir();
        const e2e::Started_Run started = start_held("swap_file@2,pause_reopen@2", flags + "/paused");
        kill(started.pid, SIGTERM);
        const e2e::Run_Result r = e2e::wait_for(started);
        EXPECT_EQ(r.signal, SIGTERM);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), stamp_bytes(100));
        unlink((dir + "/temp.dat").c_str());
        e2e::remove_tree(flags);
    }
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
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

// Root reads any file, whatever its mode; an ordinary user reads back only a scratch file made
// readable to its owner. It is made with the modes the user's umask allows, as any new file.
TEST_F(ScratchFileTest, AnOrdinaryUserReadsItsScratchFileBack) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX users and file modes";
    const mode_t umask_now = umask(022);
    umask(umask_now);
    {
        SCOPED_TRACE("the mode, as root");
        const std::string flags = e2e::make_temp_dir();
        const e2e::Started_Run started = start_held("pause_write@1", flags + "/paused");
        struct stat st = {};
        EXPECT_EQ(lstat((dir + "/temp.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~umask_now);
        unlink((flags + "/paused").c_str());
        EXPECT_EQ(e2e::wait_for(started).status, 255);
        e2e::remove_tree(flags);
    }
    if (geteuid() != 0) return;  // the run above was already an ordinary user's
    SCOPED_TRACE("as nobody");
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.as_nobody = true;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    if (r.status == 123 || r.status == 124) GTEST_SKIP() << "cannot run the command as another user here";
    EXPECT_EQ(r.out, head + "1\t1\t1.000000\n2\t2\t1.000000\n3\t3\t1.000000\n" + end);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
}

// As root no permission stops a file being made; a working directory that no longer exists does.
TEST_F(ScratchFileTest, AWorkingDirectoryWhereNothingCanBeCreated) {
    if (e2e::windows_binary())
        GTEST_SKIP() << "Windows keeps a working directory from being removed; Wine starts elsewhere";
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

// Every image takes and gives back its descriptors: under a limit of 32 open files, 400 images all
// decode. One descriptor kept per image would run out after a few dozen, and show -10 from there on.
TEST_F(ScratchFileTest, FourHundredImagesUnderALimitOf32OpenFiles) {
    if (e2e::windows_binary())
        GTEST_SKIP() << "Wine keeps descriptors of its own; the limit would not mean what it says";
    std::vector<his_writer::His_Record> records(400);
    std::vector<double> times;
    for (std::size_t i = 0; i < records.size(); ++i) times.push_back(records[i].time_stamp = 0.5 * double(i));
    ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his", records));
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.open_files_limit = 32;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.out, head + e2e::listing(times) + end);
    EXPECT_EQ(r.status, 255);
}

// A step that fails gives back every descriptor the image took: under a limit of 32 open files,
// 40 images fail in that step and the three after them decode. A descriptor kept per failure would
// run out before the fortieth, and the images after it would show -10 (the create refused).
TEST_F(ScratchFileTest, EveryFailedStepGivesBackItsDescriptors) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    struct Case {
        std::string fault, message;
        double value;
    };
    const std::vector<Case> cases = {
        {"fstat@1-40", "can not open temp.dat\n", -10},    // just after the exclusive create
        {"write@1-40", "can not write1 temp.dat\n", -11},  // a full disk
        {"reopen@1-40", "can not open temp.dat\n", -10},
        {"read@1-40", "cannot read\n", -1},
    };
    std::vector<his_writer::His_Record> records(43);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].time_stamp = double(i + 1);
    ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his", records));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string lines;
        double previous = 0;
        for (int i = 0; i < 43; ++i) {
            const double time = i < 40 ? c.value : double(i + 1);
            if (i < 40) lines += c.message;
            lines += e2e::listing_line(i + 1, time, time - previous);
            previous = time;
        }
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env(c.fault);
        options.open_files_limit = 32;
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.out, head + lines + end);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
        unlink((dir + "/temp.dat").c_str());
    }
}

// A Windows program's files are opened by its Wine server: a server of the test's own prefix,
// started with a library that removes in.his just before it is opened the second time.
e2e::Run_Result run_with_a_wine_server_that_removes_it(const std::string& dir) {
    const std::string prefix = dir.substr(0, dir.rfind('/')) + "/wine-prefix-of-" + dir.substr(dir.rfind('/') + 1);
    const std::string env = "WINEPREFIX='" + prefix + "' WINEDEBUG=-all LC_ALL=C.UTF-8 ";
    e2e::Run_Result failed;
    failed.status = -1;
    // A prefix of its own (Wine makes it on first use), whose server no other test shares.
    if (std::system((env + "wine cmd /c exit >/dev/null 2>&1 && " + env + "wineserver -k; " + env +
                     "QUENDREL_REMOVE_BEFORE_SECOND_OPEN='" + prefix + "/dosdevices/z:" + dir +
                     "/in.his' LD_PRELOAD='" + e2e::wineserver_fault_library() + "' wineserver -p10")
                        .c_str()) != 0)
        return failed;
    e2e::Run_Options options;
    options.binary = "wine";
    options.without_launcher = true;
    options.args = {e2e::launch_words().back(), "in.his"};
    options.cwd = dir;
    options.env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
    const e2e::Run_Result r = e2e::run_quendrel(options);
    std::system((env + "wineserver -k").c_str());
    e2e::remove_tree(prefix);
    return r;
}

TEST_F(ScratchFileTest, AFileThatCannotBeOpenedAgainEndsWithStatus246) {
    const e2e::Run_Result r =
        e2e::windows_binary() ? run_with_a_wine_server_that_removes_it(dir) : run(e2e::fault_env("his_reopen@*"));
    EXPECT_EQ(r.out, head + "can not open in.his for input\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 246);
    EXPECT_EQ(e2e::dir_entries(dir),
              e2e::windows_binary() ? std::vector<std::string>{} : std::vector<std::string>{"in.his"});
}

}  // namespace
