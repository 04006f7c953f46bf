/*
 * Tests the HIS header accessors by building headers with his_writer::header_bytes and reading
 * each field back. It covers signed 16-bit fields, the image count joined from two halves, the
 * magic letters and the time stamp at byte 22. It also checks per-type sample counts, item sizes
 * and depths.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "his/his_header.h"
#include "his_writer.h"

using quendrel::HIS_Header;

namespace {

HIS_Header header_of(const std::string& bytes) {
    HIS_Header h = {};
    // Copies sizeof h.bytes bytes, so the string must be at least that long.
    std::memcpy(h.bytes, bytes.data(), sizeof h.bytes);
    return h;
}

TEST(HisHeader, FieldsAreSignedLittleEndianWhateverTheirValues) {
    struct Case {
        std::int16_t comment_length, width, height, pixel_type;
    };
    const Case cases[] = {
        {0, 0, 0, 0},         {10, 640, 480, 2},        {-1, -1, -1, -1},
        {32767, 32767, 1, 6}, {-32768, -32768, 300, 3}, {0x0102, 0x0201, 0x7F80, 0x00FF},
    };
    for (const Case& c : cases) {
        his_writer::His_Record r;
        r.comment_length = c.comment_length;
        r.width = c.width;
        r.height = c.height;
        r.pixel_type = c.pixel_type;
        const HIS_Header h = header_of(his_writer::header_bytes(r));
        EXPECT_EQ(quendrel::comment_length(h), c.comment_length);
        EXPECT_EQ(quendrel::width(h), c.width);
        EXPECT_EQ(quendrel::height(h), c.height);
        EXPECT_EQ(quendrel::pixel_type(h), c.pixel_type);
    }
}

TEST(HisHeader, ImageCountJoinsTwoUnsignedHalves) {
    // 65535 and 65536 sit either side of the high half; 0x80000000 and above must not read as
    // negative.
    for (std::uint32_t count : {0u, 300u, 65535u, 65536u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
        his_writer::His_Record r;
        r.image_count = count;
        EXPECT_EQ(quendrel::image_count(header_of(his_writer::header_bytes(r))), count);
    }
}

TEST(HisHeader, MagicIsExactlyTheTwoLettersIM) {
    struct Case {
        char a, b;
        bool his;
    };
    // Only 'I' then 'M' counts: reversed, lowercase or half-empty magic fails.
    for (const Case& c : {Case{'I', 'M', true}, Case{'M', 'I', false}, Case{'I', '\0', false}, Case{'i', 'm', false},
                          Case{'\0', 'M', false}}) {
        his_writer::His_Record r;
        r.magic[0] = c.a;
        r.magic[1] = c.b;
        EXPECT_EQ(quendrel::has_his_magic(header_of(his_writer::header_bytes(r))), c.his) << c.a << c.b;
    }
}

TEST(HisHeader, TimeStampIsTheLittleEndianDoubleAtByte22) {
    std::string bytes(64, '\0');
    // The bytes are placed by hand rather than by the writer, so the offset is checked on its own.
    const unsigned char one_and_a_half[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    std::memcpy(&bytes[22], one_and_a_half, 8);
    const HIS_Header h = header_of(bytes);
    EXPECT_EQ(quendrel::read_le_f64(quendrel::time_stamp_bytes(h)), 1.5);

    // Each value must come back exactly, including 1e300 and a negative.
    for (double t : {0.0, -2.25, 1e300, 123456.789}) {
        his_writer::His_Record r;
        r.time_stamp = t;
        EXPECT_EQ(quendrel::read_le_f64(time_stamp_bytes(header_of(his_writer::header_bytes(r)))), t);
    }
}

TEST(HisHeader, SampleCountPerTypeInExactArithmetic) {
    struct Case {
        int type;
        std::int16_t w, h;
        std::int64_t samples;
    };
    const Case cases[] = {
        {2, 640, 480, 307200},
        {2, 0, 480, 0},
        {2, -32768, -32768, 1073741824},  // two negatives size like positives
        {2, 32767, 32767, 1073676289},
        {2, -2, 3, -6},  // one negative dimension: a negative count
        {6, 3, 3, 13},   // the odd half byte is dropped
        {6, 5, 1, 7},
        {6, 32767, 32767, 1610514433},  // 3 x w x h leaves 32 bits; the result does not
        {6, -32768, -32768, 1610612736},
        {6, -3, 3, -13},  // truncated toward zero
        {0, 640, 480, 307200},
        {3, 640, 480, 307200},
        {3, -32768, -32768, 1073741824},  // 4 GiB of 32-bit pixels
        {0, -2, 3, -6},
        {1, 640, 480, 0},
        {4, 640, 480, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quendrel::sample_count(c.type, c.w, c.h), c.samples) << c.type << " " << c.w << "x" << c.h;
}

TEST(HisHeader, ItemSizeAndSummaryDepthPerType) {
    struct Case {
        int type, item_size, bits;
    };
    // Types with no known layout, including 1, 4 and -1, give 0 for both.
    for (const Case& c : {Case{0, 1, 8}, Case{2, 2, 16}, Case{3, 4, 32}, Case{6, 1, 12}, Case{1, 0, 0}, Case{-1, 0, 0},
                          Case{4, 0, 0}}) {
        EXPECT_EQ(quendrel::pixel_item_size(c.type), c.item_size) << c.type;
        EXPECT_EQ(quendrel::pixel_depth_bits(c.type), c.bits) << c.type;
    }
}

}  // namespace
