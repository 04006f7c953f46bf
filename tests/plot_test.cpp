// quendrel-report --svg: the picture of the frame timing, as a browser shows it to a person, and
// the file itself: valid XML, small for a million images, the same bytes on every build.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

// The picture's layout, as the report draws it.
const int area_left = 90, area_right = 1100, area_top = 80, area_bottom = 490;
const int gap_strip_middle = 63, picture_width = 1360, picture_height = 610;

int image_column(long long image, long long images) {
    return area_left + int((image - 1) * (area_right - area_left - 1) / (images - 1));
}

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Debian's headless browser, or empty where none is installed.
std::string browser() {
    for (const char* name : {"chromium-headless-shell", "chromium"}) {
        const std::string path = std::string("/usr/bin/") + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

bool valid_xml(const std::string& path) {
    const std::string check =
        "python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' " + quoted(path);
    return std::system(check.c_str()) == 0;
}

struct Rendering {
    std::vector<int> red_columns;  // the middles of the runs of red pixels in the gap strip
    long long marked_pixels = 0;   // pixels that are not white in the plotting area
};

// The picture as Chromium renders it, read back from its PNG.
bool render(const std::string& svg, const std::string& dir, Rendering* out) {
    const std::string png = dir + "/picture.png";
    const std::string command =
        quoted(browser()) +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync --hide-scrollbars "
        "--user-data-dir=" +
        quoted(dir + "/browser") + " --window-size=" + std::to_string(picture_width) + "," +
        std::to_string(picture_height) + " --screenshot=" + quoted(png) + " " + quoted("file://" + svg) +
        " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    const std::string read = "python3 " + quoted(e2e::source_dir() + "/tests/png_columns.py") + " " + quoted(png) +
                             " " + std::to_string(gap_strip_middle) + " " + std::to_string(area_left + 1) + " " +
                             std::to_string(area_right) + " " + std::to_string(area_top + 1) + " " +
                             std::to_string(area_bottom) + " > " + quoted(dir + "/pixels");
    if (std::system(read.c_str()) != 0) return false;
    std::istringstream lines(e2e::read_file(dir + "/pixels"));
    std::string reds;
    std::getline(lines, reds);
    lines >> out->marked_pixels;
    std::istringstream xs(reds);
    std::vector<int> all;
    for (int x; xs >> x;) all.push_back(x);
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j + 1 < all.size() && all[j + 1] == all[j] + 1) ++j;
        out->red_columns.push_back((all[i] + all[j]) / 2);
        i = j + 1;
    }
    return true;
}

// A browser window's screenshot of the file, scroll bars shown, as a person sees it.
bool screenshot(const std::string& file, int width, int height, const std::string& png, const std::string& dir) {
    const std::string command = quoted(browser()) +
                                " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                                "--disable-background-networking --disable-component-update --disable-sync "
                                "--user-data-dir=" +
                                quoted(dir + "/browser") + " --window-size=" + std::to_string(width) + "," +
                                std::to_string(height) + " --screenshot=" + quoted(png) + " " +
                                quoted("file://" + file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// What png_page.py (or html_page.py) says of the file, line by line; empty when it failed.
std::vector<std::string> script_lines(const std::string& script, const std::string& file, const std::string& dir) {
    const std::string out = dir + "/script.out";
    const std::string command =
        "python3 " + quoted(e2e::source_dir() + "/tests/" + script) + " " + quoted(file) + " > " + quoted(out);
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream in(e2e::read_file(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The numbers of a line of png_page.py's after its first word.
std::vector<long long> numbers_of(const std::string& line) {
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::vector<long long> numbers;
    for (long long n; in >> n;) numbers.push_back(n);
    return numbers;
}

// A listing of `listed` images 40 ms apart after the first lines, ending with `end` (no end
// line when empty).
std::string listing_of(const std::string& first_lines, int listed, const std::string& end) {
    std::string listing = first_lines;
    for (int i = 1; i <= listed; ++i) listing += e2e::listing_line(i, 0.04 * i, 0.04);
    return listing + end;
}

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override { dir = e2e::make_temp_dir(); }
    void TearDown() override { e2e::remove_tree(dir); }

    e2e::Run_Result report(const std::vector<std::string>& args) {
        e2e::Run_Options options;
        options.binary = e2e::report_binary();
        options.args = args;
        options.cwd = dir;
        options.timeout_seconds = 120;
        return e2e::run_quendrel(options);
    }

    std::string dir;
};

// quendrel's listing of a file with planted gaps and a run of undecoded images: the browser shows
// a red mark in the column of every gap's image, and the spans themselves.
TEST_F(PlotTest, TheGapMarksFallInTheColumnsOfTheirImages) {
    const int images = 2000;
    std::vector<his_writer::His_Record> records;
    int frame = 0;
    for (int i = 1; i <= images; ++i) {
        frame += i == 301 ? 3 : i == 1200 ? 2 : i == 1750 ? 30 : 1;
        his_writer::His_Record r;
        r.time_stamp = 50 + 0.02 * frame + 0.0005 * std::sin(i * 0.9);
        records.push_back(r);
    }
    ASSERT_TRUE(his_writer::write_his_file(dir + "/run.his", records));
    e2e::Run_Options listing;
    listing.args = {"run.his"};
    listing.cwd = dir;
    listing.stdout_path = dir + "/listing.txt";
    listing.timeout_seconds = 120;
    e2e::run_quendrel(listing);

    const e2e::Run_Result r = report({"--svg", "plot.svg", "listing.txt"});
    EXPECT_NE(r.out.find("gaps: 3, frames missing: 32\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string svg = dir + "/plot.svg";
    ASSERT_TRUE(valid_xml(svg)) << e2e::read_file(svg).substr(0, 400);
    const std::string text = e2e::read_file(svg);
    EXPECT_NE(text.find(">run.his: "), std::string::npos);
    // Each gap's mark carries its line, which a browser shows on hover, and the gap its label: the
    // frames lost and when, into the recording.
    const std::size_t line_at = r.out.find("gap between images 1749 and 1750: ");
    ASSERT_NE(line_at, std::string::npos) << r.out;
    const std::string line = r.out.substr(line_at, r.out.find('\n', line_at) - line_at);
    const std::string title = "<title>" + line + "</title>";
    const std::size_t first_title = text.find(title);
    ASSERT_NE(first_title, std::string::npos) << line;
    EXPECT_NE(text.find(title, first_title + 1), std::string::npos) << "the mark and the label each carry it";
    EXPECT_NE(text.find(">29 lost at 35.0 s</text>"), std::string::npos);
    EXPECT_NE(text.find(">2 lost at 5.98 s</text>"), std::string::npos);

    if (browser().empty()) E2E_SKIP_OUTSIDE_CI("no Chromium to render the picture (Debian: chromium-headless-shell)");
    Rendering seen;
    ASSERT_TRUE(render(svg, dir, &seen));
    EXPECT_EQ(seen.red_columns,
              (std::vector<int>{image_column(301, images), image_column(1200, images), image_column(1750, images)}));
    EXPECT_GT(seen.marked_pixels, 2000) << "the plot is blank";
}

// A million images: at most a few shapes per pixel column, under 1 MB, and still a picture.
TEST_F(PlotTest, AMillionImagesMakeASmallPicture) {
    std::string listing = "16 bits 1000000 images\nreading big.his.\n";
    listing.reserve(30000000);
    char line[64];
    long long previous_us = 0;
    for (long long i = 1; i <= 1000000; ++i) {
        // 1 ms apart with a wobble of up to 30 us; a frame missing before image 600,000.
        const long long us = 1000 * (i + (i >= 600000 ? 1 : 0)) + (i * 7919 % 61) - 30;
        std::snprintf(line, sizeof line, "%lld\t%g\t%lld.%06lld\n", i, double(us) / 1e6, (us - previous_us) / 1000000,
                      (us - previous_us) % 1000000);
        listing += line;
        previous_us = us;
    }
    listing += "something wrong -- return value is -1";
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing));
    const e2e::Run_Result r = report({"--svg=plot.svg", "listing.txt"});
    EXPECT_NE(r.out.find("gap between images 599999 and 600000: "), std::string::npos) << r.out;
    const std::string svg = e2e::read_file(dir + "/plot.svg");
    EXPECT_LT(svg.size(), 1000000u);
    ASSERT_TRUE(valid_xml(dir + "/plot.svg"));
    if (browser().empty()) E2E_SKIP_OUTSIDE_CI("no Chromium to render the picture (Debian: chromium-headless-shell)");
    Rendering seen;
    ASSERT_TRUE(render(dir + "/plot.svg", dir, &seen));
    EXPECT_EQ(seen.red_columns, std::vector<int>{image_column(600000, 1000000)});
    EXPECT_GT(seen.marked_pixels, 5000);
}

// The file's name comes from the listing: escaped for XML, bytes that are not UTF-8 replaced. The
// same listing gives the same bytes on every build, Windows' included.
TEST_F(PlotTest, TheTitleIsEscapedAndThePictureIsTheSameEverywhere) {
    std::string listing = "16 bits 6 images\nreading a&b <\"c\"> \xff\x01 r\xc3\xa9sum\xc3\xa9.his.\n";
    const double times[] = {1, 1.1, 1.2, 1.5, 1.6, 1.55};
    double previous = 0;
    for (int i = 0; i < 6; ++i) {
        listing += (i == 4 ? "can not open temp.dat\n" : "") +
                   e2e::listing_line(i + 1, i == 4 ? -10 : times[i], (i == 4 ? -10 : times[i]) - previous);
        previous = i == 4 ? -10 : times[i];
    }
    listing += "something wrong -- return value is -1";
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing));
    const e2e::Run_Result r = report({"--svg", "plot.svg", "listing.txt"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    ASSERT_TRUE(valid_xml(dir + "/plot.svg"));
    const std::string svg = e2e::read_file(dir + "/plot.svg");
    EXPECT_NE(
        svg.find(
            ">a&amp;b &lt;&quot;c&quot;&gt; \xef\xbf\xbd\xef\xbf\xbd r\xc3\xa9sum\xc3\xa9.his: 10.000 frames per second<"),
        std::string::npos)
        << svg.substr(0, 600);
    EXPECT_EQ(svg, e2e::read_file(e2e::source_dir() + "/tests/expected_plot.svg"));
}

// The scale's edges: its top is 2.5 intervals or the longest span of up to five intervals and a
// twentieth, rounded up to 1, 2, 2.5 or 5 times a power of ten. A longer span can stand exactly at
// the top, which is on the scale (a bar in the histogram's top row, no triangle); one above it and
// one of zero are marked off the scale.
TEST_F(PlotTest, SpansAtTheEdgesOfTheScale) {
    struct Row {
        std::string name;
        std::vector<double> times;       // a gap of 0.2 s after image 4 sets the scale's top at 0.25 s
        bool top, bottom;                // a triangle above the area, below it
        bool top_bar;                    // a bar in the histogram's top row
        std::string top_ms, not_top_ms;  // the scale's top, and the label there would be above it
    };
    const std::vector<Row> rows = {
        {"at the top", {1, 1.04, 1.08, 1.12, 1.32, 1.36, 1.4, 1.65, 1.69, 1.73}, false, false, true, "250", "500"},
        {"above the top",
         {1, 1.04, 1.08, 1.12, 1.32, 1.36, 1.4, 1.650001, 1.69, 1.73},
         true,
         false,
         false,
         "250",
         "500"},
        {"a span of zero", {1, 1.04, 1.08, 1.12, 1.32, 1.36, 1.4, 1.4, 1.44, 1.48}, false, true, false, "250", "500"},
        // With no span above 2.5 intervals the top is 2.5 intervals exactly.
        {"steady", {1, 1.04, 1.08, 1.12, 1.16, 1.2}, false, false, false, "100", "200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string listing = "reading run.his.\n";
        double previous = 0;
        for (std::size_t i = 0; i < row.times.size(); ++i) {
            listing += e2e::listing_line(int(i + 1), row.times[i], row.times[i] - previous);
            previous = row.times[i];
        }
        ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing + "something wrong -- return value is -1"));
        const e2e::Run_Result r = report({"--svg", "plot.svg", "listing.txt"});
        const std::string svg = e2e::read_file(dir + "/plot.svg");
        EXPECT_NE(svg.find(">" + row.top_ms + "</text>"), std::string::npos);
        EXPECT_EQ(svg.find(">" + row.not_top_ms + "</text>"), std::string::npos);
        EXPECT_EQ(svg.find("h9l-4.5 -8z") != std::string::npos, row.top);
        EXPECT_EQ(svg.find("h9l-4.5 8z") != std::string::npos, row.bottom);
        EXPECT_EQ(svg.find("; triangles: off the scale") != std::string::npos, row.top || row.bottom);
        EXPECT_EQ(svg.find("M1126 81h") != std::string::npos, row.top_bar);
    }
}

// A long name is cut to its first 120 characters in the title, an ellipsis after them.
TEST_F(PlotTest, ALongNameIsCutInTheTitle) {
    const std::string name = std::string(59, 'n') + "\xc3\xa9" + std::string(70, 'n');
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", "reading " + name +
                                                          ".his.\n1\t1\t1.000000\n2\t2\t1.000000\n3\t3\t1.000000\n"
                                                          "something wrong -- return value is -1"));
    const e2e::Run_Result r = report({"--svg", "plot.svg", "listing.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string svg = e2e::read_file(dir + "/plot.svg");
    EXPECT_NE(svg.find(">" + name.substr(0, 121) + "\xe2\x80\xa6: 1.000 frames per second<"), std::string::npos)
        << svg.substr(0, 600);
}

TEST_F(PlotTest, APictureThatCannotBeWrittenIsAFailure) {
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt",
                                "reading a.his.\n1\t1\t1.000000\n2\t2\t1.000000\n3\t3\t1.000000\n"
                                "something wrong -- return value is -1"));
    const e2e::Run_Result r = report({"--svg", "no/such/folder/plot.svg", "listing.txt"});
    EXPECT_EQ(r.err.rfind("quendrel-report: cannot write no/such/folder/plot.svg: ", 0), 0u) << r.err;
    EXPECT_EQ(r.status, 3);
    const e2e::Run_Result missing = report({"listing.txt", "--svg"});
    EXPECT_EQ(missing.status, 3);
    // Written, but its closing fails: the picture may be short, and that is a failure too.
    if (e2e::fault_library().empty()) return;
    e2e::Run_Options options;
    options.binary = e2e::report_binary();
    options.args = {"--svg", "plot.svg", "listing.txt"};
    options.cwd = dir;
    options.env = e2e::fault_env("picture_close@*");
    const e2e::Run_Result closing = e2e::run_quendrel(options);
    EXPECT_EQ(closing.err.rfind("quendrel-report: cannot write plot.svg: ", 0), 0u) << closing.err;
    EXPECT_EQ(closing.status, 3);
}

// The spans are drawn 5 pixels wide while each image has four columns of its own, 2 beyond.
TEST_F(PlotTest, SpansAreWideWhileEachImageHasFourColumns) {
    for (const int images : {270, 271}) {
        std::string listing = "reading run.his.\n";
        for (int i = 1; i <= images; ++i) listing += e2e::listing_line(i, 0.04 * i, 0.04);
        ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing + "something wrong -- return value is -1"));
        const e2e::Run_Result r = report({"--svg", "plot.svg", "listing.txt"});
        const std::string svg = e2e::read_file(dir + "/plot.svg");
        const std::string width = images * 4 <= area_right - area_left ? "5" : "2";
        EXPECT_NE(svg.find("stroke=\"#1f77b4\" stroke-width=\"" + width + "\" stroke-linecap"), std::string::npos)
            << images;
    }
}

// A listing that stops short of the count its first header states: the subtitle says how many of
// how many, the image axis runs on to the count stated, and the part never listed is hatched from
// the first such image's column and said in words, after the listing's end; the interval's line
// stops at the last image listed. A listing that ends otherwise short of complete says where.
TEST_F(PlotTest, AListingThatStopsShortIsSaidAtAGlance) {
    struct Row {
        std::string name, first_lines;
        int listed;
        std::string end, subtitle, label;
        long long axis;  // the images on the axis
        bool hatched;
    };
    const std::string damaged_end = "something wrong -- return value is -24";
    const std::vector<Row> rows = {
        {"damaged", "16 bits 8000 images\nreading run.his.\n", 3865, damaged_end, "3865 of 8000 images, damaged; ",
         "not listed: images 3866 to 8000, damaged at 3866", 8000, true},
        {"a read error", "16 bits 100 images\nreading run.his.\n", 40, "something wrong -- return value is -25",
         "40 of 100 images, read error; ", "not listed: images 41 to 100, read error at 41", 100, true},
        {"short", "16 bits 100 images\nreading run.his.\n", 40, "something wrong -- return value is -1",
         "40 of 100 images, short; ", "not listed: images 41 to 100, short at 41", 100, true},
        {"cut", "16 bits 100 images\nreading run.his.\n", 40, "", "40 of 100 images, cut; ",
         "not listed: images 41 to 100, cut at 41", 100, true},
        {"damaged, no count stated", "reading run.his.\n", 40, damaged_end, "40 images, damaged; ",
         "the listing ends at image 40: damaged", 40, false},
        {"complete", "16 bits 40 images\nreading run.his.\n", 40, "something wrong -- return value is -1",
         "40 images, complete; ", "", 40, false},
        {"more images than stated", "16 bits 30 images\nreading run.his.\n", 40,
         "something wrong -- return value is -1", "40 images, complete; ", "", 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing_of(row.first_lines, row.listed, row.end)));
        report({"--svg", "plot.svg", "listing.txt"});
        ASSERT_TRUE(valid_xml(dir + "/plot.svg"));
        const std::string svg = e2e::read_file(dir + "/plot.svg");
        EXPECT_NE(svg.find(">" + row.subtitle), std::string::npos) << svg.substr(0, 700);
        if (!row.label.empty()) {
            EXPECT_NE(svg.find(">" + row.label + "</text>"), std::string::npos);
        }
        EXPECT_EQ(svg.find("not listed: images") != std::string::npos, row.hatched);
        EXPECT_EQ(svg.find("; hatched: not listed") != std::string::npos, row.hatched);
        // The last tick of the image axis is at the count on the axis.
        EXPECT_NE(svg.find("text-anchor=\"middle\">" + std::to_string(row.axis) + "</text>"), std::string::npos);
        const std::string hatch = "<rect x=\"" + std::to_string(image_column(row.listed + 1, row.axis)) + "\" y=";
        EXPECT_EQ(svg.find(hatch) != std::string::npos, row.hatched) << hatch;
        const std::size_t dashes = svg.find("stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray");
        ASSERT_NE(dashes, std::string::npos);
        const std::size_t line = svg.rfind("<line", dashes);
        const int end = row.hatched ? image_column(row.listed, row.axis) : area_right;
        EXPECT_NE(svg.substr(line, dashes - line).find(" x2=\"" + std::to_string(end) + "\" "), std::string::npos)
            << svg.substr(line, dashes - line);
    }

    // The damaged one in a browser window 1400 pixels wide: no scroll bar, the hatching from the
    // first image never listed on.
    if (browser().empty()) E2E_SKIP_OUTSIDE_CI("no Chromium to render the picture (Debian: chromium-headless-shell)");
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", listing_of(rows[0].first_lines, 3865, damaged_end)));
    report({"--svg", "plot.svg", "listing.txt"});
    ASSERT_TRUE(screenshot(dir + "/plot.svg", 1400, 700, dir + "/plot.png", dir));
    const std::vector<std::string> seen = script_lines("png_page.py", dir + "/plot.png", dir);
    ASSERT_EQ(seen.size(), 4u) << joined(seen);
    EXPECT_EQ(seen[0], "frames " + std::to_string(area_top) + " " + std::to_string(area_bottom));
    const std::vector<long long> picture = numbers_of(seen[1]);
    ASSERT_EQ(picture.size(), 6u) << seen[1];
    EXPECT_GT(picture[2], 1000) << "the spans";
    EXPECT_GT(picture[4], 20000) << "the hatching";
    const int first_unlisted = image_column(3866, 8000);
    EXPECT_GE(picture[5], first_unlisted) << seen[1];
    EXPECT_LE(picture[5], first_unlisted + 10) << seen[1];
    EXPECT_EQ(seen[3], "bottom_white 1") << "a scroll bar across the window";
}

// The night's page in a browser, for a clean listing, one with gaps and one cut short: valid
// HTML with nothing fetched from elsewhere, each row the text table's row with its status in a
// word, linked to its section, and each picture rendered below the table (the clean one's spans,
// the gaps' red, the cut one's hatching), with no scroll bar across a window 1400 pixels wide.
TEST_F(PlotTest, TheNightsPageShowsEveryRowAndPicture) {
    std::string gaps = "16 bits 300 images\nreading gaps.his.\n";
    for (int i = 1, frame = 1; i <= 300; ++i, ++frame) {
        frame += i == 100 ? 2 : i == 200 ? 1 : 0;
        gaps += e2e::listing_line(i, 0.04 * frame, i == 1 ? 0.04 : i == 100 ? 0.12 : i == 200 ? 0.08 : 0.04);
    }
    const std::string normal_end = "something wrong -- return value is -1";
    ASSERT_TRUE(
        e2e::write_file(dir + "/clean.txt", listing_of("16 bits 300 images\nreading clean.his.\n", 300, normal_end)));
    ASSERT_TRUE(e2e::write_file(dir + "/gaps.txt", gaps + normal_end));
    ASSERT_TRUE(e2e::write_file(dir + "/cut.txt", listing_of("16 bits 300 images\nreading cut.his.\n", 120,
                                                             "something wrong -- return value is -24")));
    const e2e::Run_Result r = report({"--svg", "pics", "clean.txt", "gaps.txt", "cut.txt"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(e2e::dir_entries(dir + "/pics"),
              (std::vector<std::string>{"clean.txt.svg", "cut.txt.svg", "gaps.txt.svg", "index.html"}));
    const std::string page = dir + "/pics/index.html";
    const std::vector<std::string> read = script_lines("html_page.py", page, dir);
    ASSERT_EQ(read.size(), 6u) << joined(read) << e2e::read_file(page);
    // The text table's rows, cell by cell (cells are two spaces or more apart).
    const std::vector<std::string> names = {"clean.txt", "gaps.txt", "cut.txt"};
    const std::vector<std::string> words = {"clean", "irregular", "incomplete"};
    const std::string table = r.out.substr(r.out.rfind("\n\nfile ") + 2);
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<std::string> cells;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find("  ", at), line.size());
            cells.push_back(line.substr(at, end - at));
            at = line.find_first_not_of(' ', end);
        }
        ASSERT_EQ(cells.size(), 8u) << line;
        EXPECT_EQ(cells[0], names[i]);
        EXPECT_EQ(cells[1], std::to_string(i));
        cells[1] += " " + words[i];
        std::string row = "row";
        for (const std::string& cell : cells) row += (row == "row" ? " " : "\t") + cell;
        const std::string anchor = "file-" + std::to_string(i + 1);
        EXPECT_EQ(read[i], row + "\t" + anchor);
        EXPECT_EQ(read[3 + i], "picture " + anchor + "\t" + names[i] + ".svg");
    }
    if (access("/usr/bin/tidy", X_OK) == 0) {
        EXPECT_EQ(std::system(("tidy -q -e -utf8 " + quoted(page) + " >/dev/null 2>&1").c_str()), 0)
            << "tidy finds fault with the page";
    }

    if (browser().empty()) E2E_SKIP_OUTSIDE_CI("no Chromium to render the page (Debian: chromium-headless-shell)");
    // Tall enough for the whole page, so that the last rows are the page's own.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string png = std::string(here) + "/night_page.png";
    ASSERT_TRUE(screenshot(page, 1400, 2600, png, dir));
    std::cout << "The night's page as Chromium shows it: " << png << "\n";
    const std::vector<std::string> seen = script_lines("png_page.py", png, dir);
    ASSERT_EQ(seen.size(), 6u) << "not three pictures:\n" << joined(seen);
    std::vector<long long> blue, red, amber;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<long long> picture = numbers_of(seen[1 + i]);
        ASSERT_EQ(picture.size(), 6u) << seen[1 + i];
        EXPECT_EQ(picture[1] - picture[0], area_bottom - area_top) << seen[1 + i];
        blue.push_back(picture[2]);
        red.push_back(picture[3]);
        amber.push_back(picture[4]);
    }
    EXPECT_GT(blue[0], 500);
    EXPECT_EQ(red[0] + amber[0], 0);
    EXPECT_GT(red[1], 300);
    EXPECT_EQ(amber[1], 0);
    EXPECT_GT(amber[2], 20000);
    const std::vector<long long> status = numbers_of(seen[4]);
    ASSERT_EQ(status.size(), 4u);
    EXPECT_GT(status[0], 500) << "the clean row's status";
    EXPECT_GT(status[1], 500) << "the gaps' row's status";
    EXPECT_GT(status[2], 500) << "the cut row's status";
    EXPECT_EQ(status[3], 0);
    EXPECT_EQ(seen[5], "bottom_white 1") << "a scroll bar across the window";
}

}  // namespace
