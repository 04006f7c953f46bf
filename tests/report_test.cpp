// quendrel-report on listings made by hand (every end, every reason it cannot answer for the whole
// file, its own failures) and on quendrel's own listings of files with planted gaps and jitter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

const std::string summary = "16 bits 10 images\nreading run.his.\n";
const std::string normal_end = "something wrong -- return value is -1";

// One image of a listing made by hand: its time, and the scratch file's message before it.
struct Image {
    double time;
    std::string message;
};

// The lines quendrel prints for these images, each difference from the value before it.
std::string listing_of(const std::vector<Image>& images) {
    std::string text;
    double previous = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        text += images[i].message + e2e::listing_line(int(i + 1), images[i].time, images[i].time - previous);
        previous = images[i].time;
    }
    return text;
}

std::vector<Image> steady(int count, double first = 1, double interval = 0.04) {
    std::vector<Image> images;
    for (int i = 0; i < count; ++i) images.push_back({first + interval * i, ""});
    return images;
}

// Ten images 40 ms apart: a complete listing as the report's reference.
std::string ten_steady() { return summary + listing_of(steady(10)) + normal_end; }

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { dir = e2e::make_temp_dir(); }
    void TearDown() override { e2e::remove_tree(dir); }

    // The report of this input on its standard input (or of the files named, when there are any).
    e2e::Run_Result report(const std::string& input, const std::vector<std::string>& args = {},
                           const std::vector<std::string>& env = {}) {
        EXPECT_TRUE(e2e::write_file(dir + "/listing.txt", input));
        e2e::Run_Options options;
        options.binary = e2e::report_binary();
        options.args = args;
        options.cwd = dir;
        options.env = env;
        options.stdin_fd = open((dir + "/listing.txt").c_str(), O_RDONLY | O_CLOEXEC);
        e2e::Run_Result r = e2e::run_quendrel(options);
        close(options.stdin_fd);
        return r;
    }

    std::string dir;
};

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(ReportTest, ASteadyCompleteListing) {
    const e2e::Run_Result r = report(ten_steady());
    EXPECT_EQ(r.out,
              "images: 10\n"
              "decoded: 10\n"
              "end: complete\n"
              "interval: 0.040000 s\n"
              "rate: 25.000 frames per second\n"
              "jitter: 0.000000 s standard deviation, largest deviation 0.000000 s at image 2\n"
              "gaps: 0, frames missing: 0\n"
              "late or early time stamps: 0\n"
              "rate changes: 0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(ReportTest, GapsStepsBackAndJitter) {
    // 10 ms apart, jitter of +-1 ms; frames missing after images 4 (one) and 9 (three); time goes
    // back at the last image.
    std::vector<Image> images;
    const double offsets[] = {0, 1, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0, 0, 1};
    int frame = 0;
    for (int i = 0; i < 14; ++i) {
        if (i == 4) frame += 1;
        if (i == 9) frame += 3;
        images.push_back({10 + 0.01 * frame + 0.001 * offsets[i], ""});
        ++frame;
    }
    images[13].time = images[12].time - 0.002;
    const e2e::Run_Result r = report(summary + listing_of(images) + normal_end);
    // Fourteen stamps jittering by a tenth of the interval leave the rate open by about 1 %: said,
    // with the true rate inside.
    EXPECT_TRUE(has_line(r.out, "interval: 0.009978 s")) << r.out;
    EXPECT_TRUE(has_line(r.out,
                         "rate: 100.222 frames per second (\xc2\xb1"
                         "1.151 %)"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, "gaps: 2, frames missing: 4")) << r.out;
    EXPECT_TRUE(has_line(r.out, "gap between images 4 and 5: 0.021000 s, 1 frame missing")) << r.out;
    EXPECT_TRUE(has_line(r.out, "gap between images 9 and 10: 0.039000 s, 3 frames missing")) << r.out;
    EXPECT_TRUE(has_line(r.out, "time went back between images 13 and 14: -0.002000 s")) << r.out;
    EXPECT_TRUE(has_line(r.out, "late or early time stamps: 0")) << r.out;
    // Spans of 8 to 11 ms around the interval; the largest is 2 ms short, from 1 ms late to 1 ms
    // early.
    EXPECT_TRUE(has_line(r.out, "jitter: 0.001096 s standard deviation, largest deviation -0.001978 s at image 3"))
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    // Time far back at the last image, beyond what a difference in microseconds holds: a step
    // back, said once, not also a span that cannot be measured.
    images[13].time = -1e20;
    const e2e::Run_Result far = report(summary + listing_of(images) + normal_end);
    EXPECT_NE(far.out.find("\ntime went back between images 13 and 14: "), std::string::npos) << far.out;
    EXPECT_EQ(far.err, "");
    EXPECT_EQ(far.status, 1);
}

// Images whose value is a scratch file's failure, not a time: the span across them is still the
// sum of the printed differences, and a gap there is found with its count.
TEST_F(ReportTest, AGapAcrossUndecodedImages) {
    std::vector<Image> images = steady(12, 5, 0.02);
    for (std::size_t i = 6; i < images.size(); ++i) images[i].time += 0.04;  // two frames missing
    images[5] = {-10, "can not open temp.dat\n"};
    images[6] = {-11, "can not write3 temp.dat\n"};
    images[7] = {-1, "cannot read\n"};
    const e2e::Run_Result r = report(summary + listing_of(images) + normal_end);
    EXPECT_TRUE(has_line(r.out, "decoded: 9")) << r.out;
    EXPECT_TRUE(has_line(r.out, "gap between images 5 and 9: 0.120000 s, 2 frames missing")) << r.out;
    EXPECT_EQ(r.status, 1) << r.err;

    // -1 with no message before it is a time: here it makes time go back.
    std::vector<Image> minus_one = steady(6, -1.2, 0.04);
    const e2e::Run_Result r2 = report("reading run.his.\n" + listing_of(minus_one) + normal_end);
    EXPECT_TRUE(has_line(r2.out, "decoded: 6")) << r2.out;
    EXPECT_EQ(r2.status, 0) << r2.out;
}

// Every end a listing can have, with its line and the reason on standard error.
TEST_F(ReportTest, EveryEnd) {
    const std::string ten = summary + listing_of(steady(10));
    struct Row {
        std::string name, input, end;
        int status;
    };
    const std::vector<Row> rows = {
        {"complete", ten + normal_end, "complete", 0},
        {"stated count reached", "16 bits 9 images\nreading run.his.\n" + listing_of(steady(10)) + normal_end,
         "complete", 0},
        {"no count stated", "reading run.his.\n" + listing_of(steady(10)) + normal_end, "complete", 0},
        {"short", "16 bits 12 images\nreading run.his.\n" + listing_of(steady(10)) + normal_end,
         "short (10 of 12 images)", 2},
        {"-21", ten + "something wrong -- return value is -21",
         "damaged (-21: record 11 is not a HIS record; last image listed: 10)", 2},
        {"-22", ten + "something wrong -- return value is -22",
         "damaged (-22: record 11 has a negative comment length; last image listed: 10)", 2},
        {"-23", ten + "something wrong -- return value is -23",
         "damaged (-23: record 11's comment is cut off; last image listed: 10)", 2},
        {"-24", ten + "something wrong -- return value is -24",
         "damaged (-24: record 11's pixel data is cut off; last image listed: 10)", 2},
        {"-25", ten + "something wrong -- return value is -25",
         "read error (-25: the system failed to read record 11; last image listed: 10)", 2},
        {"limit", ten + "\ndone.\n", "limit (quendrel stops after 10 images; the file may hold more)", 2},
        {"cut", ten, "cut (the listing stops with no end line; last image listed: 10)", 2},
        {"cut in a line", ten + "11\t1.4", "cut (the listing stops with no end line; last image listed: 10)", 2},
        {"write error", ten + "quendrel: write error: No space left on device\n",
         "cut (quendrel could not write its listing: No space left on device; last image listed: 10)", 2},
        {"head error", "error, read his-head - -21", "not listed (-21: the first record is not a HIS record)", 2},
        {"head error -1", "EOF in input file (header)\nerror, read his-head - -1",
         "not listed (-1: the file ends within the first record's header)", 2},
        {"not opened", "can not open run.his for input\nerror, read his-head - -20",
         "not listed (quendrel could not open run.his)", 2},
        {"not opened again", summary + "can not open run.his for input\n",
         "not listed (quendrel could not open run.his a second time)", 2},
        {"no file", "Usage is 'quendrel hisfile'.\n", "not listed (quendrel was started without a file)", 2},
        {"no input", "", "not listed (the input is empty)", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const e2e::Run_Result r = report(row.input);
        EXPECT_TRUE(has_line(r.out, "end: " + row.end)) << r.out;
        EXPECT_EQ(r.status, row.status) << r.err;
        if (row.status == 2) {
            EXPECT_TRUE(has_line(r.err, "quendrel-report: the listing is not complete: " + row.end)) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// Whatever keeps the answer from covering the whole file: status 2, and the reason said.
TEST_F(ReportTest, EveryReasonTheAnswerIsNotWhole) {
    std::vector<Image> undecoded_first = steady(10);
    undecoded_first[0] = {-10, "can not open temp.dat\n"};
    undecoded_first[1] = {-10, "can not open temp.dat\n"};
    std::vector<Image> undecoded_last = steady(10);
    undecoded_last[9] = {-1, "cannot read\n"};
    std::vector<Image> none_decoded = steady(4);
    for (Image& image : none_decoded) image = {-10, "can not open temp.dat\n"};
    std::vector<Image> none_written = steady(4);
    for (Image& image : none_written) image = {-11, "can not write1 temp.dat\n"};
    // As many failed openings as failed writes: the opening is said, the first to mend.
    std::vector<Image> half_each = steady(4);
    for (std::size_t i = 0; i < half_each.size(); ++i)
        half_each[i] = i < 2 ? Image{-10, "can not open temp.dat\n"} : Image{-11, "can not write1 temp.dat\n"};
    const std::string cure =
        "; given the HIS file itself (quendrel-report FILE.his), the report runs quendrel in a folder of its own, "
        "which avoids both";
    std::string break_in_ordinals = listing_of(steady(4));
    break_in_ordinals.replace(break_in_ordinals.rfind("\n4\t"), 3, "\n5\t");
    // Image 4's line damaged in an 8-image listing with two frames lost before image 6.
    std::vector<Image> eight = steady(8);
    for (int i = 5; i < 8; ++i) eight[std::size_t(i)].time += 0.08;
    std::string damaged_line = listing_of(eight);
    const std::size_t fourth = damaged_line.find("\n4\t") + 1;
    damaged_line.replace(fourth, damaged_line.find('\n', fourth) - fourth, "4\t10.1#\t0.04");
    // The start of a HIS file, as `quendrel-report < run.his` reads it: a zero byte does not cut
    // the excerpt, and no control byte reaches the terminal.
    static const char his_bytes[] = "IM\0\x01\0\0junk\0after a zero byte\x1b[31m\n";
    const std::vector<Image> back_across_undecoded = {{5, ""}, {-10, "can not open temp.dat\n"}, {4.5, ""}};
    std::string ordinal_back = listing_of(steady(4));
    ordinal_back.replace(ordinal_back.rfind("\n4\t"), 3, "\n2\t");
    const std::string nan_line = e2e::listing_line(5, NAN, NAN);
    std::string not_finite = listing_of(steady(4)) + nan_line;
    not_finite += e2e::listing_line(6, 1.2, NAN) + e2e::listing_line(7, 1.24, 0.04);
    struct Row {
        std::string name, input, out_line, err_line;
    };
    const std::vector<Row> rows = {
        {"one span", summary + listing_of(steady(2)) + normal_end,
         "interval: none (fewer than two spans between neighbouring decoded images)",
         "quendrel-report: no frame interval: fewer than two spans between neighbouring decoded images"},
        {"time stands still", summary + listing_of(steady(10, 0, 0)) + normal_end,
         "interval: none (the time stamps do not advance: fewer than two spans between neighbouring decoded images "
         "are above zero)",
         "quendrel-report: no frame interval: the time stamps do not advance: fewer than two spans between "
         "neighbouring decoded images are above zero"},
        {"undecoded first", summary + listing_of(undecoded_first) + normal_end, "decoded: 8",
         "quendrel-report: images 1 to 2 before the first decoded image cannot be checked"},
        {"undecoded last", summary + listing_of(undecoded_last) + normal_end, "decoded: 9",
         "quendrel-report: image 10 after the last decoded image cannot be checked"},
        {"nothing decoded", summary + listing_of(none_decoded) + normal_end, "decoded: 0",
         "quendrel-report: no image has a decoded time stamp: quendrel could not open its scratch file temp.dat in "
         "the folder it ran in (the folder cannot be written to, or a temp.dat that is not its own is in the way)" +
             cure},
        {"nothing written", summary + listing_of(none_written) + normal_end, "decoded: 0",
         "quendrel-report: no image has a decoded time stamp: quendrel could not write its scratch file temp.dat or "
         "read it back (the disk is full, or a temp.dat that is not its own is in the way)" +
             cure},
        {"as many failed openings as writes", summary + listing_of(half_each) + normal_end, "decoded: 0",
         "quendrel-report: no image has a decoded time stamp: quendrel could not open its scratch file temp.dat in "
         "the folder it ran in (the folder cannot be written to, or a temp.dat that is not its own is in the way)" +
             cure},
        {"a line missing from the ordinals", summary + break_in_ordinals + normal_end, "images: 5",
         "quendrel-report: image 4 has no line of its own in the listing (damaged or missing): taken as undecoded"},
        {"a damaged line before a gap", summary + damaged_line + normal_end,
         "gap between images 5 and 6: 0.120000 s, 2 frames missing",
         "quendrel-report: the span between images 3 and 5 cannot be measured: a difference is missing, not a finite "
         "number, or too large"},
        {"two failed openings",
         "can not open a.his for input\nerror, read his-head - -20can not open a.his for input\n"
         "error, read his-head - -20",
         "end: not listed (quendrel could not open a.his)",
         "quendrel-report: the input is not one whole listing: a second listing starts before any image; what follows "
         "is not taken"},
        {"a step back with no interval", summary + listing_of(back_across_undecoded) + normal_end,
         "time went back between images 1 and 3: -0.500000 s",
         "quendrel-report: no frame interval: fewer than two "
         "spans between neighbouring decoded images"},
        {"a stamp that does not advance, with no interval: no step back",
         summary + listing_of({{5, ""}, {-10, "can not open temp.dat\n"}, {5, ""}}) + normal_end,
         "interval: none (fewer than two spans between neighbouring decoded images)",
         "quendrel-report: no frame interval: fewer than two spans between neighbouring decoded images"},
        {"a HIS file on standard input", std::string(his_bytes, sizeof his_bytes - 1), "images: 0",
         "quendrel-report: not a line of quendrel's, line 1: \"IM\\x00\\x01\\x00\\x00junk\\x00after a zero byte\\x1b[31m\""},
        {"a HIS file on standard input, said", std::string(his_bytes, 11), "images: 0",
         "quendrel-report: the input is a HIS file, not quendrel's listing of it: give the file to the report by its "
         "name (quendrel-report FILE.his), or list it with quendrel first"},
        {"not a listing at all", "Dear diary,\ntoday the camera ran.\n", "images: 0",
         "quendrel-report: the input is not a listing of quendrel's: none of its 2 lines is one of quendrel's"},
        {"an ordinal that goes back", summary + ordinal_back + normal_end, "images: 3",
         "quendrel-report: the input is not one whole listing: image 2 follows image 3; what follows is not taken"},
        {"two listings", ten_steady() + ten_steady(), "images: 10",
         "quendrel-report: the input is not one whole listing: a second listing starts after image 10; what follows is "
         "not taken"},
        {"a second listing's images", summary + listing_of(steady(3)) + listing_of(steady(3)), "images: 3",
         "quendrel-report: the input is not one whole listing: a second listing starts after image 3; what follows is "
         "not taken"},
        {"not finite", summary + not_finite + normal_end, "decoded: 5",
         "quendrel-report: the span between images 4 and 7 cannot be measured: a difference is missing, not a finite "
         "number, or too large"},
        {"a time far off, said as late",
         summary + listing_of({{1, ""}, {2, ""}, {3, ""}, {4, ""}, {1e300, ""}, {5, ""}, {6, ""}}) + normal_end,
         "late time stamp at image 5: too far to measure",
         "quendrel-report: the span between images 4 and 6 cannot be measured: a difference is missing, not a finite "
         "number, or too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const e2e::Run_Result r = report(row.input);
        EXPECT_TRUE(has_line(r.out, row.out_line)) << r.out;
        EXPECT_TRUE(has_line(r.err, row.err_line)) << r.err;
        EXPECT_EQ(r.status, 2);
    }
    const e2e::Run_Result r = report(summary + not_finite + normal_end);
    std::string values = nan_line.substr(2, nan_line.size() - 3);
    values[values.find('\t')] = ' ';
    EXPECT_TRUE(has_line(r.err, "quendrel-report: image 5's values are not both finite numbers (" + values +
                                    "), nor are those of 1 more: taken as undecoded"))
        << r.err;
}

// At 30 frames a second every difference reads 0.033333: across 40,000 undecoded images the
// rounding alone could hide or make a missing frame, and the report says so instead of counting.
// The clock reads a day's seconds, so that the time column (six digits) cannot tell either.
TEST_F(ReportTest, ACountTheRoundingCouldExplainIsNotGiven) {
    std::vector<Image> images;
    const double interval = 1.0 / 30;
    for (int i = 0; i < 40010; ++i) {
        const bool undecoded = i >= 5 && i < 40005;
        images.push_back({undecoded ? -10.0 : 86400 + interval * (i + (i >= 40005 ? 1 : 0)),
                          undecoded ? "can not open temp.dat\n" : ""});
    }
    const e2e::Run_Result r = report("16 bits 40010 images\nreading run.his.\n" + listing_of(images) + normal_end);
    // One answer for the span: the range, not a gap beside it.
    EXPECT_EQ(r.out.find("gap between images 5 and 40006"), std::string::npos) << r.out;
    EXPECT_TRUE(has_line(r.out, "count uncertain between images 5 and 40006: 1333.400000 s, 1 to 2 frames missing"))
        << r.out;
    EXPECT_NE(r.err.find("the number of missing frames between images 5 and 40006 cannot be told exactly"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
    // In the JSON document the range is its own pair of fields.
    const e2e::Run_Result json =
        report("16 bits 40010 images\nreading run.his.\n" + listing_of(images) + normal_end, {"--json"});
    EXPECT_NE(json.out.find("\"uncertain_counts\": [{\"from_image\": 5, \"to_image\": 40006, \"span_s\": 1333.400000, "
                            "\"time_s\": 0.133332, \"frames_missing_low\": 1, \"frames_missing_high\": 2}]"),
              std::string::npos)
        << json.out;
}

// Every image's frame as a CSV table: the frames no row holds are the frames missing, an undecoded
// image between images whose frames are fixed has its frame and place, a late stamp its place.
TEST_F(ReportTest, EveryImagesFrameAsATable) {
    const double times[] = {1, 1.04, 1.08, 1.135, 1.16, 1.2, 1.24, 1.32, -10, 1.4, 1.44};
    std::vector<Image> images;
    for (double time : times) images.push_back({time, time < 0 ? "can not open temp.dat\n" : ""});
    const std::string listing = "16 bits 11 images\nreading run.his.\n" + listing_of(images) + normal_end;
    const e2e::Run_Result r = report(listing, {"--frames", "-"});
    EXPECT_EQ(r.out,
              "image,frame,frame_open,stamp_s,place_s,finding\n"
              "1,0,0,1.000000,1.000000,\n"
              "2,1,0,1.040000,1.040000,\n"
              "3,2,0,1.080000,1.080000,\n"
              "4,3,0,1.135000,1.120000,late\n"
              "5,4,0,1.160000,1.160000,\n"
              "6,5,0,1.200000,1.200000,\n"
              "7,6,0,1.240000,1.240000,\n"
              "8,8,0,1.320000,1.320000,after gap of 1\n"
              "9,9,0,,1.360000,undecoded\n"
              "10,10,0,1.400000,1.400000,\n"
              "11,11,0,1.440000,1.440000,\n");
    EXPECT_EQ(r.status, 1) << r.err;
    // A file, and a folder with several inputs (made when missing), named like the pictures.
    ASSERT_TRUE(e2e::write_file(dir + "/run01.txt", listing));
    EXPECT_EQ(report("", {"--frames=one.csv", "run01.txt"}).status, 1);
    EXPECT_EQ(e2e::read_file(dir + "/one.csv"), r.out);
    EXPECT_EQ(report("", {"--frames", "tables", "run01.txt", "listing.txt"}).status, 2);  // listing.txt: empty
    EXPECT_EQ(e2e::read_file(dir + "/tables/run01.txt.frames.csv"), r.out);
    EXPECT_EQ(e2e::read_file(dir + "/tables/listing.txt.frames.csv").substr(0, 6), "image,");
    // Standard output holds one answer: "-" with two inputs or with --json is refused before any work.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--frames", "-", "run01.txt", "listing.txt"}, {"--json", "--frames=-", "run01.txt"}}) {
        const e2e::Run_Result refused = report("", args);
        EXPECT_EQ(refused.status, 3);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find("--frames - writes the table of frames to standard output"), std::string::npos)
            << refused.err;
    }
}

// A change of rate in the JSON document, from the part before it to its own; and how many more
// uncertain counts stand behind the first one on standard error.
TEST_F(ReportTest, ARateChangesPartsAndTheCountOfMoreOpenSpans) {
    std::vector<Image> images;
    double t = 0;
    for (int i = 1; i <= 4000; ++i) {
        images.push_back({t, ""});
        t += i < 3000 ? 0.01 : 1.0 / 75;
    }
    const e2e::Run_Result json =
        report("16 bits 4000 images\nreading x.his.\n" + listing_of(images) + normal_end, {"--json"});
    EXPECT_NE(json.out.find("\"rate_changes\": [{\"image\": 3001, \"from_fps\": 100.000, \"to_fps\": 75.000, "
                            "\"time_s\": 30.003333}]"),
              std::string::npos)
        << json.out;

    // Three runs of 40,000 undecoded images at 30 frames a second on a day's clock.
    images.clear();
    for (int i = 0; i < 130010; ++i) {
        const bool undecoded = (i >= 5 && i < 40005) || (i >= 45010 && i < 85010) || (i >= 85015 && i < 125015);
        images.push_back({undecoded ? -10.0 : 86400 + i / 30.0, undecoded ? "can not open temp.dat\n" : ""});
    }
    const e2e::Run_Result open = report("16 bits 130010 images\nreading run.his.\n" + listing_of(images) + normal_end);
    EXPECT_NE(
        open.err.find("the number of missing frames between images 5 and 40006 (and 2 more spans) cannot be told"),
        std::string::npos)
        << open.err;
    EXPECT_EQ(open.status, 2);
}

// The JSON document of a listing with a gap, a late and an early stamp, field by field.
TEST_F(ReportTest, TheJsonDocumentOfEachFinding) {
    const double times[] = {1, 1.04, 1.08, 1.135, 1.16, 1.2, 1.24, 1.32, 1.36, 1.35, 1.44, 1.48};
    std::vector<Image> images;
    for (double time : times) images.push_back({time, ""});
    const e2e::Run_Result r =
        report("16 bits 12 images\nreading run.his.\n" + listing_of(images) + normal_end, {"--json"});
    EXPECT_EQ(
        r.out,
        "{\"status\": 1, \"inputs\": [{\"file\": null, \"status\": 1, \"images\": 12, \"stated_images\": 12, "
        "\"decoded\": 12, \"end\": {\"kind\": \"complete\", \"quendrel_code\": -1, \"detail\": \"complete\"}, "
        "\"quendrel_exit\": null, \"interval_s\": 0.040000, \"rate_fps\": 25.000, \"rate_uncertainty_percent\": null, \"set_rate_fps\": null, "
        "\"set_rate_offset_ppm\": null, \"jitter_s\": 0.000000, \"largest_deviation_s\": 0.000000, "
        "\"largest_deviation_image\": 2, \"gap_count\": 1, \"frames_missing\": 1, \"uncertain_count\": 0, "
        "\"steps_back_count\": 0, \"late_or_early_count\": 2, \"repeated_count\": 0, \"rate_change_count\": 0, \"gaps\": [{\"from_image\": 7, "
        "\"to_image\": 8, \"span_s\": 0.080000, \"time_s\": 0.240000, \"frames_missing\": 1}], \"uncertain_counts\": [], "
        "\"steps_back\": [], \"late_or_early_stamps\": [{\"image\": 4, \"late\": true, \"offset_s\": 0.015000, "
        "\"time_s\": 0.135000}, {\"image\": 10, \"late\": false, \"offset_s\": -0.050000, \"time_s\": 0.350000}], "
        "\"repeated_stamps\": [], \"rate_changes\": [], \"notes\": []}]}\n");
    EXPECT_EQ(r.status, 1);
}

// What 2>&1 mixes in, the scratch file's messages, a deletion that failed, and lines that are none
// of quendrel's.
TEST_F(ReportTest, MessagesAndLinesOfOthers) {
    std::vector<Image> images = steady(10);
    images[3].message = "failed to delete temp.dat.";
    std::string input = summary + listing_of(images);
    input.insert(input.find("\n6\t") + 1, "a stray line\n");
    input += "EOF in input file (header)\n" + normal_end;
    const e2e::Run_Result r = report(input);
    EXPECT_TRUE(has_line(r.out, "decoded: 10")) << r.out;
    EXPECT_TRUE(has_line(r.out, "end: complete")) << r.out;
    EXPECT_EQ(r.err, "quendrel-report: not a line of quendrel's, line 8: \"a stray line\"\n");
    EXPECT_EQ(r.status, 0);

    const e2e::Run_Result damaged =
        report(summary + listing_of(steady(3)) + " Error reading at 17\n" + "something wrong -- return value is -24");
    EXPECT_TRUE(has_line(damaged.out, "end: damaged (-24: record 4's pixel data is cut off; last image listed: 3)"))
        << damaged.out;
}

// With both streams into one file (2>&1), the reasons follow the answer they explain.
TEST_F(ReportTest, WithBothStreamsInOneFileTheReasonsFollowTheAnswer) {
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", summary + listing_of(steady(10))));
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = {"listing.txt"};
    options.cwd = dir;
    options.stderr_with_stdout = true;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    const std::string cut = "cut (the listing stops with no end line; last image listed: 10)";
    EXPECT_EQ(r.out, "file: listing.txt\nimages: 10\ndecoded: 10\nend: " + cut +
                         "\ninterval: 0.040000 s\n"
                         "rate: 25.000 frames per second\n"
                         "jitter: 0.000000 s standard deviation, largest deviation 0.000000 s at image 2\n"
                         "gaps: 0, frames missing: 0\n"
                         "late or early time stamps: 0\n"
                         "rate changes: 0\n"
                         "quendrel-report: the listing is not complete: " +
                         cut + "\n");
    EXPECT_EQ(r.status, 2);
}

// Spans of thousands of years, alone and between images a microsecond apart: every count, sum and
// scale stays within 64 bits (the sanitizer build stops at any overflow), and the picture is drawn.
// An interval whose exact value lies on the rounding boundary of its six decimals (40000.5 us,
// fitted from the spans): every build rounds the same double the same way, 32-bit x86 included.
TEST_F(ReportTest, AnIntervalOnARoundingBoundaryReadsTheSameEverywhere) {
    const e2e::Run_Result r = report(
        "16 bits 5 images\nreading x.his.\n1\t12\t12.000000\n2\t12.04\t0.040800\n3\t12.08\t0.040001\n"
        "4\t12.16\t0.080001\n5\t12.2\t0.040000\n");
    EXPECT_TRUE(has_line(r.out, "interval: 0.040112 s")) << r.out;
}

// Listings named many at once are each closed after reading: 200 of them under a limit of 32
// open files all read.
TEST_F(ReportTest, EveryListingFileIsClosedAfterReading) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX limits on open files";
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("l" + std::to_string(i) + ".txt");
        ASSERT_TRUE(e2e::write_file(dir + "/" + names.back(), ten_steady()));
    }
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = names;
    options.cwd = dir;
    options.open_files_limit = 32;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 400);
    EXPECT_EQ(r.err, "");
}

// HIS files named many at once: the pipe from each quendrel run is closed when its listing ends,
// so 40 of them under a limit of 32 open files are all listed. A pipe end the report kept open
// would never let a run end: the report must finish by itself, well before the run's time is up.
TEST_F(ReportTest, EveryQuendrelRunsPipeIsClosed) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX limits on open files";
    if (e2e::launched()) GTEST_SKIP() << "a report started through the emulator has no quendrel beside it";
    std::vector<his_writer::His_Record> records(4);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].time_stamp = 1 + 0.04 * double(i);
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = {"--jobs", "1"};
    for (int i = 0; i < 40; ++i) {
        options.args.push_back("r" + std::to_string(i) + ".his");
        ASSERT_TRUE(his_writer::write_his_file(dir + "/" + options.args.back(), records));
    }
    options.cwd = dir;
    options.open_files_limit = 32;
    options.timeout_seconds = 30;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 400);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nr39.his  "), std::string::npos) << r.out.substr(0, 400);
}

// The table after several answers lines its columns up by characters, not bytes, whatever the
// names are written in; the count stated is given where there is one.
TEST_F(ReportTest, TheTableLinesUpNamesThatAreNotAscii) {
    const std::string accented = "r\xc3\xa9sum\xc3\xa9.txt";
    ASSERT_TRUE(e2e::write_file(dir + "/" + accented, ten_steady()));
    ASSERT_TRUE(e2e::write_file(dir + "/ab.txt", "reading run.his.\n" + listing_of(steady(10)) + normal_end));
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = {"ab.txt", accented};
    options.cwd = dir;
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.status, 0);
    const std::size_t table = r.out.rfind("\n\n");
    ASSERT_NE(table, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(table + 2),
              "file        status    images  end         rate    jitter  gaps  frames missing\n"
              "ab.txt           0        10  complete  25.000  0.000000     0               0\n"
              "r\xc3\xa9sum\xc3\xa9.txt       0  10 of 10  complete  25.000  0.000000     0               0\n");
}

TEST_F(ReportTest, AbsurdSpansOverflowNothing) {
    std::string huge = summary + "1\t12\t12.000000\n";
    for (int i = 2; i <= 5; ++i) huge += std::to_string(i) + "\t6.66667e+12\t6666666666666.840000\n";
    std::string many = summary;
    for (int i = 1; i <= 40; ++i)
        many += std::to_string(i) + "\t1\t" + (i % 4 == 0 ? "9000000000000.000000" : "0.000001") + "\n";
    for (const std::string& listing : {huge + normal_end, many + normal_end}) {
        std::remove((dir + "/plot.svg").c_str());
        const e2e::Run_Result r = report(listing, {"--svg", "plot.svg"});
        EXPECT_TRUE(r.status == 1 || r.status == 2) << r.out << r.err;
        EXPECT_NE(r.out.find("\ngaps: "), std::string::npos) << r.out;
        // Only the report's own words: a sanitizer's report of an overflow would stand here too.
        for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
            EXPECT_EQ(r.err.compare(at, 17, "quendrel-report: "), 0) << r.err;
        EXPECT_NE(e2e::read_file(dir + "/plot.svg").find("</svg>"), std::string::npos);
    }
}

// --svg names a folder for one input as for several: an existing folder, or a name ending in "/"
// (made when missing, one level), or any name with several inputs; each picture is named after the
// input's file name without its folders, .svg added (-2 before it where two share a name), and
// several inputs get the night's page too. One input and any other name: a file of that name.
TEST_F(ReportTest, SvgNamesAFolderForOneInputAsForSeveral) {
    struct Row {
        std::string name;
        bool pics_before;  // "pics" is a folder before the report runs
        std::vector<std::string> args;
        std::vector<std::string> in_pics;  // the folder's names afterwards; none when "pics" is a file
    };
    const std::vector<Row> rows = {
        {"an existing folder", true, {"--svg", "pics", "night/run01.txt"}, {"run01.txt.svg"}},
        {"a name ending in a slash, made", false, {"--svg", "pics/", "night/run01.txt"}, {"run01.txt.svg"}},
        {"an existing folder, named with a slash", true, {"--svg=pics/", "night/run01.txt"}, {"run01.txt.svg"}},
        {"any other name for one input: a file", false, {"--svg", "pics", "night/run01.txt"}, {}},
        {"several inputs, the folder made",
         false,
         {"--svg", "pics", "night/run01.txt", "night/run02.txt"},
         {"index.html", "run01.txt.svg", "run02.txt.svg"}},
        {"two inputs of one name",
         false,
         {"--svg", "pics", "night/run01.txt", "run01.txt"},
         {"index.html", "run01.txt-2.svg", "run01.txt.svg"}},
        {"standard input", false, {"--svg", "pics/"}, {"standard-input.svg"}},
    };
    ASSERT_EQ(mkdir((dir + "/night").c_str(), 0755), 0);
    for (const char* name : {"night/run01.txt", "night/run02.txt", "run01.txt"})
        ASSERT_TRUE(e2e::write_file(dir + "/" + name, ten_steady()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        e2e::remove_tree(dir + "/pics");
        if (row.pics_before) {
            ASSERT_EQ(mkdir((dir + "/pics").c_str(), 0755), 0);
        }
        const e2e::Run_Result r = report(ten_steady(), row.args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        struct stat st;
        ASSERT_EQ(stat((dir + "/pics").c_str(), &st), 0);
        if (row.in_pics.empty()) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_NE(e2e::read_file(dir + "/pics").find("</svg>"), std::string::npos);
        } else {
            EXPECT_EQ(e2e::dir_entries(dir + "/pics"), row.in_pics);
            EXPECT_NE(e2e::read_file(dir + "/pics/" + row.in_pics.back()).find("</svg>"), std::string::npos);
        }
    }
}

// A pictures' folder that cannot be made is said once, before any input is looked at (the missing
// one here is never named), with status 3 and no answer; its parents are never made.
TEST_F(ReportTest, APicturesFolderThatCannotBeMadeStopsTheReportFirst) {
    struct Row {
        std::string name;
        std::vector<std::string> svg;
        std::string err_start;  // then the system's reason and the line's end
    };
    const std::vector<Row> rows = {
        {"its parent missing", {"--svg", "no/pics/"}, "quendrel-report: cannot make folder no/pics/: "},
        {"a file in its place", {"--svg", "taken"}, "quendrel-report: cannot make folder taken: "},
        {"no name", {"--svg="}, "quendrel-report: --svg needs the name of the file to draw into"},
    };
    ASSERT_TRUE(e2e::write_file(dir + "/taken", "mine"));
    ASSERT_TRUE(e2e::write_file(dir + "/other.txt", ten_steady()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.svg;
        args.insert(args.end(), {"other.txt", "missing.txt"});
        const e2e::Run_Result r = report(ten_steady(), args);
        EXPECT_EQ(r.err.substr(0, row.err_start.size()), row.err_start);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(e2e::dir_entries(dir), (std::vector<std::string>{"listing.txt", "other.txt", "taken"}));
        EXPECT_EQ(e2e::read_file(dir + "/taken"), "mine");
    }
}

// The same listing as Windows writes it, as PowerShell 5.1 saves it, or with a byte order mark.
TEST_F(ReportTest, LineEndsAndEncodings) {
    std::vector<Image> images = steady(20, 3, 0.01);
    for (std::size_t i = 8; i < images.size(); ++i) images[i].time += 0.01;
    const std::string listing =
        "16 bits 20 images\nreading r\xc3\xa9sum\xc3\xa9.his.\n" + listing_of(images) + normal_end;
    const e2e::Run_Result plain = report(listing);
    ASSERT_TRUE(has_line(plain.out, "gap between images 8 and 9: 0.020000 s, 1 frame missing")) << plain.out;
    std::string crlf;
    for (char c : listing) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // UTF-16LE of the CR LF text: the accented letters are two bytes each in UTF-8, one unit here.
    std::string utf16 = "\xff\xfe";
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        unsigned int unit = static_cast<unsigned char>(crlf[i]);
        if (unit == 0xc3) unit = 0xc0 | (static_cast<unsigned char>(crlf[++i]) & 0x3f);
        utf16 += char(unit & 0xff);
        utf16 += char(unit >> 8);
    }
    for (const auto& variant : std::vector<std::pair<std::string, std::string>>{
             {"CR LF", crlf}, {"UTF-8 byte order mark", "\xef\xbb\xbf" + listing}, {"UTF-16LE", utf16}}) {
        SCOPED_TRACE(variant.first);
        const e2e::Run_Result r = report(variant.second);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(r.status, plain.status);
    }
}

// On a terminal, standard error shows how many images have been read while a slow listing comes
// in, and is cleared at the end; the answer on standard output is the same.
TEST_F(ReportTest, ProgressOnATerminal) {
    if (e2e::windows_binary()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the report must not hold the writing end itself
    e2e::Fifo_Feed feed;
    feed.bytes = summary + listing_of(steady(3000)) + normal_end;
    feed.piece = feed.bytes.size() / 40;
    feed.pause_us = 40000;  // 1.6 s in all
    std::thread writer(e2e::feed_pipe, ends[1], &feed);
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.cwd = dir;
    options.stdin_fd = ends[0];
    options.stderr_path = ptsname(terminal);
    const e2e::Run_Result r = e2e::run_quendrel(options);
    writer.join();
    close(ends[0]);
    std::string shown;
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char bytes[4096];
    for (ssize_t got; (got = read(terminal, bytes, sizeof bytes)) > 0;) shown.append(bytes, std::size_t(got));
    close(terminal);
    EXPECT_NE(shown.find("\rquendrel-report: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" images read"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 1), "\r") << shown;
    EXPECT_TRUE(has_line(r.out, "images: 3000")) << r.out;
    EXPECT_EQ(r.status, 0);
}

// A name with a control character in it shows it escaped, in a message, in its file: line and in
// the table, so that a carriage return (a name from a Windows list given through xargs) is seen
// and none reaches the terminal raw; a name that ends in one is said to. Backslashes stay, as
// Windows paths have them; the JSON document has the name itself.
TEST_F(ReportTest, NamesAreShownEscaped) {
    const std::string missing_cr = "run01.his\r";
    const e2e::Run_Result alone = report("", {missing_cr});
    const std::string said = "quendrel-report: cannot open run01.his\\r: ";
    const std::string clause = " (the name ends in a carriage return)\n";
    EXPECT_EQ(alone.err.substr(0, said.size()), said) << alone.err;
    ASSERT_GE(alone.err.size(), clause.size());
    EXPECT_EQ(alone.err.substr(alone.err.size() - clause.size()), clause) << alone.err;
    if (!e2e::windows_binary()) {
        EXPECT_EQ(alone.err, said + "No such file or directory" + clause);
    }
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.status, 3);

    // Names Windows cannot hold are made here only where the system can.
    struct Name {
        std::string given, shown;
    };
    std::vector<Name> names = {{"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}, {"late\r.missing", "late\\r.missing"}};
    if (!e2e::windows_binary()) {
        names.push_back({"plain\\dir.txt", "plain\\dir.txt"});  // on Windows, a folder and a file
        names.push_back({"tab\there.txt", "tab\\there.txt"});
        names.push_back({"two\nlines.txt", "two\\nlines.txt"});
        names.push_back({"esc\x1b[31m.txt", "esc\\x1b[31m.txt"});
        names.push_back({"c1\xc2\x9b.txt", "c1\\xc2\\x9b.txt"});
        names.push_back({"latin\xe9.txt", "latin\\xe9.txt"});
    }
    std::vector<std::string> args;
    for (const Name& name : names) {
        args.push_back(name.given);
        if (name.given.find(".missing") == std::string::npos) {
            ASSERT_TRUE(e2e::write_file(dir + "/" + name.given, ten_steady()));
        }
    }
    const e2e::Run_Result r = report("", args);
    EXPECT_EQ(r.status, 3);
    for (const Name& name : names) {
        SCOPED_TRACE(name.shown);
        const bool missing = name.given.find(".missing") != std::string::npos;
        EXPECT_TRUE(has_line(r.out, "file: " + name.shown)) << r.out;
        EXPECT_NE(r.out.find("\n" + name.shown + "  "), std::string::npos) << r.out;
        if (missing) {
            EXPECT_NE(r.err.find("quendrel-report: " + name.shown + ": cannot open " + name.shown + ": "),
                      std::string::npos)
                << r.err;
        }
    }
    // Nothing but the line ends is a control byte.
    for (const std::string& text : {r.out, r.err}) {
        for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    }
    const e2e::Run_Result json = report("", {"--json", missing_cr});
    EXPECT_NE(json.out.find("{\"file\": \"run01.his\\u000d\", "), std::string::npos) << json.out;
}

// The report's own failures: status 3 and a message; its options.
TEST_F(ReportTest, ItsOwnFailuresAndOptions) {
    struct Row {
        std::string name;
        std::vector<std::string> args;
        std::string err_start;
    };
    ASSERT_TRUE(e2e::write_file(dir + "/other.txt", ten_steady()));
    std::vector<Row> rows = {
        {"an unknown option",
         {"--frobnicate"},
         "quendrel-report: unknown option '--frobnicate'; try 'quendrel-report --help'\n"},
        {"a missing file", {"missing.txt"}, "quendrel-report: cannot open missing.txt: "},
        {"a rate with no value", {"--rate"}, "quendrel-report: --rate needs the rate set on the camera"},
        {"a rate that is no number",
         {"--rate=30fps"},
         "quendrel-report: --rate needs a rate above zero in frames per "
         "second, not '30fps'\n"},
        {"a rate of zero", {"--rate", "0"}, "quendrel-report: --rate needs a rate above zero"},
        {"a rate in a locale's way", {"--rate", "29,97"}, "quendrel-report: --rate needs a rate above zero"},
        {"no count of runs", {"--jobs", "0"}, "quendrel-report: --jobs needs a number of runs from 1 to 1024, not '0'"},
        {"too many runs", {"--jobs=1025"}, "quendrel-report: --jobs needs a number of runs from 1 to 1024, not '1025'"},
    };
    // Windows opens a folder as an empty file, as quendrel does.
    if (!e2e::windows_binary()) rows.push_back({"a folder", {"."}, "quendrel-report: cannot read .: "});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const e2e::Run_Result r = report(ten_steady(), row.args);
        EXPECT_EQ(r.err.substr(0, row.err_start.size()), row.err_start);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 3);
    }

    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = {"other.txt"};
    options.cwd = dir;
    options.stdout_path = "/dev/full";
    const e2e::Run_Result full = e2e::run_quendrel(options);
    EXPECT_EQ(full.err.substr(0, 31), "quendrel-report: write error: N") << full.err;
    EXPECT_EQ(full.status, 3);

    const e2e::Run_Result named = report("", {"--", "other.txt"});
    EXPECT_TRUE(has_line(named.out, "end: complete")) << named.out;
    EXPECT_EQ(report(ten_steady(), {"-"}).status, 0);
    EXPECT_EQ(report(ten_steady(), {"--jobs", "1024"}).status, 0);
    // A file named only ".his" is a HIS file by its name: quendrel lists it (here it is none). A
    // report started through an emulator has no quendrel beside it.
    if (!e2e::launched()) {
        ASSERT_TRUE(e2e::write_file(dir + "/.his", ten_steady()));
        const e2e::Run_Result his = report("", {".his"});
        EXPECT_TRUE(has_line(his.out, "end: not listed (-21: the first record is not a HIS record)")) << his.out;
    }
    const e2e::Run_Result help = report("", {"--help"});
    EXPECT_EQ(help.out.substr(0, 53), "Usage: quendrel-report [--rate FPS] [--svg FILE|FOLDE");
    EXPECT_EQ(help.status, 0);
    const e2e::Run_Result version = report("", {"--version"});
    EXPECT_EQ(version.out.substr(0, 16), "quendrel-report ");
    EXPECT_EQ(version.status, 0);
}

}  // namespace
