// The command end to end: the built binary on files made by the test writer, in a fresh
// working directory, with standard output, standard error and exit status checked apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e_support.h"
#include "his_writer.h"

using his_writer::His_Record;

namespace {

His_Record rec(double time, std::int16_t type = 2, std::int16_t w = 0, std::int16_t h = 0) {
    His_Record r;
    r.time_stamp = time;
    r.pixel_type = type;
    r.width = w;
    r.height = h;
    return r;
}

His_Record stated_comment_length(His_Record r, std::int16_t length) {
    r.comment_length = length;
    return r;
}

His_Record pixel_bytes(His_Record r, std::int64_t bytes) {
    r.pixel_bytes = bytes;
    return r;
}

His_Record image_count(His_Record r, std::uint32_t count) {
    r.image_count = count;
    return r;
}

His_Record magic(His_Record r, const char* two) {
    r.magic[0] = two[0];
    r.magic[1] = two[1];
    return r;
}

std::string file(const std::vector<His_Record>& records, const std::string& tail = {}) {
    return his_writer::his_bytes(records) + tail;
}

const std::string reading = "reading in.his.\n";
const std::string head16 = "16 bits 1 images\n" + reading;
const std::string eof_header = "EOF in input file (header)\n";
const std::string no_comment_buffer = "Connot allocate memory (HIS_Header.comment)\n";
std::string wrong(int code) { return "something wrong -- return value is " + std::to_string(code); }
std::string head_error(int status) { return "error, read his-head - " + std::to_string(status); }

struct Case {
    std::string name;
    std::optional<std::string> file;  // in.his, when there is one
    std::string out, err;
    int status;
    std::vector<std::string> args = {"in.his"};
    std::string binary = {};  // the command itself when empty
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { dir = e2e::make_temp_dir(); }
    void TearDown() override { e2e::remove_tree(dir); }

    // Runs each case in a working directory of its own and checks everything the run shows.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string cwd = e2e::make_temp_dir();
            if (c.file) {
                ASSERT_TRUE(e2e::write_file(cwd + "/in.his", *c.file));
            }
            e2e::Run_Options options;
            options.args = c.args;
            options.cwd = cwd;
            options.binary = c.binary;
            const e2e::Run_Result r = e2e::run_quendrel(options);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.signal, 0);
            // The scratch file never outlives a run.
            EXPECT_EQ(e2e::dir_entries(cwd), c.file ? std::vector<std::string>{"in.his"} : std::vector<std::string>{});
            e2e::remove_tree(cwd);
        }
    }

    std::string dir;
};

TEST_F(CommandTest, SummaryPassFailures) {
    check({
        {"no argument", std::nullopt, "Usage is 'quendrel hisfile'.\n", "", 255, {}},
        {"missing file", std::nullopt, "can not open a.his for input\n" + head_error(-20), "", 255, {"a.his"}},
        {"an option is only a file name",
         std::nullopt,
         "can not open --help for input\n" + head_error(-20),
         "",
         255,
         {"--help"}},
        {"empty file", "", head_error(-1), eof_header, 255},
        {"shorter than a header", std::string(63, 'I'), head_error(-1), eof_header, 255},
        {"not IM", std::string(64, 'X'), head_error(-21), "This is not HIS image file.\n", 255},
        {"comment cut short", file({stated_comment_length(rec(1), 10)}, "abcd"), head_error(-23),
         "EOF found (comment)\n", 255},
        {"comment length -1", file({stated_comment_length(rec(1), -1)}), head_error(-22), no_comment_buffer, 255},
        {"comment length -2", file({stated_comment_length(rec(1), -2)}, std::string(100, 'x')), head_error(-22),
         no_comment_buffer, 255},
        {"comment length -32768", file({stated_comment_length(rec(1), -32768)}), head_error(-22), no_comment_buffer,
         255},
    });
}

TEST_F(CommandTest, SummaryLineFollowsTheFirstPixelTypeAndSignedCount) {
    // One record, listed after the summary line (or none) under test.
    const auto one_record = [](const std::string& summary) {
        return summary + reading + e2e::listing({1}) + wrong(-1);
    };
    check({
        {"8 bits", file({image_count(rec(1, 0, 4, 4), 300)}), one_record("8 bits 300 images\n"), eof_header, 255},
        {"16 bits", file({image_count(rec(1, 2, 4, 4), 300)}), one_record("16 bits 300 images\n"), eof_header, 255},
        {"32 bits", file({image_count(rec(1, 3, 4, 4), 300)}), one_record("32 bits 300 images\n"), eof_header, 255},
        {"12 bits", file({image_count(rec(1, 6, 4, 4), 300)}), one_record("12 bits 300 images\n"), eof_header, 255},
        {"type 1 has no summary line", file({rec(1, 1)}), one_record(""), eof_header, 255},
        {"count of all ones", file({image_count(rec(1), 0xFFFFFFFF)}), one_record("16 bits -1 images\n"), eof_header,
         255},
        {"count with the top bit set", file({image_count(rec(1), 0x80000000)}),
         one_record("16 bits -2147483648 images\n"), eof_header, 255},
        {"count beyond 16 bits", file({image_count(rec(1), 70000)}), one_record("16 bits 70000 images\n"), eof_header,
         255},
    });
}

TEST_F(CommandTest, ListingOfWholeFiles) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    His_Record commented = rec(2, 2, 3, 5);
    commented.comment = "a comment\nwith a line end and \0 a NUL";
    check({
        {"three records", file({rec(10, 2, 4, 3), rec(10.5, 2, 4, 3), rec(11.25, 2, 4, 3)}),
         head16 + "1\t10\t10.000000\n2\t10.5\t0.500000\n3\t11.25\t0.750000\n" + wrong(-1), eof_header, 255},
        {"exponent forms", file({rec(0.00001), rec(2500000), rec(1e-300), rec(-3), rec(123456789)}),
         head16 + e2e::listing({0.00001, 2500000, 1e-300, -3, 123456789}) + wrong(-1), eof_header, 255},
        {"not finite", file({rec(inf), rec(-inf), rec(nan), rec(1)}),
         head16 + e2e::listing({inf, -inf, nan, 1}) + wrong(-1), eof_header, 255},
        {"comments are passed over", file({rec(1, 2, 3, 5), commented, rec(3, 2, 3, 5)}),
         head16 + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"trailing bytes short of a header", file({rec(1), rec(2)}, std::string(63, 'I')),
         head16 + e2e::listing({1, 2}) + wrong(-1), eof_header, 255},
        {"type 6 drops the odd half byte", file({rec(1, 6, 3, 3), rec(2, 6, 3, 3), rec(3, 6, 3, 3)}),
         "12 bits 1 images\n" + reading + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"type 6 of 5 x 1", file({rec(1, 6, 5, 1), rec(2, 6, 5, 1)}),
         "12 bits 1 images\n" + reading + e2e::listing({1, 2}) + wrong(-1), eof_header, 255},
        {"type 0 frames", file({rec(1, 0, 7, 3), rec(1.5, 0, 7, 3), rec(2.25, 0, 7, 3), rec(3, 0, 7, 3)}),
         "8 bits 1 images\n" + reading + e2e::listing({1, 1.5, 2.25, 3}) + wrong(-1), eof_header, 255},
        {"type 3 frames", file({rec(10, 3, 5, 3), rec(10.5, 3, 5, 3), rec(11.25, 3, 5, 3)}),
         "32 bits 1 images\n" + reading + e2e::listing({10, 10.5, 11.25}) + wrong(-1), eof_header, 255},
        {"further arguments are ignored",
         file({rec(1)}),
         head16 + e2e::listing({1}) + wrong(-1),
         eof_header,
         255,
         {"in.his", "other.his", "--help"}},
    });
}

TEST_F(CommandTest, ListingStopsAtTheFirstMalformedRecord) {
    check({
        {"second header not IM", file({rec(1), magic(rec(2), "MI"), rec(3)}), head16 + e2e::listing({1}) + wrong(-21),
         "This is not HIS image file.\n", 255},
        {"second comment cut short", file({rec(1), stated_comment_length(rec(2), 20)}, "short"),
         head16 + e2e::listing({1}) + wrong(-23), "EOF found (comment)\n", 255},
        {"second comment length -1", file({rec(1), stated_comment_length(rec(2), -1), rec(3)}),
         head16 + e2e::listing({1}) + wrong(-22), no_comment_buffer, 255},
        {"second comment length -300", file({rec(1), stated_comment_length(rec(2), -300), rec(3)}),
         head16 + e2e::listing({1}) + wrong(-22), no_comment_buffer, 255},
        // 4 x 3 samples of 2 bytes; 7 bytes hold 3 whole samples.
        {"pixel data cut short", file({rec(1, 2, 4, 3), pixel_bytes(rec(2, 2, 4, 3), 7)}),
         head16 + e2e::listing({1}) + wrong(-24), " Error reading at 3\n", 255},
        {"pixel data cut short at once", file({rec(1, 2, 4, 3), pixel_bytes(rec(2, 2, 4, 3), 0)}),
         head16 + e2e::listing({1}) + wrong(-24), " Error reading at 0\n", 255},
        {"type 6 pixel data cut short", file({rec(1, 6, 3, 3), pixel_bytes(rec(2, 6, 3, 3), 12)}),
         "12 bits 1 images\n" + reading + e2e::listing({1}) + wrong(-24), " Error reading at 12\n", 255},
        // 5 x 3 pixels of 4 bytes; 37 bytes hold 9 whole pixels.
        {"type 3 pixel data cut short", file({rec(1, 3, 5, 3), pixel_bytes(rec(2, 3, 5, 3), 37)}),
         "32 bits 1 images\n" + reading + e2e::listing({1}) + wrong(-24), " Error reading at 9\n", 255},
        {"type 0 pixel data cut short", file({rec(1, 0, 5, 3), pixel_bytes(rec(2, 0, 5, 3), 14)}),
         "8 bits 1 images\n" + reading + e2e::listing({1}) + wrong(-24), " Error reading at 14\n", 255},
        {"one negative dimension reads nothing", file({rec(1, 2, -2, 3), rec(2)}), head16 + wrong(-24),
         " Error reading at 0\n", 255},
        {"one negative dimension of type 3", file({rec(1, 3, 2, -3), rec(2)}),
         "32 bits 1 images\n" + reading + wrong(-24), " Error reading at 0\n", 255},
        {"two negative dimensions size like positive ones", file({rec(1, 2, -2, -3), rec(2, 2, -2, -3)}),
         head16 + e2e::listing({1, 2}) + wrong(-1), eof_header, 255},
    });
}

// Every record is passed over with the first record's sample count, in its own type's items.
TEST_F(CommandTest, RecordsOfOtherTypesAndSizesThanTheFirst) {
    check({
        {"later sizes are ignored", file({rec(1, 2, 2, 2), pixel_bytes(rec(2, 2, 100, 100), 8), rec(3, 2, 2, 2)}),
         head16 + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"type 6 after type 2 reads bytes", file({rec(1, 2, 2, 2), pixel_bytes(rec(2, 6, 2, 2), 4), rec(3, 2, 2, 2)}),
         head16 + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"type 2 after type 6 reads samples",
         file({rec(1, 6, 2, 2), pixel_bytes(rec(2, 2, 2, 2), 12), rec(3, 6, 2, 2)}),
         "12 bits 1 images\n" + reading + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"types 0 and 3 read bytes and 4-byte items", file({rec(1, 0, 4, 4), rec(2, 3, 4, 4), rec(3, 1, 4, 4)}),
         "8 bits 1 images\n" + reading + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        // The first record's 2 x 2 pixels: 8 bytes for a record of type 2, 16 for type 3.
        {"type 2 after type 3 reads 2-byte items",
         file({rec(1, 3, 2, 2), pixel_bytes(rec(2, 2, 2, 2), 8), rec(3, 3, 2, 2)}),
         "32 bits 1 images\n" + reading + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"type 3 after type 2 reads 4-byte items",
         file({rec(1, 2, 2, 2), pixel_bytes(rec(2, 3, 2, 2), 16), rec(3, 2, 2, 2)}),
         head16 + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"type 0 after type 3 reads bytes", file({rec(1, 3, 2, 2), pixel_bytes(rec(2, 0, 2, 2), 4), rec(3, 3, 2, 2)}),
         "32 bits 1 images\n" + reading + e2e::listing({1, 2, 3}) + wrong(-1), eof_header, 255},
        {"types 1, 4 and 5 still read nothing",
         file({rec(1, 2, 2, 2), rec(2, 1, 2, 2), rec(3, 4, 2, 2), rec(4, 5, 2, 2), rec(5, 2, 2, 2)}),
         head16 + e2e::listing({1, 2, 3, 4, 5}) + wrong(-1), eof_header, 255},
        // The first record of type 1 leaves nothing to read, so record 2's pixels are taken for a header.
        {"after a first type 1 nothing is read", file({rec(1, 1, 4, 4), rec(2, 2, 4, 4), rec(3)}),
         reading + e2e::listing({1, 2}) + wrong(-21), "This is not HIS image file.\n", 255},
    });
}

// The limit end, with the command built to stop after 5 lines: nothing is read after the 5th record.
TEST_F(CommandTest, TheListingEndsAtItsLimit) {
    const std::string small = e2e::small_limit_binary();
    const std::vector<His_Record> five = {rec(1), rec(2), rec(3), rec(4), rec(5)};
    std::vector<His_Record> five_and_not_his = five;
    five_and_not_his.push_back(magic(rec(6), "XX"));
    check({
        {"exactly at the limit", file(five), head16 + e2e::listing({1, 2, 3, 4, 5}), "\ndone.\n", 0, {"in.his"}, small},
        {"a damaged record after the limit is never read",
         file(five_and_not_his),
         head16 + e2e::listing({1, 2, 3, 4, 5}),
         "\ndone.\n",
         0,
         {"in.his"},
         small},
        {"a cut header after the limit is never read",
         file(five, "IM"),
         head16 + e2e::listing({1, 2, 3, 4, 5}),
         "\ndone.\n",
         0,
         {"in.his"},
         small},
        {"one short of the limit",
         file({rec(1), rec(2), rec(3), rec(4)}),
         head16 + e2e::listing({1, 2, 3, 4}) + wrong(-1),
         eof_header,
         255,
         {"in.his"},
         small},
    });
}

// A listing that cannot be written (a full disk) is no result: the run stops reading at the first
// failed write, says so in one line, and ends as a failure, whatever end it was heading for.
TEST_F(CommandTest, AListingThatCannotBeWrittenSaysSo) {
    const std::string full = "quendrel: write error: No space left on device\n";
    std::vector<His_Record> many;
    for (int i = 0; i < 100000; ++i) many.push_back(rec(i));
    struct Unwritten {
        std::string name, bytes, err;
        std::vector<std::string> args;
        std::string binary;
    };
    const std::vector<Unwritten> runs = {
        {"the end of the file", file({rec(1), rec(2), rec(3)}), full, {"in.his"}, ""},
        {"a damaged record", file({rec(1), magic(rec(2), "XX")}), full, {"in.his"}, ""},
        {"the limit", file({rec(1), rec(2), rec(3), rec(4), rec(5)}), full, {"in.his"}, e2e::small_limit_binary()},
        {"a head that cannot be read", "", eof_header + full, {"in.his"}, ""},
        {"no argument", "", full, {}, ""},
        {"a long file", file(many), full, {"in.his"}, ""},
    };
    for (const Unwritten& u : runs) {
        SCOPED_TRACE(u.name);
        ASSERT_TRUE(e2e::write_file(dir + "/in.his", u.bytes));
        e2e::Run_Options options;
        options.binary = u.binary;
        options.args = u.args;
        options.cwd = dir;
        options.stdout_path = "/dev/full";
        const std::string log = e2e::make_temp_dir();
        if (!e2e::windows_binary()) {
            options.env = e2e::fault_env("");
            options.env.push_back("QUENDREL_READ_LOG=" + log + "/read");
        }
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.err, u.err);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.signal, 0);
        // The long file's 6 MiB are not read for nothing: the first 16 KiB of listing fail, about
        // 900 records of 64 bytes after the summary's 16 KiB.
        if (!e2e::windows_binary()) {
            EXPECT_LE(std::stoll("0" + e2e::read_file(log + "/read")), 8 * 16384);
        }
        EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
        e2e::remove_tree(log);
    }
}

// A reader that goes away (`| head`) ends the run through SIGPIPE, as with any filter.
TEST_F(CommandTest, AClosedPipeEndsTheRunWithSigpipe) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX signals";
    std::vector<His_Record> many;
    for (int i = 0; i < 10000; ++i) many.push_back(rec(i));
    ASSERT_TRUE(e2e::write_file(dir + "/in.his", file(many)));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.stdout_fd = ends[1];
    const e2e::Run_Result r = e2e::run_quendrel(options);
    close(ends[1]);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{"in.his"});
}

// With both streams in one file (2>&1), each message stands where it happened: a structural one
// after the listing before it and before the end line that follows it.
TEST_F(CommandTest, WithBothStreamsInOneFileMessagesKeepTheirPlace) {
    std::vector<His_Record> records;
    std::vector<double> times;
    for (int i = 0; i < 3000; ++i) {  // more listing than any output buffer holds at once
        records.push_back(rec(i));
        times.push_back(i);
    }
    std::vector<His_Record> damaged = records;
    damaged.push_back(magic(rec(3000), "XX"));
    struct Combined {
        std::string name, bytes, out, binary;
    };
    const std::vector<Combined> runs = {
        {"a damaged first record", std::string(64, 'X'), "This is not HIS image file.\n" + head_error(-21), ""},
        {"a damaged record", file(damaged), head16 + e2e::listing(times) + "This is not HIS image file.\n" + wrong(-21),
         ""},
        {"the limit", file(records), head16 + e2e::listing({0, 1, 2, 3, 4}) + "\ndone.\n", e2e::small_limit_binary()},
    };
    for (const Combined& c : runs) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(e2e::write_file(dir + "/in.his", c.bytes));
        e2e::Run_Options options;
        options.binary = c.binary;
        options.args = {"in.his"};
        options.cwd = dir;
        options.stderr_with_stdout = true;
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.out, c.out);
    }
}

// Someone watching a terminal sees each line as it is listed, not when a buffer fills: here the
// input stops after three records and the three lines must show while the run waits for more.
TEST_F(CommandTest, OnATerminalEachLineShowsAsItIsListed) {
    if (e2e::windows_binary()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string fifo = dir + "/in.his";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    e2e::Fifo_Feed feed;
    feed.bytes = file({rec(1), rec(2), rec(3), rec(4)});
    feed.upto = 3 * 64;
    feed.hold = true;
    std::thread writer(e2e::feed_fifo, fifo, &feed);
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    options.stdout_path = ptsname(terminal);
    options.timeout_seconds = 30;
    const e2e::Started_Run started = e2e::start_quendrel(options);

    std::string shown;
    const std::string expected = head16 + e2e::listing({1, 2, 3});
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (int waited = 0; waited < 2000 && shown != expected; ++waited) {
        char bytes[256];
        const ssize_t got = read(terminal, bytes, sizeof bytes);
        for (ssize_t i = 0; i < got; ++i)
            if (bytes[i] != '\r') shown += bytes[i];  // the terminal ends its lines with CR LF
        if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shown, expected);
    e2e::stop_feeding(fifo, &feed);
    writer.join();
    e2e::wait_for(started);
    close(terminal);
}

// A read that the system fails ends the data there; the listing's code tells it from the end of the file.
TEST_F(CommandTest, AReadErrorEndsTheListingWithACodeOfItsOwn) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    std::vector<His_Record> records;
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {  // 64-byte records: 256 of them fill the first 16 KiB read
        records.push_back(rec(i));
        times.push_back(i);
    }
    const std::vector<double> first_256(times.begin(), times.begin() + 256);
    ASSERT_TRUE(e2e::write_file(dir + "/in.his", file(records)));
    struct Failing {
        std::string fault, out;
    };
    for (const Failing& f :
         {Failing{"his_read@1", head_error(-1)}, Failing{"his_read@2", "16 bits 1 images\n" + reading + wrong(-25)},
          Failing{"his_read@3", "16 bits 1 images\n" + reading + e2e::listing(first_256) + wrong(-25)}}) {
        SCOPED_TRACE(f.fault);
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        options.env = e2e::fault_env(f.fault);
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.out, f.out);
        EXPECT_EQ(r.err, eof_header);
        EXPECT_EQ(r.status, 255);
    }
}

// Frames in a regular file are passed over by seeking: only headers and comments are read.
TEST_F(CommandTest, FramesOfARegularFileAreNotRead) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his",
                                           {rec(1, 2, 1024, 1024), rec(2, 2, 1024, 1024), rec(3, 2, 1024, 1024)}));
    e2e::Run_Options options;
    options.args = {"in.his"};
    options.cwd = dir;
    const std::string log = e2e::make_temp_dir();
    options.env = e2e::fault_env("");
    options.env.push_back("QUENDREL_READ_LOG=" + log + "/read");
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.out, head16 + e2e::listing({1, 2, 3}) + wrong(-1));
    // Three 2 MiB frames: a 16 KiB buffer for the summary and one for the first record; after the
    // first seek, no more than the rest of a page per record.
    const std::string bytes_read = e2e::read_file(log + "/read");
    ASSERT_FALSE(bytes_read.empty());
    EXPECT_LE(std::stoll(bytes_read), 2 * 16384 + 2 * 4096);
    e2e::remove_tree(log);
}

// Where large frames are passed over, the heads of the records ahead are asked for in the
// background: a small window of them from the start, moving and growing by one record per record,
// and a new window where a head is not where the last record's length put it. Small records and
// pipes ask for nothing.
TEST_F(CommandTest, TheHeadsAheadAreAskedForInTheBackground) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the preloaded fault library cannot reach a Windows program";
    const int random = 1, will_need = 3, first_window = 4;  // POSIX_FADV_RANDOM and _WILLNEED on Linux
    auto frame = [](double time, std::size_t comment) {
        His_Record r = rec(time, 2, 512, 256);
        r.comment = std::string(comment, 'c');
        return r;
    };
    // The advice a listing gives: "ADVICE OFFSET SIZE" lines.
    auto advice_for = [&](const std::string& bytes, const std::string& path) {
        EXPECT_TRUE(e2e::write_file(dir + "/in.his", bytes));
        const std::string log = e2e::make_temp_dir();
        e2e::Run_Options options;
        options.args = {path};
        options.cwd = dir;
        options.env = e2e::fault_env("");
        options.env.push_back("QUENDREL_ADVICE_LOG=" + log + "/advice");
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, eof_header);
        const std::string advice = e2e::read_file(log + "/advice");
        e2e::remove_tree(log);
        return advice;
    };
    auto line = [](int advice, std::int64_t offset, std::int64_t size) {
        return std::to_string(advice) + " " + std::to_string(offset) + " " + std::to_string(size) + "\n";
    };
    const std::int64_t frame_bytes = 512 * 256 * 2, head = 64 + 100, length = head + frame_bytes;
    {
        SCOPED_TRACE("frames of one length");
        std::vector<His_Record> records;
        for (int i = 0; i < 6; ++i) records.push_back(frame(i, 100));
        // Four heads at the start, then two more after each of the six records.
        std::string expected = line(random, 0, 0);
        for (int i = 0; i < first_window + 2 * 6; ++i) expected += line(will_need, i * length, head);
        EXPECT_EQ(advice_for(file(records), "in.his"), expected);
    }
    {
        SCOPED_TRACE("comments of other lengths");
        const std::size_t comments[] = {100, 100, 300, 300, 300, 50};
        std::vector<His_Record> records;
        std::vector<std::int64_t> starts;
        std::int64_t at = 0;
        for (int i = 0; i < 6; ++i) {
            records.push_back(frame(i, comments[i]));
            starts.push_back(at);
            at += 64 + std::int64_t(comments[i]) + frame_bytes;
        }
        const std::string advice = advice_for(file(records), "in.his");
        // A window from the start; two more after records 1 and 2; record 3 is 200 bytes longer: a
        // new window from there, of bands k x 200 bytes either side; two more after records 4 and
        // 5; record 6 is 250 bytes shorter than record 3, beyond the bands: a new window again.
        EXPECT_EQ(std::count(advice.begin(), advice.end(), '\n'),
                  1 + first_window + 2 + 2 + first_window + 2 + 2 + first_window);
        // Every header was asked for, within one range or another (a comment longer than guessed
        // may reach past it).
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        std::istringstream lines(advice);
        for (int kind; lines >> kind;) {
            std::int64_t offset = 0, size = 0;
            lines >> offset >> size;
            if (kind == will_need) ranges.push_back({offset, offset + size});
        }
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::int64_t begin = starts[i], end = begin + 64;
            EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                                    [&](const auto& r) { return r.first <= begin && end <= r.second; }))
                << "record " << i + 1;
        }
    }
    {
        SCOPED_TRACE("small records");
        std::vector<His_Record> records;
        for (int i = 0; i < 300; ++i) records.push_back(rec(i, 2, 16, 16));
        EXPECT_EQ(advice_for(file(records), "in.his"), "");
    }
    {
        SCOPED_TRACE("large frames through a FIFO");
        std::vector<His_Record> records;
        for (int i = 0; i < 6; ++i) records.push_back(frame(i, 100));
        ASSERT_EQ(mkfifo((dir + "/in.fifo").c_str(), 0644), 0);
        e2e::Fifo_Feed feed;
        feed.bytes = file(records);
        std::thread writer(e2e::feed_fifo, dir + "/in.fifo", &feed);
        EXPECT_EQ(advice_for("", "in.fifo"), "");
        e2e::stop_feeding(dir + "/in.fifo", &feed);
        writer.join();
    }
}

TEST_F(CommandTest, LongNamesAreUsedWhole) {
    const std::string name = std::string(120, 'n') + ".his";
    ASSERT_TRUE(his_writer::write_his_file(dir + "/" + name, {rec(5)}));
    // A file under the name's first 31 characters would be read if the name were cut.
    ASSERT_TRUE(his_writer::write_his_file(dir + "/" + name.substr(0, 31), {rec(7), rec(8)}));
    e2e::Run_Options options;
    options.args = {name};
    options.cwd = dir;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.out, "16 bits 1 images\nreading " + name + ".\n" + e2e::listing({5}) + wrong(-1));
    EXPECT_EQ(r.err, eof_header);
    EXPECT_EQ(r.status, 255);

    options.args = {name + "x"};
    const e2e::Run_Result missing = e2e::run_quendrel(options);
    EXPECT_EQ(missing.out, "can not open " + name + "x for input\n" + head_error(-20));
}

// The name as the user typed it, whatever its script, in the messages as UTF-8.
TEST_F(CommandTest, NamesInAnyScript) {
    const std::string folder = u8"測定データ";
    const std::string name = folder + u8"/Probe_é.his";
    std::filesystem::create_directory(std::filesystem::u8path(dir + "/" + folder));
    ASSERT_TRUE(his_writer::write_his_file(std::filesystem::u8path(dir + "/" + name).string(), {rec(1.5), rec(2)}));
    e2e::Run_Options options;
    options.args = {name};
    options.cwd = dir;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.out, u8"16 bits 1 images\nreading " + name + ".\n" + e2e::listing({1.5, 2}) + wrong(-1));
    EXPECT_EQ(r.err, eof_header);
    EXPECT_EQ(r.status, 255);

    options.args = {folder + u8"/Überblick.his"};
    const e2e::Run_Result missing = e2e::run_quendrel(options);
    EXPECT_EQ(missing.out, "can not open " + options.args[0] + " for input\n" + head_error(-20));
    EXPECT_EQ(e2e::dir_entries(dir), std::vector<std::string>{folder});
}

// On a terminal the name shows in its own script too. A Windows program sees a console there
// (Wine gives it one for a terminal), which must get the text as UTF-16: UTF-8 bytes would show
// in the console's code page ("Ã†rÃ¸" for "Ærø").
TEST_F(CommandTest, NamesInAnyScriptOnATerminal) {
    const std::string name = u8"my run Ærø 日本.his";
    ASSERT_TRUE(his_writer::write_his_file(std::filesystem::u8path(dir + "/" + name).string(), {rec(1.5), rec(2)}));
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    e2e::Run_Options options;
    options.args = {name};
    options.cwd = dir;
    options.stdout_path = ptsname(terminal);
    options.stderr_with_stdout = true;
    options.timeout_seconds = 60;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.status, 255);
    // The few lines wait in the terminal; a second without more is the end of them.
    std::string shown;
    for (struct pollfd p = {terminal, POLLIN, 0}; poll(&p, 1, 1000) > 0;) {
        char bytes[256];
        const ssize_t got = read(terminal, bytes, sizeof bytes);
        if (got <= 0) break;
        shown.append(bytes, std::size_t(got));
    }
    close(terminal);
    // What a terminal shows, without its control sequences (a console's cursor hiding) and CRs.
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
            for (i += 2; i < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[i])); ++i) {
            }
        } else if (shown[i] != '\r') {
            text += shown[i];
        }
    }
    EXPECT_NE(text.find("reading " + name + ".\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EOF in input file (header)\n"), std::string::npos) << text;
}

// Files beyond 4 GiB, made of holes: 2 GiB frames of 16-bit pixels put the third record beyond
// 4 GiB; two 4 GiB frames of 32-bit pixels put the second record beyond 4 GiB and the end beyond 8.
TEST_F(CommandTest, FilesBeyondFourGigabytes) {
    struct Big {
        std::string name;
        std::vector<His_Record> records;
        std::string out;
    };
    const std::vector<Big> files = {
        {"2 GiB frames",
         {rec(100, 2, 32767, 32767), rec(100.25, 2, 32767, 32767), rec(101, 2, 32767, 32767)},
         head16 + e2e::listing({100, 100.25, 101}) + wrong(-1)},
        {"4 GiB frames",
         {rec(7, 3, -32768, -32768), rec(7.5, 3, -32768, -32768)},
         "32 bits 1 images\n" + reading + e2e::listing({7, 7.5}) + wrong(-1)},
    };
    for (const Big& big : files) {
        SCOPED_TRACE(big.name);
        ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his", big.records));
        e2e::Run_Options options;
        options.args = {"in.his"};
        options.cwd = dir;
        const e2e::Run_Result r = e2e::run_quendrel(options);
        EXPECT_EQ(r.out, big.out);
        EXPECT_EQ(r.err, eof_header);
        EXPECT_EQ(r.status, 255);
    }
}

}  // namespace
