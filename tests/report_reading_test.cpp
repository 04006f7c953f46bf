// The report's reading on its own: every line quendrel writes and its near misses, and the text
// decoding that names and listings saved by other tools go through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/reading/listing.h"
#include "report/reading/listing_input.h"
#include "report/reading/listing_line.h"
#include "report/text/text_encoding.h"

namespace {

using quendrel::classify_line;
using quendrel::Line_Kind;
using quendrel::Listing_Line;

// Each line as quendrel writes it (and lines that only look like one): what it is taken for.
TEST(ReportReading, EveryLineOfQuendrelsAndItsNearMisses) {
    struct Row {
        std::string line;
        Line_Kind kind;
        std::int64_t number;  // the line's number, where it has one
    };
    const std::int64_t any = -999;
    const std::vector<Row> rows = {
        {"8 bits 7 images", quendrel::line_summary, 7},
        {"12 bits 7 images", quendrel::line_summary, 7},
        {"16 bits 2147483647 images", quendrel::line_summary, 2147483647},
        {"32 bits -2147483648 images", quendrel::line_summary, -2147483648LL},
        {"24 bits 7 images", quendrel::line_unknown, any},
        {"8 bits 7 image", quendrel::line_unknown, any},
        {"can not open temp.dat", quendrel::line_scratch_failure, quendrel::scratch_open},
        {"can not write1 temp.dat", quendrel::line_scratch_failure, quendrel::scratch_write},
        {"can not write8 temp.dat", quendrel::line_scratch_failure, quendrel::scratch_write},
        {"can not write9 temp.dat", quendrel::line_unknown, any},
        {"can not write0 temp.dat", quendrel::line_unknown, any},
        {"cannot read", quendrel::line_scratch_failure, quendrel::scratch_read},
        {"cannot read.", quendrel::line_unknown, any},
        {"something wrong -- return value is -1", quendrel::line_end, -1},
        {"something wrong -- return value is -21", quendrel::line_end, -21},
        {"something wrong -- return value is -25", quendrel::line_end, -25},
        {"something wrong -- return value is -26", quendrel::line_unknown, any},
        {"something wrong -- return value is -20", quendrel::line_unknown, any},
        {"error, read his-head - -1", quendrel::line_head_error, -1},
        {"error, read his-head - -20", quendrel::line_head_error, -20},
        {"error, read his-head - -23", quendrel::line_head_error, -23},
        {"error, read his-head - -24", quendrel::line_unknown, any},
        {"reading a b.his.", quendrel::line_reading, any},
        {"reading a.his", quendrel::line_unknown, any},
        {"can not open a.his for input", quendrel::line_cannot_open, any},
        {"Usage is 'quendrel hisfile'.", quendrel::line_usage, any},
        {"done.", quendrel::line_done, any},
        {"", quendrel::line_message, any},
        {"EOF in input file (header)", quendrel::line_message, any},
        {"This is not HIS image file.", quendrel::line_message, any},
        {"Connot allocate memory (HIS_Header.comment)", quendrel::line_message, any},
        {"EOF found (comment)", quendrel::line_message, any},
        {" Error reading at 0", quendrel::line_message, any},
        {" Error reading at 1048576", quendrel::line_message, any},
        {" Error reading at x", quendrel::line_unknown, any},
        {"Error reading at 0", quendrel::line_unknown, any},
        {"quendrel: write error: No space left on device", quendrel::line_write_error, any},
        {"1\t12\t12.000000", quendrel::line_image, 1},
        {"1000000\t-10\t-22.000000", quendrel::line_image, 1000000},
        {"failed to delete temp.dat.5\t12.2\t0.040000", quendrel::line_image, 5},
        {"3\tnan\tnan", quendrel::line_image, 3},
        {"3\t1.#INF00\t1.#INF00", quendrel::line_image, 3},
        {"3\t12\t12.00000", quendrel::line_unknown, any},
        {"3\t12", quendrel::line_unknown, any},
        {"x\t12\t12.000000", quendrel::line_unknown, any},
        {"3\t1,5\t1,500000", quendrel::line_unknown, any},
        {"3\t.5\t0.500000", quendrel::line_unknown, any},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.line + "\"");
        const Listing_Line line = classify_line(row.line);
        EXPECT_EQ(line.kind, row.kind);
        if (row.number != any) {
            const std::int64_t number = line.kind == quendrel::line_image             ? line.ordinal
                                        : line.kind == quendrel::line_summary         ? line.stated_images
                                        : line.kind == quendrel::line_scratch_failure ? line.scratch_step
                                                                                      : line.code;
            EXPECT_EQ(number, row.number);
        }
    }
    EXPECT_EQ(classify_line("reading a b.his.").name, "a b.his");
    EXPECT_EQ(classify_line("can not open a b.his for input").name, "a b.his");
}

// The printed difference, read exactly; beyond 64 bits its direction kept.
TEST(ReportReading, DifferencesAreReadExactly) {
    const struct {
        const char* text;
        std::int64_t us;
    } rows[] = {
        {"0.040000", 40000},
        {"-0.040000", -40000},
        {"12.000001", 12000001},
        {"9223372036854.775807", INT64_MAX - 1 + 1},
        {"100000000000000000000.000000", quendrel::far_forward},
        {"-100000000000000000000.000000", quendrel::far_back},
        {"0.04", quendrel::unmeasurable},
        {".040000", quendrel::unmeasurable},
        {"0.0400000", quendrel::unmeasurable},
        {"nan", quendrel::unmeasurable},
    };
    for (const auto& row : rows) EXPECT_EQ(quendrel::parse_microseconds(row.text), row.us) << row.text;
}

// A failed first opening and its head error are one end; a second of them is a second listing.
TEST(ReportReading, AFailedOpeningIsOneEndOnce) {
    quendrel::Listing once;
    quendrel::take_line(&once, "can not open a.his for input");
    quendrel::take_line(&once, "error, read his-head - -20");
    EXPECT_EQ(once.end, quendrel::end_head_error);
    EXPECT_EQ(once.name, "a.his");
    EXPECT_TRUE(once.broken.empty()) << once.broken;
    quendrel::take_line(&once, "can not open a.his for input");
    EXPECT_FALSE(once.broken.empty());
    quendrel::Listing twice;
    for (const char* line :
         {"can not open a.his for input", "error, read his-head - -20", "error, read his-head - -20"})
        quendrel::take_line(&twice, line);
    EXPECT_EQ(twice.broken, "a second end line before any image");
}

std::string utf8_of(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = 1;
        quendrel::append_utf8(quendrel::next_utf8_character(bytes, at, &length), &out);
        at += length;
    }
    return out;
}

// Names that are not ASCII, as they come: well-formed UTF-8 kept, anything else U+FFFD.
TEST(ReportReading, Utf8IsCheckedCharacterByCharacter) {
    const std::string bad = "\xef\xbf\xbd";
    const struct {
        std::string bytes, shown;
    } rows[] = {
        {"r\xc3\xa9sum\xc3\xa9", "r\xc3\xa9sum\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xdf\xbf\xe0\xa0\x80",
         "\xdf\xbf\xe0\xa0\x80"},                  // U+07FF and U+0800: the last of two bytes, the first of three
        {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},  // four bytes
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // the last character there is
        {"\x80", bad},
        {"\xc0\xaf", bad + bad},                      // an overlong '/'
        {"\xe0\x80\xaf", bad + bad + bad},            // overlong in three bytes
        {"\xed\xa0\x80", bad + bad + bad},            // a surrogate
        {"\xf4\x90\x80\x80", bad + bad + bad + bad},  // beyond U+10FFFF
        {"\xc3", bad},                                // cut short
        {"\xe2\x82", bad + bad},
    };
    for (const auto& row : rows) EXPECT_EQ(utf8_of(row.bytes), row.shown) << row.bytes;
}

// A listing saved by PowerShell (UTF-16LE with its byte order mark), in pieces of any size: the
// same lines, a character split between pieces whole again.
TEST(ReportReading, Utf16ListingsInAnyPieces) {
    const std::string text = "reading r\xc3\xa9sum\xf0\x9f\x93\xb7.his.\n1\t12\t12.000000\n";
    std::string utf16 = "\xff\xfe";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        std::uint32_t c = quendrel::next_utf8_character(text, at, &length);
        at += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            const std::uint32_t high = 0xD800 + (c >> 10), low = 0xDC00 + (c & 0x3FF);
            utf16 += {char(high & 0xFF), char(high >> 8), char(low & 0xFF), char(low >> 8)};
        } else {
            utf16 += {char(c & 0xFF), char(c >> 8)};
        }
    }
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), utf16.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        quendrel::Listing listing;
        quendrel::Listing_Reader reader;
        for (std::size_t at = 0; at < utf16.size(); at += piece) {
            const std::string part = utf16.substr(at, piece);
            quendrel::feed_listing(&reader, &listing, reinterpret_cast<const unsigned char*>(part.data()), part.size());
        }
        quendrel::finish_listing(&reader, &listing);
        EXPECT_EQ(listing.name, "r\xc3\xa9sum\xf0\x9f\x93\xb7.his");
        EXPECT_EQ(quendrel::images_listed(listing), 1);
        EXPECT_EQ(listing.unknown_lines, 0);
    }
    // Alone, a byte order mark is an empty listing; a lone surrogate or a last odd byte is U+FFFD.
    const struct {
        std::string bytes;
        std::string name;
    } rows[] = {
        {"\xff\xfe", ""},
        {std::string("\xff\xfer\0e\0a\0d\0i\0n\0g\0 \0\x00\xd8.\0", 22), "\xef\xbf\xbd"},
        {std::string("\xff\xfer\0e\0a\0d\0i\0n\0g\0 \0\x00\xdc.\0", 22), "\xef\xbf\xbd"},
    };
    for (const auto& row : rows) {
        quendrel::Listing listing;
        quendrel::Listing_Reader reader;
        quendrel::feed_listing(&reader, &listing, reinterpret_cast<const unsigned char*>(row.bytes.data()),
                               row.bytes.size());
        quendrel::finish_listing(&reader, &listing);
        EXPECT_EQ(listing.name, row.name);
        EXPECT_EQ(listing.lines, row.bytes.size() > 2 ? 1 : 0);
    }
    std::string odd;
    quendrel::Utf16_Decoder decoder;
    const unsigned char bytes[] = {'a', 0, 'b'};
    quendrel::decode_utf16le(&decoder, bytes, 3, &odd);
    quendrel::finish_utf16le(&decoder, &odd);
    EXPECT_EQ(odd, "a\xef\xbf\xbd");
}

// Text for the picture's XML and the JSON document: what each must escape, and nothing more.
TEST(ReportReading, XmlAndJsonEscaping) {
    const struct {
        std::string text, xml, json;
    } rows[] = {
        {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;", "\"a&b<c>\\\"d\\\"\""},
        {"tab\there", "tab\there", "\"tab\\u0009here\""},
        {"\x01\x1f", "\xef\xbf\xbd\xef\xbf\xbd", "\"\\u0001\\u001f\""},
        {"back\\slash/", "back\\slash/", "\"back\\\\slash/\""},
        {"\x7f\xc3\xa9", "\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},
        {"\xef\xbf\xbe", "\xef\xbf\xbd", "\"\xef\xbf\xbe\""},  // U+FFFE: no character in XML
        {"\xff", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(quendrel::xml_text(row.text), row.xml) << row.text;
        EXPECT_EQ(quendrel::json_string(row.text), row.json) << row.text;
    }
}

// Lines that are none of quendrel's: the first three quoted, control bytes and backslashes
// escaped, cut after 60 bytes.
TEST(ReportReading, ForeignLinesAreQuotedShort) {
    const std::string sixty(60, 'x');
    const struct {
        std::string line, quoted;
    } rows[] = {
        {"a\x7f\\b\x1b", "\"a\\x7f\\\\b\\x1b\""},
        {sixty, "\"" + sixty + "\""},
        {sixty + "y", "\"" + sixty + "...\""},
    };
    for (const auto& row : rows) {
        quendrel::Listing listing;
        quendrel::take_line(&listing, row.line);
        ASSERT_EQ(listing.first_unknown.size(), 1u);
        EXPECT_EQ(listing.first_unknown[0], "line 1: " + row.quoted);
    }
}

// A count stated below zero (quendrel prints the header's count as a signed number) counts as none.
TEST(ReportReading, ACountBelowZeroIsNoCount) {
    quendrel::Listing listing;
    quendrel::take_line(&listing, "32 bits -5 images");
    EXPECT_TRUE(listing.has_summary);
    EXPECT_EQ(listing.stated_count, 0);
}

// A line of exactly 1 MiB is read as it is, in pieces too; a longer one is one line said to be
// too long, also when it is the last and has no line end.
TEST(ReportReading, LinesUpTo1MiBAreKept) {
    const std::size_t mib = std::size_t(1) << 20;
    const std::string excerpt = "line 1: \"" + std::string(60, 'x') + "...\"";
    const struct {
        std::string text;
        std::string first_unknown;
    } rows[] = {
        {std::string(mib, 'x') + "\n", excerpt},
        {std::string(mib + 1, 'x') + "\n", "line 1: \"(a line longer than 1 MiB)\""},
        {std::string(mib + 1, 'x'), "line 1: \"(a line longer than 1 MiB)\""},
    };
    for (const auto& row : rows) {
        quendrel::Listing listing;
        quendrel::Listing_Reader reader;
        const std::size_t half = row.text.size() / 2;
        const auto* bytes = reinterpret_cast<const unsigned char*>(row.text.data());
        quendrel::feed_listing(&reader, &listing, bytes, half);
        quendrel::feed_listing(&reader, &listing, bytes + half, row.text.size() - half);
        quendrel::finish_listing(&reader, &listing);
        EXPECT_EQ(listing.lines, 1);
        ASSERT_EQ(listing.first_unknown.size(), 1u);
        EXPECT_EQ(listing.first_unknown[0], row.first_unknown);
    }
}

}  // namespace
