// Interrupts, concurrent runs in one directory, and inputs that are not plain HIS files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

TEST(Interrupts, TheScratchFileIsRemovedAndTheRunDiesOfTheSignal) {
    const std::string dir = e2e::make_temp_dir();
    write_tiny_records(dir + "/in.his", 400000, 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", round " + std::to_string(round));
            e2e::Run_Options options;
            options.args = {"in.his"};
            options.cwd = dir;
            const e2e::Started_Run started = e2e::start_quendrel(options);
            // Different moments in the per-record cycle, most of them while temp.dat exists.
            std::this_thread::sleep_for(std::chrono::microseconds(30000 + 7919 * round));
            kill(started.pid, sig);
            const e2e::Run_Result r = e2e::wait_for(started);
            EXPECT_EQ(r.signal, sig);
            EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
        }
    }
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
        options.timeout_seconds = 20;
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
    const std::string path = dir + "/locked.his";
    ASSERT_TRUE(his_writer::write_his_file(path, {his_writer::His_Record{}}));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const e2e::Run_Result r = run(path, geteuid() == 0);
    if (r.status == 123 || r.status == 124) GTEST_SKIP() << "cannot run the command as another user here";
    EXPECT_EQ(r.out, "can not open " + path + " for input\nerror, read his-head - -20");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
}

// Waits until the reader has taken everything written to the FIFO so far.
bool drained(int fd) {
    for (int waited = 0; waited < 10000; ++waited) {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A FIFO is opened once for the summary and once more for the listing. The summary takes only the
// first header and comment; the listing then gets the whole file in small chunks, so that frames
// that cannot be passed over by seeking are read through.
TEST_F(OddInputs, AFifo) {
    signal(SIGPIPE, SIG_IGN);
    const std::string fifo = dir + "/in.his";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::vector<his_writer::His_Record> records(40);
    std::vector<double> times;
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].width = 16;
        records[i].height = 16;
        records[i].comment = "frame";
        times.push_back(records[i].time_stamp = 0.5 * double(i));
    }
    const std::string bytes = his_writer::his_bytes(records);
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        // One write of less than a pipe's atomic size: the summary's first read takes it all.
        const std::size_t head = 64 + records[0].comment.size();
        bool ok = write(fd, bytes.data(), head) == ssize_t(head) && drained(fd);
        for (std::size_t at = 0; ok && at < bytes.size(); at += 1000)
            ok = write(fd, bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at)) > 0;
        // Held open until the listing has read everything: closing it is the end of the file.
        if (ok) drained(fd);
        close(fd);
    });
    const e2e::Run_Result r = run("in.his");
    // Should the run have stopped early, release a writer still waiting for a reader.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) close(unblock);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "16 bits 1 images\nreading in.his.\n" + e2e::listing(times) +
                         "something wrong -- return value is -1");
    EXPECT_EQ(r.err, eof_header);
    EXPECT_EQ(r.status, 255);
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
