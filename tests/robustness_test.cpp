// Interrupts, concurrent runs in one directory, and inputs that are not plain HIS files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

const std::string eof_header = "EOF in input file (header)\n";

// A file of tiny records with time stamps first, first + 1, ...
std::vector<double> write_tiny_records(const std::string& path, int count, double first) {
    std::vector<double> times;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    his_writer::His_Record r;
    for (int i = 0; i < count; ++i) {
        times.push_back(r.time_stamp = first + i);
        his_writer::append_his_record(file, r);
    }
    his_writer::finish_his_file(file);
    return times;
}

// Where no run can be held inside a step (a Windows program, which the preloaded library cannot
// reach), signals sent at chosen moments of a long run. On Windows, Ctrl+C (which Wine delivers for
// SIGINT) ends the program as with STATUS_CONTROL_C_EXIT, whose low byte a POSIX parent sees;
// nothing else from outside can be caught there. Elsewhere the held runs below cover every step.
TEST(Interrupts, TheScratchFileIsRemovedAndTheRunDiesOfTheSignal) {
    if (!e2e::windows_binary()) GTEST_SKIP() << "the held runs (HeldRun) hit every step without timing";
    const std::string dir = e2e::make_temp_dir();
    write_tiny_records(dir + "/in.his", 400000, 0);
    // Wine takes its time to start the program: the moments come a second in.
    int ended_by_the_program = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        const e2e::Started_Run started = e2e::start_quendrel(options);
        // Different moments in the per-record cycle, most of them while temp.dat exists.
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 + 7919 * round));
        kill(started.pid, SIGINT);
        const e2e::Run_Result r = e2e::wait_for(started);
        // Ctrl+C ends it with STATUS_CONTROL_C_EXIT (0xC000013A); a SIGINT that comes while Wine
        // is still starting it ends Wine itself, before anything was made.
        EXPECT_TRUE(r.status == 0x3A || r.signal == SIGINT) << r.status << " " << r.signal;
        if (r.status == 0x3A) ++ended_by_the_program;
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
    }
    EXPECT_GT(ended_by_the_program, 0);
    e2e::remove_tree(dir);
}

const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Runs on three records, held inside one step of the scratch file (see fault_injection.c), and
// sends the signal there.
class HeldRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = e2e::make_temp_dir();
        flags = e2e::make_temp_dir();
        times = write_tiny_records(dir + "/in.his", 3, 1);
    }
    void TearDown() override {
        e2e::remove_tree(dir);
        e2e::remove_tree(flags);
    }

    e2e::Run_Result signal_inside(const std::string& pause, int sig, std::vector<int> ignored = {},
                                  const std::vector<std::string>& more_env = {}) {
        const std::string flag = flags + "/paused";
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env(pause, flag);
        options.env.insert(options.env.end(), more_env.begin(), more_env.end());
        options.ignored_signals = std::move(ignored);
        options.timeout_seconds = 30;
        const e2e::Started_Run started = e2e::start_quendrel(options);
        EXPECT_TRUE(e2e::wait_for_file(flag));
        kill(started.pid, sig);
        // A signal that ends the run ends the wait; one that does not is followed by the release.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        unlink(flag.c_str());
        return e2e::wait_for(started);
    }

    std::string dir, flags;
    std::vector<double> times;
};

// On the last record, so that a signal held too long would not be delivered at all: the run
// must die of it within the step where it arrived, whatever the scratch file's state.
TEST_F(HeldRun, EverySignalRemovesOurScratchFileAndEndsTheRun) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    for (const char* step : {"pause_create@3", "pause_write@3", "pause_reopen@3", "pause_read@3", "pause_delete@3"}) {
        for (int sig : fatal_signals) {
            SCOPED_TRACE(std::string(step) + ", " + strsignal(sig));
            const e2e::Run_Result r = signal_inside(step, sig);
            EXPECT_EQ(r.signal, sig);
            EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
        }
    }
}

// A signal that arrives while the scratch file is being removed waits for the removal to finish:
// each record's file is removed once, by the removal itself, never again by the interrupt.
TEST_F(HeldRun, ASignalDuringTheRemovalWaitsForIt) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string log = flags + "/unlinks";
        unlink(log.c_str());
        const e2e::Run_Result r = signal_inside("pause_delete@3", sig, {}, {"QUENDREL_UNLINK_LOG=" + log});
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
        EXPECT_EQ(e2e::read_file(log), "unlink\nunlink\nunlink\n");
    }
}

// The create fails on the user's temp.dat: a signal that arrives meanwhile must not take that file.
TEST_F(HeldRun, EverySignalLeavesAUsersTempDatAsItWas) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    const std::string precious = "the user's own temp.dat\n";
    ASSERT_TRUE(e2e::write_file(dir + "/temp.dat", precious));
    for (int sig : fatal_signals) {
        SCOPED_TRACE(strsignal(sig));
        const e2e::Run_Result r = signal_inside("pause_create@3", sig);
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), precious);
    }
}

TEST_F(HeldRun, ASignalIgnoredAtStartStaysIgnored) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    for (int sig : {SIGHUP, SIGINT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        const e2e::Run_Result r = signal_inside("pause_read@2", sig, {sig});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "16 bits 1 images\nreading in.his.\n" + e2e::listing(times) +
                             "something wrong -- return value is -1");
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
    }
}

// Between records no scratch file is ours: the run waits for more of a FIFO when a user makes a
// temp.dat. The signal ends the run and the user's file stays.
TEST(Interrupts, BetweenRecordsTheRunEndsAndAUsersTempDatStays) {
    if (e2e::windows_binary())
        GTEST_SKIP() << "POSIX signals: a Windows program gets only Ctrl+C (see TheScratchFileIsRemoved...)";
    for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = e2e::make_temp_dir();
        const std::string fifo = dir + "/in.his";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        std::vector<his_writer::His_Record> records(10);
        for (std::size_t i = 0; i < records.size(); ++i) records[i].time_stamp = double(i);
        e2e::Fifo_Feed feed;
        feed.bytes = his_writer::his_bytes(records);
        feed.upto = 4 * 64;  // four records, then the run waits for the fifth
        feed.hold = true;
        std::thread writer(e2e::feed_fifo, fifo, &feed);
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.timeout_seconds = 20;
        const e2e::Started_Run started = e2e::start_quendrel(options);
        for (int waited = 0; waited < 2000 && !feed.taken; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(feed.taken);
        EXPECT_TRUE(e2e::wait_until_asleep(started.pid));
        const std::string precious = "the user's own temp.dat\n";
        ASSERT_TRUE(e2e::write_file(dir + "/temp.dat", precious));
        kill(started.pid, sig);
        const e2e::Run_Result r = e2e::wait_for(started);
        e2e::stop_feeding(fifo, &feed);
        writer.join();
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), precious);
        e2e::remove_tree(dir);
    }
}

// The scratch file of the last record read could not be deleted; the run then waits for more of a
// FIFO. A signal now must end it at once: the failed removal left nothing uncertain to wait for.
// The file that could not be deleted stays, as after any such failure.
TEST(Interrupts, AfterAFailedRemovalASignalEndsTheRunAtOnce) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = e2e::make_temp_dir();
        const std::string fifo = dir + "/in.his";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        std::vector<his_writer::His_Record> records(10);
        for (std::size_t i = 0; i < records.size(); ++i) records[i].time_stamp = double(i);
        e2e::Fifo_Feed feed;
        feed.bytes = his_writer::his_bytes(records);
        feed.upto = 4 * 64;  // four records, then the run waits for the fifth
        feed.hold = true;
        std::thread writer(e2e::feed_fifo, fifo, &feed);
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env("delete@4");
        options.timeout_seconds = 20;
        const e2e::Started_Run started = e2e::start_quendrel(options);
        for (int waited = 0; waited < 2000 && !feed.taken; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(feed.taken);
        // The fourth record's file is there for good once its deletion has failed.
        const std::string left = his_writer::header_bytes(records[3]).substr(22, 8);
        for (int waited = 0; waited < 2000 && e2e::read_file(dir + "/temp.dat") != left; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(e2e::wait_until_asleep(started.pid));
        const auto sent = std::chrono::steady_clock::now();
        kill(started.pid, sig);
        const e2e::Run_Result r = e2e::wait_for(started);
        const auto took = std::chrono::steady_clock::now() - sent;
        e2e::stop_feeding(fifo, &feed);
        writer.join();
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, sig);
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), left);
        e2e::remove_tree(dir);
    }
}

// Under `ulimit -f 0` the first write to the scratch file raises SIGXFSZ: the file goes with the run.
TEST(Interrupts, AFileSizeLimitEndsTheRunWithoutLeavingTheScratchFile) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX file-size limits and SIGXFSZ";
    const std::string dir = e2e::make_temp_dir();
    write_tiny_records(dir + "/in.his", 3, 1);
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.file_size_limit = 0;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.signal, SIGXFSZ);
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
    e2e::remove_tree(dir);
}

// One comment buffer at a time: peak memory is the same for 600 and 60,000 records of 1 KiB comments.
TEST(Memory, PeakMemoryDoesNotGrowWithTheNumberOfRecords) {
    const std::string dir = e2e::make_temp_dir();
    long peak[2] = {};
    // Fewer under a launcher, which lists far more slowly; 20 MiB of comments still show a leak.
    const int counts[2] = {600, e2e::launched() ? 20000 : 60000};
    for (int i = 0; i < 2; ++i) {
        // Written by a child of its own: a run's peak counts the memory it was forked with, and
        // under the address sanitizer the writer's freed strings would stay in this process.
        const pid_t writer = fork();
        if (writer == 0) {
            std::FILE* file = std::fopen((dir + "/in.his").c_str(), "wb");
            his_writer::His_Record r;
            r.comment = std::string(1024, 'c');
            bool ok = file != nullptr;
            for (int n = 0; ok && n < counts[i]; ++n) ok = his_writer::append_his_record(file, r);
            _exit(ok && his_writer::finish_his_file(file) ? 0 : 1);
        }
        int written = -1;
        ASSERT_EQ(waitpid(writer, &written, 0), writer);
        ASSERT_EQ(written, 0);
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.stdout_path = "/dev/null";
        // Freed memory must be given back at once, not held in the address sanitizer's quarantine.
        options.env = {"ASAN_OPTIONS=quarantine_size_mb=0"};
        options.timeout_seconds = 240;
        const e2e::Run_Result run = e2e::run_quendrel(options);
        EXPECT_EQ(run.status, 255);
        peak[i] = run.max_rss_kib;
    }
    EXPECT_LT(peak[1] - peak[0], 1024) << peak[0] << " KiB against " << peak[1] << " KiB";
    e2e::remove_tree(dir);
}

// Reads a run's listing of `times`, where any record may instead carry -10 after its message.
// Returns the number of such records, or -1 (with a failure) where the output is anything else.
int count_collisions(const std::string& out, const std::string& head, const std::vector<double>& times) {
    const std::string collision = "can not open temp.dat\n";
    if (out.compare(0, head.size(), head) != 0) {
        ADD_FAILURE() << "head: " << out.substr(0, 60);
        return -1;
    }
    std::size_t at = head.size();
    double previous = 0;
    int collisions = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        double time = times[i];
        if (out.compare(at, collision.size(), collision) == 0) {
            at += collision.size();
            time = -10;
            ++collisions;
        }
        const std::string line = e2e::listing_line(int(i + 1), time, time - previous);
        if (out.compare(at, line.size(), line) != 0) {
            ADD_FAILURE() << "record " << i + 1 << ": " << out.substr(at, 60);
            return -1;
        }
        at += line.size();
        previous = time;
    }
    EXPECT_EQ(out.substr(at), "something wrong -- return value is -1");
    return collisions;
}

TEST(ConcurrentRuns, EachLineIsTheTrueTimeOrMinusTenAndNothingIsLeft) {
    const std::string dir = e2e::make_temp_dir();
    const std::vector<double> times_a = write_tiny_records(dir + "/a.his", 30000, 0);
    const std::vector<double> times_b = write_tiny_records(dir + "/b.his", 30000, 1e6);
    for (const bool users_file : {false, true}) {
        SCOPED_TRACE(users_file ? "with a temp.dat of the user's" : "on their own");
        const std::string precious = "the user's temp.dat\n";
        if (users_file) {
            ASSERT_TRUE(e2e::write_file(dir + "/temp.dat", precious));
        }
        e2e::Run_Options a, b;
        a.cwd = b.cwd = dir;
        a.args = {"a.his"};
        b.args = {"b.his"};
        // Under Wine the two runs take from 9 to 48 s on a busy machine.
        a.timeout_seconds = b.timeout_seconds = 180;
        const e2e::Started_Run started_a = e2e::start_quendrel(a);
        const e2e::Started_Run started_b = e2e::start_quendrel(b);
        const e2e::Run_Result ra = e2e::wait_for(started_a);
        const e2e::Run_Result rb = e2e::wait_for(started_b);
        const int collisions_a = count_collisions(ra.out, "16 bits 1 images\nreading a.his.\n", times_a);
        const int collisions_b = count_collisions(rb.out, "16 bits 1 images\nreading b.his.\n", times_b);
        EXPECT_EQ(ra.err, eof_header);
        EXPECT_EQ(rb.err, eof_header);
        if (users_file) {
            EXPECT_EQ(collisions_a, int(times_a.size()));
            EXPECT_EQ(collisions_b, int(times_b.size()));
            EXPECT_EQ(e2e::read_file(dir + "/temp.dat"), precious);
            unlink((dir + "/temp.dat").c_str());
        }
        EXPECT_EQ(e2e::dir_entries(dir), (std::vector<std::string>{"a.his", "b.his"}));
    }
    e2e::remove_tree(dir);
}

class OddInputs : public ::testing::Test {
protected:
    void SetUp() override { dir = e2e::make_temp_dir(); }
    void TearDown() override { e2e::remove_tree(dir); }

    e2e::Run_Result run(const std::string& path, bool as_nobody = false) {
        e2e::Run_Options options;
        options.args = {path};
        options.cwd = dir;
        options.as_nobody = as_nobody;
        // Under Wine the 9,000 records of the growing file alone take about 16 s on a busy machine.
        options.timeout_seconds = 60;
        return e2e::run_quendrel(options);
    }

    std::string dir;
};

TEST_F(OddInputs, DirectoriesAndEmptyDevicesHaveNoHeader) {
    for (const std::string& path : {dir, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const e2e::Run_Result r = run(path);
        EXPECT_EQ(r.out, "error, read his-head - -1");
        EXPECT_EQ(r.err, eof_header);
        EXPECT_EQ(r.status, 255);
    }
}

TEST_F(OddInputs, AFileWithoutReadPermission) {
    if (e2e::windows_binary()) GTEST_SKIP() << "runs as another user, which Wine's prefix does not allow";
    const std::string path = dir + "/locked.his";
    ASSERT_TRUE(his_writer::write_his_file(path, {his_writer::His_Record{}}));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const e2e::Run_Result r = run(path, geteuid() == 0);
    if (r.status == 123 || r.status == 124) GTEST_SKIP() << "cannot run the command as another user here";
    EXPECT_EQ(r.out, "can not open " + path + " for input\nerror, read his-head - -20");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
}

// A pipe or a FIFO is read once, from the start: the listing goes on where the summary stopped
// reading, and lists exactly what the same bytes in a regular file give, whatever the sizes of
// records and comments and however the writer delivers them.
TEST_F(OddInputs, PipesAndFifosListAsARegularFileDoes) {
    struct Input {
        std::string name, bytes;
    };
    std::vector<Input> inputs;
    {
        std::vector<his_writer::His_Record> tiny(300);  // more than the summary's first read
        for (std::size_t i = 0; i < tiny.size(); ++i) tiny[i].time_stamp = 0.04 * double(i);
        inputs.push_back({"300 tiny records", his_writer::his_bytes(tiny)});
    }
    {
        std::vector<his_writer::His_Record> frames(6);  // 256 KiB frames of 16 bits
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].width = 512;
            frames[i].height = 256;
            frames[i].comment = "frame";
            frames[i].time_stamp = 10 + 0.5 * double(i);
        }
        inputs.push_back({"large frames", his_writer::his_bytes(frames)});
        frames[5].pixel_bytes = 1001;
        inputs.push_back({"large frames, the last cut short", his_writer::his_bytes(frames)});
    }
    {
        // Comments that put the next head across every boundary of the reads, up to the longest.
        std::vector<his_writer::His_Record> commented;
        int n = 0;
        for (int length : {32767, 0, 1, 16319, 16320, 16321, 4031, 32767, 9, 32766}) {
            his_writer::His_Record r;
            r.pixel_type = 3;
            r.width = 7;
            r.height = 5;
            r.comment = std::string(std::size_t(length), char('a' + n % 26));
            r.time_stamp = ++n;
            commented.push_back(r);
        }
        inputs.push_back({"comments of any length", his_writer::his_bytes(commented)});
    }
    struct Writer {
        std::string name;
        std::size_t piece;
        int pause_us;
    };
    const Writer writers[] = {{"at once", 65536, 0}, {"in small pieces with pauses", 1000, 300}};

    for (const Input& input : inputs) {
        ASSERT_TRUE(e2e::write_file(dir + "/regular.his", input.bytes));
        const e2e::Run_Result regular = run("regular.his");
        ASSERT_FALSE(regular.timed_out);
        for (const Writer& writer : writers) {
            for (const std::string reader : {"a FIFO", "a pipe on standard input"}) {
                SCOPED_TRACE(input.name + ", " + writer.name + ", " + reader);
                const bool fifo = reader == "a FIFO";
                if (!fifo && e2e::windows_binary()) continue;  // /dev/stdin is no Windows name
                e2e::Fifo_Feed feed;
                feed.bytes = input.bytes;
                feed.piece = writer.piece;
                feed.pause_us = writer.pause_us;
                e2e::Run_Options options;
                options.cwd = dir;
                options.timeout_seconds = 60;
                std::thread feeding;
                int ends[2] = {-1, -1};
                if (fifo) {
                    unlink((dir + "/regular.his.fifo").c_str());
                    ASSERT_EQ(mkfifo((dir + "/regular.his.fifo").c_str(), 0644), 0);
                    feeding = std::thread(e2e::feed_fifo, dir + "/regular.his.fifo", &feed);
                    options.args = {"regular.his.fifo"};
                } else {
                    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
                    feeding = std::thread(e2e::feed_pipe, ends[1], &feed);
                    options.args = {"/dev/stdin"};
                    options.stdin_fd = ends[0];
                }
                const e2e::Started_Run started = e2e::start_quendrel(options);
                if (!fifo) close(ends[0]);
                const e2e::Run_Result r = e2e::wait_for(started);
                if (fifo) e2e::stop_feeding(dir + "/regular.his.fifo", &feed);
                feed.done = true;
                feeding.join();
                EXPECT_FALSE(r.timed_out);
                const std::string name = options.args[0];
                std::string expected = regular.out;
                expected.replace(expected.find("reading regular.his."), 20, "reading " + name + ".");
                EXPECT_EQ(r.out, expected);
                EXPECT_EQ(r.err, regular.err);
                EXPECT_EQ(r.status, regular.status);
            }
        }
        unlink((dir + "/regular.his").c_str());
        unlink((dir + "/regular.his.fifo").c_str());
    }
}

// A file on slow storage (a FUSE share that answers each read after 0.1 ms, many at once), where
// the heads ahead are asked for in the background: the listing is the one from local storage.
TEST_F(OddInputs, AListingFromASlowShareIsTheLocalOne) {
    const std::string source = dir + "/source", share = dir + "/share";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(share.c_str(), 0755), 0);
    struct Input {
        std::string name;
        std::vector<std::size_t> comments;
        std::int64_t last_pixels;
    };
    const std::vector<Input> inputs = {
        {"same.his", std::vector<std::size_t>(40, 100), -1},
        {"varying.his", {0, 3999, 17, 2500, 4095, 4096, 1, 0, 3000, 12, 800, 3999, 0, 64, 2000, 100}, -1},
        {"cut.his", std::vector<std::size_t>(10, 100), 1001},
    };
    for (const Input& input : inputs) {
        std::vector<his_writer::His_Record> records;
        for (std::size_t i = 0; i < input.comments.size(); ++i) {
            his_writer::His_Record r;
            r.width = 512;
            r.height = 256;
            r.comment = std::string(input.comments[i], 'c');
            r.time_stamp = 0.04 * double(i);
            records.push_back(r);
        }
        if (input.last_pixels >= 0) records.back().pixel_bytes = input.last_pixels;
        ASSERT_TRUE(his_writer::write_his_file(source + "/" + input.name, records));
    }
    const std::string why_not = e2e::mount_fuse(e2e::slow_share(), source, share, "100 -o ro");
    if (!why_not.empty()) E2E_SKIP_OUTSIDE_CI(why_not);
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const e2e::Run_Result local = run(source + "/" + input.name);
        e2e::Run_Result shared = run(share + "/" + input.name);
        const std::size_t at = shared.out.find(share);
        if (at != std::string::npos) shared.out.replace(at, share.size(), source);
        EXPECT_EQ(shared.out, local.out);
        EXPECT_EQ(shared.err, local.err);
        EXPECT_EQ(shared.status, local.status);
        EXPECT_NE(local.out.find("\n1\t0\t0.000000\n"), std::string::npos) << local.out.substr(0, 200);
    }
    EXPECT_TRUE(e2e::unmount_fuse(share));
}

// Records appended while the run reads: whatever it has seen is listed correctly, and it ends at
// whatever it finds unfinished, with that condition's message and code.
TEST_F(OddInputs, AFileThatGrowsWhileItIsRead) {
    const std::string path = dir + "/in.his";
    his_writer::His_Record r;
    r.width = 4;
    r.height = 4;
    r.comment = "growing";
    std::vector<double> times;
    std::string bytes;
    for (int i = 0; i < 9000; ++i) {
        times.push_back(r.time_stamp = i);
        bytes += his_writer::record_bytes(r);
    }
    // The first 3000 records are there from the start; the rest arrive during the run.
    const std::string more = bytes.substr(bytes.size() / 3);
    ASSERT_TRUE(e2e::write_file(path, bytes.substr(0, bytes.size() / 3)));
    std::thread appender([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        // Chunks that cut records anywhere: in headers, comments and pixel data.
        for (std::size_t at = 0; at < more.size(); at += 997) {
            if (write(fd, more.data() + at, std::min<std::size_t>(997, more.size() - at)) < 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        close(fd);
    });
    const e2e::Run_Result run_result = run("in.his");
    appender.join();
    EXPECT_EQ(run_result.status, 255);
    const std::string head = "16 bits 1 images\nreading in.his.\n";
    ASSERT_EQ(run_result.out.compare(0, head.size(), head), 0);
    const std::string end_line = "something wrong -- return value is ";
    const std::size_t end_at = run_result.out.rfind(end_line);
    ASSERT_NE(end_at, std::string::npos);
    const std::string listed = run_result.out.substr(head.size(), end_at - head.size());
    const std::size_t lines = std::size_t(std::count(listed.begin(), listed.end(), '\n'));
    EXPECT_GE(lines, 3000u);
    EXPECT_EQ(listed, e2e::listing(std::vector<double>(times.begin(), times.begin() + long(lines))));
    const std::string code = run_result.out.substr(end_at + end_line.size());
    if (code == "-24") {
        EXPECT_EQ(run_result.err.rfind(" Error reading at ", 0), 0u);  // the count of items varies
    } else {
        EXPECT_EQ(run_result.err, code == "-1"    ? eof_header
                                  : code == "-23" ? "EOF found (comment)\n"
                                                  : "an unexpected code " + code);
    }
}

}  // namespace
