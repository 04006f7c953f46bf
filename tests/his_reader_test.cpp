// Passing over pixel data: by seeking in a regular file, by reading through anything else, and
// the same count of whole items either way. Past large frames, records are read a page at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "his/his_reader.h"
#include "his_writer.h"
#include "test_files.h"

namespace {

struct Case {
    std::size_t prefix;        // header and comment bytes in front of the pixel data
    std::int64_t pixel_bytes;  // what the data holds before "MARK"
    bool marked;               // "MARK" follows, or the data ends there
    std::int64_t count;
    int item_size;
    std::int64_t passed;
};

const Case cases[] = {
    {64, 24, true, 12, 2, 12},
    {64, 23, false, 12, 2, 11},  // a short tail counts whole items only
    {64, 0, false, 12, 2, 0},
    {64, 7, false, 12, 1, 7},
    {64, 10, true, 0, 2, 0},              // nothing to pass over
    {64, 10, true, -5, 2, 0},             // a negative count reads nothing, and falls short
    {64, 100000, true, 50000, 2, 50000},  // beyond the stream's buffer
    {64, 100001, false, 60000, 2, 50000},
    {64, 250000, true, 250000, 1, 250000},
    // An odd prefix leaves half an item in the buffer, completed by the bytes beyond it.
    {65, 19998, false, 10000, 2, 9999},
    {65, 20000, true, 10000, 2, 10000},
    {64, 40000, false, 10000, 4, 10000},
    {66, 39999, false, 10000, 4, 9999},
};

// Reads the header and comment in front of the pixel data, as a record would, then runs the case
// and checks that the stream stands right after the pixel data.
void check(quendrel::HIS_Stream* stream, const Case& c) {
    char head[128];
    ASSERT_EQ(quendrel::read_stream_bytes(&stream->bytes, head, c.prefix), c.prefix);
    std::int64_t passed = -1;
    const quendrel::His_Status status = quendrel::pass_over_pixel_data(stream, c.count, c.item_size, &passed);
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(status, c.passed == c.count || c.count == 0 ? quendrel::his_ok : quendrel::his_short_pixel_data);
    char after[4] = {};
    const std::size_t got = quendrel::read_stream_bytes(&stream->bytes, after, sizeof after);
    if (c.marked && c.passed * c.item_size == c.pixel_bytes) {
        EXPECT_EQ(std::string(after, got), "MARK");
    }
}

std::string data_of(const Case& c) {
    std::string bytes(std::size_t(c.pixel_bytes), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    return std::string(c.prefix, 'H') + (c.marked ? bytes + "MARK" : bytes);
}

TEST(PassOverPixelData, InARegularFileBySeeking) {
    const std::string dir = e2e::make_temp_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prefix) + " + " + std::to_string(c.pixel_bytes) + " bytes, " +
                     std::to_string(c.count) + " items");
        ASSERT_TRUE(e2e::write_file(dir + "/data", data_of(c)));
        quendrel::HIS_Stream stream;
        ASSERT_TRUE(quendrel::open_his_stream((dir + "/data").c_str(), &stream));
        EXPECT_TRUE(quendrel::byte_stream_is_seekable(&stream.bytes));
        check(&stream, c);
        quendrel::close_his_stream(&stream);
    }
    e2e::remove_tree(dir);
}

TEST(PassOverPixelData, InAPipeByReadingThrough) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prefix) + " + " + std::to_string(c.pixel_bytes) + " bytes, " +
                     std::to_string(c.count) + " items");
        int ends[2];
        ASSERT_TRUE(e2e::make_pipe(ends));
        const std::string bytes = data_of(c);
        std::thread writer([&] {
            // Small pieces, so that the reader meets the data a little at a time.
            for (std::size_t at = 0; at < bytes.size(); at += 3000)
                if (write(ends[1], bytes.data() + at, unsigned(std::min<std::size_t>(3000, bytes.size() - at))) < 0)
                    break;
            close(ends[1]);
        });
        quendrel::HIS_Stream stream;
        quendrel::adopt_his_stream(ends[0], &stream);
        check(&stream, c);
        // Let the writer finish even where the reader stopped early.
        char sink[4096];
        while (read(ends[0], sink, sizeof sink) > 0) {
        }
        writer.join();
        quendrel::close_his_stream(&stream);
    }
}

// Frames larger than the buffer: after the first seek each read stops at a page boundary, and
// headers and comments that cross one, or several, still arrive whole.
TEST(ReadRecordHead, PastLargeFramesReadsStopAtPageBoundaries) {
    const std::string dir = e2e::make_temp_dir();
    std::vector<his_writer::His_Record> records;
    for (std::size_t length : {0, 37, 4000, 4095, 5000, 9000, 1, 3, 60, 0}) {
        his_writer::His_Record r;
        r.width = 100;
        r.height = 100;  // 20,000 bytes of pixel data
        r.time_stamp = double(records.size()) + 0.5;
        for (std::size_t i = 0; i < length; ++i) r.comment += char('a' + (i + records.size()) % 26);
        records.push_back(r);
    }
    ASSERT_TRUE(his_writer::write_his_file(dir + "/in.his", records));

    quendrel::HIS_Stream stream;
    ASSERT_TRUE(quendrel::open_his_stream((dir + "/in.his").c_str(), &stream));
    quendrel::HIS_Header header = {};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        ASSERT_EQ(quendrel::read_record_head(&stream, &header), quendrel::his_ok);
        EXPECT_EQ(quendrel::read_le_f64(quendrel::time_stamp_bytes(header)), records[i].time_stamp);
        EXPECT_EQ(std::string(header.comment.get()), records[i].comment);
        if (i > 0) {
            EXPECT_TRUE(quendrel::byte_stream_reads_pages(&stream.bytes));
            EXPECT_EQ(quendrel::byte_stream_read_offset(&stream.bytes) % 4096, 0);
        }
        std::int64_t passed = 0;
        ASSERT_EQ(quendrel::pass_over_pixel_data(&stream, 10000, 2, &passed), quendrel::his_ok);
    }
    EXPECT_EQ(quendrel::read_record_head(&stream, &header), quendrel::his_end_in_header);
    quendrel::close_his_stream(&stream);
    e2e::remove_tree(dir);
}

}  // namespace
