// quendrel-report given a night's files at once, as a user checks them in the morning: each HIS
// file listed by quendrel in a folder of its own, each answer exactly what the pipeline gives for
// that file alone, the table, the JSON document, a missing quendrel, and interrupts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

// Tiny 16-bit frames `interval` apart from `first`, a frame missing after an image (counted from 1)
// each time `drops` names it; the first header states the count.
std::vector<his_writer::His_Record> frames(int count, double first, double interval, std::vector<int> drops = {}) {
    std::vector<his_writer::His_Record> records(static_cast<std::size_t>(count));
    int frame = 0;
    for (int i = 0; i < count; ++i) {
        records[std::size_t(i)].width = 4;
        records[std::size_t(i)].height = 2;
        records[std::size_t(i)].time_stamp = first + interval * frame;
        frame += 1 + int(std::count(drops.begin(), drops.end(), i + 1));
    }
    records[0].image_count = std::uint32_t(count);
    return records;
}

// One file of the night and the status its answer has alone.
struct Night_File {
    std::string name;
    int status;
};

// The night, in the order the report is given it: every status, every kind of input.
const std::vector<Night_File> night = {
    {"clean.his", 0},            // complete, no gap
    {"drops.his", 1},            // two gaps, three frames missing
    {"cut.his", 2},              // the last record's pixel data cut short
    {"empty.his", 2},            // nothing in it
    {"notes.his", 2},            // text, not a HIS file
    {"nuit \xc3\xa9 3.his", 1},  // spaces and an accent in the name
    {"LOUD.HIS", 0},             // the suffix in capitals
    {"capture.raw", 1},          // no .his, but it starts with "IM"
    {"listing.txt", 0},          // a listing saved before
    {"missing.his", 2},          // not there at all
};

void write_night(const std::string& dir) {
    ASSERT_TRUE(his_writer::write_his_file(dir + "/clean.his", frames(30, 100, 0.04)));
    ASSERT_TRUE(his_writer::write_his_file(dir + "/drops.his", frames(40, 7, 0.01, {12, 30, 30})));
    std::vector<his_writer::His_Record> cut = frames(25, 3, 0.02);
    cut.back().pixel_bytes = 5;
    ASSERT_TRUE(his_writer::write_his_file(dir + "/cut.his", cut));
    ASSERT_TRUE(e2e::write_file(dir + "/empty.his", ""));
    ASSERT_TRUE(e2e::write_file(dir + "/notes.his",
                                "Night of the 3rd: clouds until 2 am, then the runs below.\nrun 1 ok\nrun 2 ok\n"));
    ASSERT_TRUE(his_writer::write_his_file(dir + "/nuit \xc3\xa9 3.his", frames(50, 0.5, 0.1, {49})));
    ASSERT_TRUE(his_writer::write_his_file(dir + "/LOUD.HIS", frames(12, 1, 0.5)));
    ASSERT_TRUE(his_writer::write_his_file(dir + "/capture.raw", frames(20, 40, 0.04, {3})));
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) times.push_back(12 + 0.04 * i);
    ASSERT_TRUE(e2e::write_file(dir + "/listing.txt", "16 bits 15 images\nreading old.his.\n" + e2e::listing(times) +
                                                          "something wrong -- return value is -1"));
}

bool is_his_name(const std::string& name) { return name != "listing.txt"; }

// The name the report hands quendrel: the input made absolute against its folder, as the system
// names that folder.
std::string absolute_name(const std::string& dir, const std::string& name) {
    char* real = realpath(dir.c_str(), nullptr);
    std::string folder = real != nullptr ? real : dir;
    free(real);
    if (!e2e::windows_binary()) return folder + "/" + name;
    // Wine's drive Z: is the root; Windows names take backslashes.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return "Z:" + folder + "\\" + name;
}

// How the report is run here, and what it needs in its environment. Natively and under Wine it
// finds quendrel beside itself. An emulated Linux build's report cannot start the target's
// quendrel by itself (this system does not run another processor's programs): a copy of it runs
// from a folder of its own, beside (and, for a launcher that is the program's loader, on the PATH
// before) a script that starts quendrel through the launcher.
struct Report_Command {
    std::string binary;
    std::vector<std::string> env;
};

Report_Command report_command(const std::string& folder) {
    if (!e2e::launched() || e2e::windows_binary()) return {e2e::report_binary(), {}};
    const std::string copy = folder + "/quendrel-report";
    EXPECT_TRUE(e2e::write_file(copy, e2e::read_file(e2e::report_binary())));
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : e2e::launch_words()) script += " '" + word + "'";
    EXPECT_TRUE(e2e::write_file(folder + "/quendrel", script + " \"$@\"\n"));
    EXPECT_EQ(chmod(copy.c_str(), 0755), 0);
    EXPECT_EQ(chmod((folder + "/quendrel").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    return {copy, {"PATH=" + folder + ":" + (path != nullptr ? path : "")}};
}

// What one input gives alone: `quendrel ABSOLUTE 2>&1 | quendrel-report` for a HIS file, run in a
// fresh folder, or the report on the listing itself.
struct Alone {
    std::string out, err;
    int status = 0;
};

Alone alone(const std::string& dir, const std::string& name) {
    const std::string fresh = e2e::make_temp_dir();
    std::string listing;
    if (is_his_name(name)) {
        e2e::Run_Options quendrel;
        quendrel.args = {absolute_name(dir, name)};
        quendrel.cwd = fresh;
        quendrel.stderr_with_stdout = true;
        listing = e2e::run_quendrel(quendrel).out;
        EXPECT_EQ(e2e::dir_entries(fresh), std::vector<std::string>{}) << name;
    } else {
        listing = e2e::read_file(dir + "/" + name);
    }
    EXPECT_TRUE(e2e::write_file(fresh + "/listing", listing));
    e2e::Run_Options report;
    report.binary = e2e::report_binary();
    report.cwd = fresh;
    report.stdin_fd = open((fresh + "/listing").c_str(), O_RDONLY | O_CLOEXEC);
    const e2e::Run_Result r = e2e::run_quendrel(report);
    close(report.stdin_fd);
    e2e::remove_tree(fresh);
    return {r.out, r.err, r.status};
}

// "gaps: N, frames missing: M" of an answer, as "N M"; "0 0" when it has no such line.
std::string gaps_and_missing(const std::string& out) {
    const std::size_t at = ("\n" + out).find("\ngaps: ");
    if (at == std::string::npos) return "0 0";
    int gaps = -1, missing = -1;
    std::sscanf(out.c_str() + at, "gaps: %d, frames missing: %d", &gaps, &missing);
    return std::to_string(gaps) + " " + std::to_string(missing);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class NightTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = e2e::make_temp_dir();
        tmp = e2e::make_temp_dir();
        tools = e2e::make_temp_dir();
        command = report_command(tools);
    }
    void TearDown() override {
        e2e::remove_tree(dir);
        e2e::remove_tree(tmp);
        e2e::remove_tree(tools);
    }

    e2e::Run_Options report_options(const std::vector<std::string>& args) {
        e2e::Run_Options options;
        options.binary = command.binary;
        options.args = args;
        options.cwd = dir;
        options.env = command.env;
        if (!e2e::windows_binary()) options.env.push_back("TMPDIR=" + tmp);
        return options;
    }
    e2e::Run_Result report(const std::vector<std::string>& args) { return e2e::run_quendrel(report_options(args)); }

    // What is left in the report's TMPDIR. A Windows program makes its folders in the Wine
    // prefix's temporary folder instead, which TMPDIR does not move and which the other tests'
    // runs share: there nothing is looked at.
    std::vector<std::string> left_in_tmp() const {
        return e2e::windows_binary() ? std::vector<std::string>{} : e2e::dir_entries(tmp);
    }

    std::string dir, tmp, tools;
    Report_Command command;
};

// Every answer byte for byte as the pipeline gives it for that file alone, after its file: line;
// its messages named; the table's rows; the highest status; the same with one run at a time or
// three; the private folders gone.
TEST_F(NightTest, EachAnswerIsThePipelinesForThatFileAlone) {
    write_night(dir);
    std::vector<Alone> answers;
    for (const Night_File& file : night) {
        SCOPED_TRACE(file.name);
        answers.push_back(alone(dir, file.name));
        EXPECT_EQ(answers.back().status, file.status) << answers.back().out << answers.back().err;
    }
    // Which inputs go together, and the status of the lot: the highest of theirs.
    const std::vector<std::vector<std::size_t>> groups = {{0, 8}, {0, 1, 6}, {7, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    std::string all_at_once;
    for (const std::vector<std::size_t>& group : groups) {
        std::vector<std::string> names;
        std::string blocks, err;
        int status = 0;
        for (std::size_t i : group) {
            names.push_back(night[i].name);
            blocks += "file: " + night[i].name + "\n" + answers[i].out;
            for (const std::string& line : lines_of(answers[i].err))
                err += "quendrel-report: " + night[i].name + ": " + line.substr(17) + "\n";
            status = std::max(status, night[i].status);
        }
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(names.front() + " and " + std::to_string(names.size() - 1) + " more, --jobs " + jobs);
            std::vector<std::string> args = {"--jobs", jobs};
            args.insert(args.end(), names.begin(), names.end());
            const e2e::Run_Result r = report(args);
            ASSERT_GE(r.out.size(), blocks.size()) << r.out;
            EXPECT_EQ(r.out.substr(0, blocks.size()), blocks);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, status);
            EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
            // Then a blank line and the table: its header, and a row per input in their order.
            const std::vector<std::string> table = lines_of(r.out.substr(blocks.size()));
            ASSERT_EQ(table.size(), group.size() + 2) << r.out.substr(blocks.size());
            EXPECT_EQ(table[0], "");
            EXPECT_EQ(table[1].substr(0, 6), "file  ");
            for (std::size_t row = 0; row < group.size(); ++row) {
                const Night_File& file = night[group[row]];
                const std::string& line = table[row + 2];
                ASSERT_EQ(line.compare(0, file.name.size() + 2, file.name + "  "), 0) << line;
                std::istringstream cells(line.substr(file.name.size()));
                std::vector<std::string> words;
                for (std::string word; cells >> word;) words.push_back(word);
                ASSERT_GE(words.size(), 3u) << line;
                EXPECT_EQ(words.front(), std::to_string(file.status)) << line;
                EXPECT_EQ(words[words.size() - 2] + " " + words.back(), gaps_and_missing(answers[group[row]].out))
                    << line;
            }
            // The whole night gives the same bytes whatever the number of runs at a time.
            if (group.size() == night.size()) {
                if (all_at_once.empty()) all_at_once = r.out;
                EXPECT_EQ(r.out, all_at_once);
            }
        }
    }
    // quendrel left nothing beside the inputs.
    std::vector<std::string> inputs;
    for (const Night_File& file : night) {
        if (file.name != "missing.his") inputs.push_back(file.name);
    }
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(e2e::dir_entries(dir), inputs);
}

// The JSON document agrees with the text: each input's status, gap count and frames missing, and
// the status of the lot.
TEST_F(NightTest, TheJsonDocumentAgreesWithTheText) {
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with its json module to read the document with";
    write_night(dir);
    std::vector<std::string> args = {"--json"};
    std::string expected;
    int status = 0;
    for (const Night_File& file : night) {
        args.push_back(file.name);
        const Alone text = alone(dir, file.name);
        expected += file.name + "\t" + std::to_string(text.status) + "\t" + gaps_and_missing(text.out) + "\n";
        status = std::max(status, text.status);
    }
    const e2e::Run_Result r = report(args);
    EXPECT_EQ(r.status, status);
    ASSERT_TRUE(e2e::write_file(tools + "/night.json", r.out));
    ASSERT_TRUE(e2e::write_file(tools + "/read.py",
                                "import json, sys\n"
                                "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                "out = '%d\\n' % d['status']\n"
                                "for i in d['inputs']:\n"
                                "    out += '%s\\t%d\\t%d %d\\n' % (i['file'], i['status'], i['gap_count'], "
                                "i['frames_missing'])\n"
                                "sys.stdout.buffer.write(out.encode('utf-8'))\n"));
    std::FILE* reader = popen(("python3 " + tools + "/read.py " + tools + "/night.json 2>&1").c_str(), "r");
    ASSERT_NE(reader, nullptr);
    std::string read;
    char bytes[4096];
    for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, reader)) > 0;) read.append(bytes, got);
    pclose(reader);
    EXPECT_EQ(read, std::to_string(status) + "\n" + expected) << r.out;
}

// The night's page beside the pictures: a row per input in their order, each cell the text
// table's, each name linked to its picture, which is there under its escaped name (spaces and
// accents included). A page that cannot be written is the report's own failure, said once.
// Every file's table of frames in a folder made for it, HIS files and listings alike: a header row
// and a row per image listed, the frames missing the numbers no row holds.
TEST_F(NightTest, EachFilesTableOfFramesInAFolder) {
    write_night(dir);
    const e2e::Run_Result r = report({"--frames", "frames", "drops.his", "listing.txt", "cut.his"});
    EXPECT_EQ(r.status, 2) << r.err;
    const struct {
        const char* table;
        std::size_t rows;
        std::int64_t last_frame;
    } tables[] = {{"frames/drops.his.frames.csv", 40, 42},
                  {"frames/listing.txt.frames.csv", 15, 14},
                  {"frames/cut.his.frames.csv", 24, 23}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        const std::vector<std::string> rows = lines_of(e2e::read_file(dir + "/" + t.table));
        ASSERT_EQ(rows.size(), t.rows + 1);
        EXPECT_EQ(rows[0], "image,frame,frame_open,stamp_s,place_s,finding");
        const std::string& last = rows.back();
        EXPECT_EQ(last.substr(0, last.find(',', last.find(',') + 1)),
                  std::to_string(t.rows) + "," + std::to_string(t.last_frame));
    }
}

TEST_F(NightTest, ThePageOfTheNightIsTheTableWithItsPictures) {
    if (std::system("python3 -c 'import html.parser' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with its html.parser to read the page with";
    write_night(dir);
    std::vector<std::string> args = {"--svg", "pics"};
    int status = 0;
    for (const Night_File& file : night) {
        args.push_back(file.name);
        status = std::max(status, file.status);
    }
    const e2e::Run_Result r = report(args);
    EXPECT_EQ(r.status, status) << r.err;
    const std::string page = dir + "/pics/index.html";
    const std::string read_page =
        "python3 " + e2e::source_dir() + "/tests/html_page.py '" + page + "' > " + tools + "/page.txt 2>&1";
    ASSERT_EQ(std::system(read_page.c_str()), 0) << e2e::read_file(tools + "/page.txt");
    const std::vector<std::string> read = lines_of(e2e::read_file(tools + "/page.txt"));
    ASSERT_EQ(read.size(), 2 * night.size()) << e2e::read_file(tools + "/page.txt");
    const std::vector<std::string> table = lines_of(r.out.substr(r.out.rfind("\n\nfile ") + 2));
    ASSERT_EQ(table.size(), night.size() + 1) << r.out;
    for (std::size_t i = 0; i < night.size(); ++i) {
        SCOPED_TRACE(night[i].name);
        // The text table's cells are two spaces or more apart; the page's a tab.
        std::string cells;
        const std::string& line = table[i + 1];
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find("  ", at), line.size());
            cells += (cells.empty() ? "" : "\t") + line.substr(at, end - at);
            at = line.find_first_not_of(' ', end);
        }
        const std::string status_cell = std::to_string(night[i].status) + " ";
        std::string row = read[i];
        ASSERT_EQ(row.compare(0, 4 + night[i].name.size() + 1 + status_cell.size(),
                              "row " + night[i].name + "\t" + status_cell),
                  0)
            << row;
        // Without the status's word, the page's row is the table's.
        const std::size_t word = 4 + night[i].name.size() + 1 + 1;
        row.erase(word, row.find('\t', word) - word);
        const std::string anchor = "file-" + std::to_string(i + 1);
        EXPECT_EQ(row, "row " + cells + "\t" + anchor);
        EXPECT_EQ(read[night.size() + i], "picture " + anchor + "\t" + night[i].name + ".svg");
    }
    EXPECT_NE(e2e::read_file(page).find("\"nuit%20%C3%A9%203.his.svg\""), std::string::npos);

    // The page's name taken by a folder: the answers and the table still, and the failure said.
    e2e::remove_tree(dir + "/pics");
    ASSERT_EQ(mkdir((dir + "/pics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(page.c_str(), 0755), 0);
    const e2e::Run_Result failed = report({"--svg", "pics", "clean.his", "listing.txt"});
    EXPECT_EQ(failed.err.rfind("quendrel-report: cannot write pics/index.html: ", 0), 0u) << failed.err;
    EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << failed.err;
    EXPECT_EQ(failed.status, 3);
    EXPECT_NE(failed.out.find("\nlisting.txt  "), std::string::npos) << failed.out;
}

// Without quendrel beside the report or on the PATH: said on standard error, status 3, and no
// answer at all, not even for the listing given with the HIS file.
TEST_F(NightTest, WithoutQuendrelTheReportSaysSo) {
    write_night(dir);
    const std::string lonely = e2e::make_temp_dir(), nothing = e2e::make_temp_dir();
    const std::string copy = lonely + "/quendrel-report" + (e2e::windows_binary() ? ".exe" : "");
    ASSERT_TRUE(e2e::write_file(copy, e2e::read_file(e2e::report_binary())));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    e2e::Run_Options options = report_options({"listing.txt", "clean.his"});
    options.binary = copy;
    // A Windows program's PATH is the Wine prefix's own, which holds no quendrel; ours must stay
    // for the launcher to be found.
    if (!e2e::windows_binary()) options.env = {"PATH=" + nothing, "TMPDIR=" + tmp};
    const e2e::Run_Result r = e2e::run_quendrel(options);
    EXPECT_EQ(r.err.rfind("quendrel-report: cannot find quendrel", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
    e2e::remove_tree(lonely);
    e2e::remove_tree(nothing);
}

// The words of a command as a shell script gives them, each in single quotes.
std::string shell_words(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += " '" + word + "'";
    return text;
}

// A stand-in for quendrel beside a copy of the report (and first on its PATH, for an emulated
// build's loader): a script that ends the runs of some files its own way, `cases` for sh's case on
// the file's path, and hands every other file to the real quendrel.
Report_Command stand_in_command(const std::string& folder, const std::string& cases) {
    const std::string copy = folder + "/quendrel-report";
    EXPECT_TRUE(e2e::write_file(copy, e2e::read_file(e2e::report_binary())));
    EXPECT_TRUE(e2e::write_file(folder + "/quendrel", "#!/bin/sh\nulimit -c 0\ncase \"$1\" in\n" + cases + "*) exec" +
                                                          shell_words(e2e::launch_words()) + " \"$@\" ;;\nesac\n"));
    EXPECT_EQ(chmod(copy.c_str(), 0755), 0);
    EXPECT_EQ(chmod((folder + "/quendrel").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    return {copy, {"PATH=" + folder + ":" + (path != nullptr ? path : "")}};
}

// A quendrel run that dies of a signal (a crash, the out-of-memory killer) or ends with a status
// that its listing does not explain is said for that file: on standard error, in its end line, in
// the table, in the JSON document and in its picture's subtitle, with status 2. quendrel's own
// ends (255 after an end line, 0 at the limit, 246 when the file cannot be opened again) are not.
TEST_F(NightTest, HowQuendrelEndedIsSaidWhereItsListingDoesNotTellIt) {
    if (e2e::windows_binary()) GTEST_SKIP() << "a stand-in quendrel that is a POSIX shell script";
    const std::string first_line = "printf '16 bits 5 images\\nreading %s.\\n1\\t1\\t1.000000\\n' \"$1\"";
    const std::string whole_listing =
        "printf '16 bits 3 images\\nreading %s.\\n1\\t1\\t1.000000\\n2\\t1.04\\t0.040000\\n3\\t1.08\\t0."
        "040000\\nsomething wrong -- return value is -1' \"$1\"";
    const std::vector<std::string> faults = e2e::fault_env("his_reopen@*");
    command = stand_in_command(tools, "*/crash.his) " + first_line + "; kill -SEGV $$ ;;\n" + "*/killed.his) " +
                                          first_line + "; kill -KILL $$ ;;\n" + "*/status0.his) " + whole_listing +
                                          "; exit 0 ;;\n" + "*/reopen.his) exec env" + shell_words(faults) +
                                          shell_words(e2e::launch_words()) + " \"$@\" ;;\n" + "*/limit.his) exec" +
                                          shell_words(e2e::launch_words(e2e::small_limit_binary())) + " \"$@\" ;;\n");
    for (const char* name : {"ok.his", "crash.his", "killed.his", "status0.his", "reopen.his", "limit.his"})
        ASSERT_TRUE(his_writer::write_his_file(dir + "/" + name, frames(8, 1, 0.04)));
    struct Ending {
        std::string name, end, table_end, said, json;
    };
    const std::string reopened = absolute_name(dir, "reopen.his");
    const std::vector<Ending> endings = {
        {"ok.his", "complete", "complete", "", "{\"how\": \"status\", \"value\": 255, \"as_listed\": true"},
        {"crash.his", "cut (quendrel killed by signal 11 (Segmentation fault); last image listed: 1)",
         "cut (signal 11)", "quendrel was killed by signal 11 (Segmentation fault)",
         "{\"how\": \"signal\", \"value\": 11, \"as_listed\": false, \"detail\": \"quendrel killed by signal 11 "
         "(Segmentation fault)\"}"},
        {"killed.his", "cut (quendrel killed by signal 9 (Killed); last image listed: 1)", "cut (signal 9)",
         "quendrel was killed by signal 9 (Killed)", "{\"how\": \"signal\", \"value\": 9, \"as_listed\": false"},
        {"status0.his", "complete (then quendrel ended with status 0)", "complete (status 0)",
         "quendrel ended with status 0", "{\"how\": \"status\", \"value\": 0, \"as_listed\": false"},
        {"reopen.his", "not listed (quendrel could not open " + reopened + " a second time)", "not listed", "",
         "{\"how\": \"status\", \"value\": 246, \"as_listed\": true"},
        {"limit.his", "limit (quendrel stops after 5 images; the file may hold more)", "limit", "",
         "{\"how\": \"status\", \"value\": 0, \"as_listed\": true"},
    };
    std::vector<std::string> names;
    for (const Ending& e : endings) names.push_back(e.name);
    std::vector<std::string> args = {"--svg", tmp + "-pictures"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(mkdir((tmp + "-pictures").c_str(), 0700), 0);
    const e2e::Run_Result r = report(args);
    EXPECT_EQ(r.status, 2) << r.err;
    args.front() = "--json";
    args.erase(args.begin() + 1);
    const e2e::Run_Result json = report(args);
    EXPECT_EQ(json.status, 2);
    const std::vector<std::string> err = lines_of(r.err);
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        const std::size_t block = r.out.find("file: " + e.name + "\n");
        ASSERT_NE(block, std::string::npos) << r.out;
        EXPECT_EQ(r.out.compare(r.out.find("\nend: ", block), e.end.size() + 7, "\nend: " + e.end + "\n"), 0)
            << r.out.substr(block, 200);
        const std::string about = "quendrel-report: " + e.name + ": ";
        const bool said = std::find(err.begin(), err.end(), about + e.said) != err.end();
        EXPECT_EQ(said, !e.said.empty()) << r.err;
        for (const std::string& line : err) {
            if (line.rfind(about, 0) == 0 && e.said.empty()) {
                EXPECT_EQ(line.find("quendrel ended with"), std::string::npos) << line;
                EXPECT_EQ(line.find("killed by"), std::string::npos) << line;
            }
        }
        // Its row of the table: the name, the status, the images, then the end.
        const std::size_t row = r.out.find("\n" + e.name + "  ", r.out.rfind("\n\nfile  "));
        ASSERT_NE(row, std::string::npos) << r.out;
        const std::string cells = r.out.substr(row, r.out.find('\n', row + 1) - row);
        EXPECT_NE(cells.find("  " + e.table_end + "  "), std::string::npos) << cells;
        const std::size_t object = json.out.find("{\"file\": \"" + e.name + "\"");
        ASSERT_NE(object, std::string::npos) << json.out;
        EXPECT_EQ(json.out.compare(json.out.find("\"quendrel_exit\": ", object) + 17, e.json.size(), e.json), 0)
            << json.out.substr(object, 400);
    }
    const std::string picture = e2e::read_file(tmp + "-pictures/crash.his.svg");
    EXPECT_NE(picture.find(">1 of 5 images, cut (quendrel killed by signal 11 (Segmentation fault)); "),
              std::string::npos)
        << picture.substr(0, 1200);
    e2e::remove_tree(tmp + "-pictures");
    EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
}

// A file of /proc, empty when its process has gone meanwhile (which any process may do).
std::string proc_file(const std::string& path) {
    std::string text;
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return text;
    char bytes[4096];
    for (ssize_t got; (got = read(handle, bytes, sizeof bytes)) > 0;) text.append(bytes, std::size_t(got));
    close(handle);
    return text;
}

// The processes whose parent is `pid`.
std::vector<int> children_of(int pid) {
    std::vector<int> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const struct dirent* entry = readdir(proc)) {
        const int child = std::atoi(entry->d_name);
        if (child <= 0) continue;
        // "PID (NAME) STATE PPID ...": the name may hold anything but ends at the last ')'.
        const std::string stat = proc_file("/proc/" + std::to_string(child) + "/stat");
        const std::size_t close_paren = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (close_paren != std::string::npos &&
            std::sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(child);
    }
    closedir(proc);
    return children;
}

std::string link_target(const std::string& path) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

// A process that is still there and not a zombie.
bool alive(int pid) {
    const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close_paren = stat.rfind(')');
    return close_paren != std::string::npos && stat.compare(close_paren, 3, ") Z") != 0;
}

// A report on a clean file and a FIFO named .his that no one writes, so that quendrel waits for
// it: started under TMPDIR set to the test's folder, in a process group of its own when asked.
class NightInterrupt : public NightTest {
protected:
    void SetUp() override {
        NightTest::SetUp();
        fifo = dir + "/fifo.his";
    }
    void TearDown() override {
        // Whatever still waits for the FIFO is let through, then the folders go.
        const int end = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (end >= 0) close(end);
        NightTest::TearDown();
    }

    // Starts the report and returns once quendrel waits for the FIFO in its private folder; the
    // quendrel process in `waiting`. Its inputs are a.his and fifo.his unless `args` says others
    // (a.his and b.his are there for them).
    e2e::Started_Run start(bool own_group, std::vector<int> ignored, int* waiting,
                           const std::vector<std::string>& args = {"--jobs", "2", "a.his", "fifo.his"},
                           const std::string& stderr_path = {}) {
        EXPECT_TRUE(his_writer::write_his_file(dir + "/a.his", frames(30, 1, 0.04)));
        EXPECT_TRUE(his_writer::write_his_file(dir + "/b.his", frames(20, 3, 0.01)));
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        e2e::Run_Options options = report_options(args);
        options.stderr_path = stderr_path;
        options.ignored_signals = std::move(ignored);
        options.timeout_seconds = 30;
        if (own_group) {
            // setsid starts the report as the leader of a new process group.
            options.without_launcher = true;
            const std::vector<std::string> words = e2e::launch_words(command.binary);
            options.args.insert(options.args.begin(), words.begin(), words.end());
            options.binary = "setsid";
        }
        const e2e::Started_Run started = e2e::start_quendrel(options);
        *waiting = 0;
        const std::string listed = absolute_name(dir, "fifo.his");
        for (int tries = 0; tries < 2000 && *waiting == 0; ++tries) {
            for (int child : children_of(started.pid)) {
                // quendrel itself (not the report between fork and exec), in a folder of its own.
                const std::string path = "/proc/" + std::to_string(child);
                std::string words = proc_file(path + "/cmdline");
                std::replace(words.begin(), words.end(), '\0', '\n');
                if (("\n" + words).find("\n" + listed + "\n") != std::string::npos &&
                    link_target(path + "/cwd").rfind(tmp + "/quendrel-", 0) == 0)
                    *waiting = child;
            }
            if (*waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(*waiting, 0) << "quendrel never ran on the FIFO";
        if (*waiting != 0) {
            EXPECT_TRUE(e2e::wait_until_asleep(*waiting));
        }
        return started;
    }

    std::string fifo;
};

// An interrupt stops every quendrel run and removes their folders; the report then dies of it.
// Sent to the report, or to its whole process group as a terminal's Ctrl+C is.
TEST_F(NightInterrupt, StopsEveryRunRemovesTheFoldersAndDiesOfIt) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX signals and FIFOs: a Windows program knows neither";
    struct Case {
        const char* name;
        int signal;
        bool group;
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, false}, {"SIGINT to the group", SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int waiting = 0;
        const e2e::Started_Run started = start(c.group, {}, &waiting);
        // Whatever was found, the run is signalled and waited for, so that nothing stays behind.
        EXPECT_GE(e2e::dir_entries(tmp).size(), 1u);
        kill(c.group ? -started.pid : started.pid, c.signal);
        const e2e::Run_Result r = e2e::wait_for(started);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, c.signal) << r.status << "\n" << r.err;
        EXPECT_FALSE(alive(waiting)) << "quendrel " << waiting << " is left running";
        EXPECT_EQ(e2e::dir_entries(tmp), std::vector<std::string>{});
        EXPECT_EQ(e2e::dir_entries(dir), (std::vector<std::string>{"a.his", "b.his", "fifo.his"}));
        // a.his may or may not have been answered by then: the two runs went side by side.
        EXPECT_TRUE(r.err == "quendrel-report: interrupted: 0 of 2 files checked\n" ||
                    r.err == "quendrel-report: interrupted: 1 of 2 files checked\n")
            << r.err;
        TearDown();
        SetUp();
    }
}

// An interrupted night says how far it got, counting the files whose answer was made, on standard
// error after the answers already printed; the table never comes. On a terminal the status line
// is cleared first, and the message stays.
TEST_F(NightInterrupt, SaysHowFarTheNightGot) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX signals, FIFOs and pseudo-terminals";
    for (const bool on_terminal : {false, true}) {
        SCOPED_TRACE(on_terminal ? "standard error on a terminal" : "standard error in a file");
        const int terminal = on_terminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
        if (on_terminal) {
            ASSERT_GE(terminal, 0);
            ASSERT_EQ(grantpt(terminal), 0);
            ASSERT_EQ(unlockpt(terminal), 0);
        }
        int waiting = 0;
        // One run at a time: a.his and b.his are answered before quendrel waits for the FIFO.
        const e2e::Started_Run started = start(false, {}, &waiting, {"--jobs", "1", "a.his", "b.his", "fifo.his"},
                                               on_terminal ? ptsname(terminal) : std::string());
        if (on_terminal) std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the line shows
        kill(started.pid, SIGINT);
        const e2e::Run_Result r = e2e::wait_for(started);
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_FALSE(alive(waiting)) << "quendrel " << waiting << " is left running";
        EXPECT_EQ(e2e::dir_entries(tmp), std::vector<std::string>{});
        EXPECT_EQ(r.out.rfind("file: a.his\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nfile: b.his\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("fifo.his"), std::string::npos) << r.out;
        const std::string said = "quendrel-report: interrupted: 2 of 3 files checked";
        if (!on_terminal) {
            EXPECT_EQ(r.err, said + "\n");
        } else {
            std::string shown;
            fcntl(terminal, F_SETFL, O_NONBLOCK);
            char bytes[4096];
            for (ssize_t got; (got = read(terminal, bytes, sizeof bytes)) > 0;) shown.append(bytes, std::size_t(got));
            close(terminal);
            EXPECT_EQ(shown.rfind("\rquendrel-report: 2 of 3 files checked; ", 0), 0u) << shown;
            const std::string end = "\r\x1b[K" + said + "\r\n";
            ASSERT_GE(shown.size(), end.size()) << shown;
            EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
        }
        TearDown();
        SetUp();
    }
}

// A hang-up ignored when the report starts (nohup) stays ignored, in it and in its quendrel runs:
// sent to the whole group while quendrel waits, it ends nothing, and the night is checked whole.
TEST_F(NightInterrupt, AHangUpIgnoredAtStartStaysIgnored) {
    if (e2e::windows_binary()) GTEST_SKIP() << "POSIX signals and FIFOs: a Windows program knows neither";
    // qemu-user catches every signal itself, and so passes none on as ignored to the programs the
    // emulated report starts: there the hang-up goes to the report alone.
    const bool qemu = e2e::launched() && e2e::launcher_words()[0].find("qemu-") != std::string::npos;
    int waiting = 0;
    const e2e::Started_Run started = start(true, {SIGHUP}, &waiting);
    kill(qemu ? started.pid : -started.pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(alive(waiting));
    e2e::Fifo_Feed feed;
    feed.bytes = his_writer::his_bytes(frames(30, 2, 0.04));
    std::thread writer(e2e::feed_fifo, fifo, &feed);
    const e2e::Run_Result r = e2e::wait_for(started);
    e2e::stop_feeding(fifo, &feed);
    writer.join();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("file: fifo.his\nimages: 30\ndecoded: 30\nend: complete\n"), std::string::npos) << r.out;
    EXPECT_EQ(e2e::dir_entries(tmp), std::vector<std::string>{});
}

// What a terminal was sent, taken apart: the status lines (each from a \r that ends no line to the
// clear to its end, \x1b[K) into `lines`, and the rest with the terminal's CR LF back to LF. A
// status line stays on the screen until a \r starts another or its clearing (\r\x1b[K): text
// that follows it otherwise would share its line, and is marked so.
std::string without_status_lines(const std::string& shown, std::vector<std::string>* lines) {
    std::string rest;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown.compare(at, 2, "\r\n") == 0) continue;
        if (shown[at] != '\r') {
            rest += shown[at];
            continue;
        }
        const std::size_t clear = shown.find("\x1b[K", at);
        if (clear == std::string::npos) return rest + "(a \\r with no clear after it)" + shown.substr(at);
        const std::size_t next = clear + 3;
        if (clear > at + 1) {
            lines->push_back(shown.substr(at + 1, clear - at - 1));
            if (next < shown.size() && shown[next] != '\r') rest += "(after the status line)";
        }
        at = next - 1;
    }
    return rest;
}

// Everything that is there to read from the terminal now.
std::string read_terminal(int terminal) {
    std::string shown;
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char bytes[4096];
    for (ssize_t got; (got = read(terminal, bytes, sizeof bytes)) > 0;) shown.append(bytes, std::size_t(got));
    return shown;
}

// A night that takes more than a moment: quendrel lists a FIFO that is fed for about 1.5 s.
class NightStatusLine : public NightInterrupt {
protected:
    void SetUp() override {
        NightInterrupt::SetUp();
        ASSERT_TRUE(his_writer::write_his_file(dir + "/a.his", frames(30, 1, 0.04)));
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    }

    // The report with these options, its FIFO fed slowly.
    e2e::Run_Result slow_night(e2e::Run_Options options) {
        options.timeout_seconds = 60;
        const e2e::Started_Run started = e2e::start_quendrel(options);
        e2e::Fifo_Feed feed;
        feed.bytes = his_writer::his_bytes(frames(30, 2, 0.04));
        feed.piece = feed.bytes.size() / 30;  // three seconds: well past the line's first second, under load too
        feed.pause_us = 100000;
        std::thread writer(e2e::feed_fifo, fifo, &feed);
        const e2e::Run_Result r = e2e::wait_for(started);
        e2e::stop_feeding(fifo, &feed);
        writer.join();
        return r;
    }
};

// When standard error is a terminal and the night takes more than a moment, a status line there
// says how far it has got (the files answered of all, and the run that has run longest), rewritten
// in place and cleared before the answer: with one input as with several, with the text or the
// JSON document. Standard output, and standard error in a file, are exactly as without it.
TEST_F(NightStatusLine, ShowsOnATerminalAndNowhereElse) {
    if (e2e::windows_binary()) GTEST_SKIP() << "a POSIX pseudo-terminal";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool both_streams;  // standard output on the terminal too
        std::string first_words;
    };
    const Case cases[] = {
        {"one input", {"fifo.his"}, false, "quendrel-report: 0 of 1 file checked; "},
        {"several, the JSON document",
         {"--jobs", "1", "--json", "a.his", "fifo.his"},
         false,
         "quendrel-report: 1 of 2 files checked; "},
        {"several, both streams on the terminal",
         {"--jobs", "1", "a.his", "fifo.his"},
         true,
         "quendrel-report: 1 of 2 files checked; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Run_Result piped = slow_night(report_options(c.args));
        EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
        EXPECT_EQ(piped.err, "");
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        e2e::Run_Options options = report_options(c.args);
        options.stderr_path = ptsname(terminal);
        if (c.both_streams) options.stdout_path = ptsname(terminal);
        const e2e::Run_Result r = slow_night(options);
        const std::string shown = read_terminal(terminal);
        close(terminal);
        EXPECT_EQ(r.status, piped.status);
        std::vector<std::string> lines;
        EXPECT_EQ(without_status_lines(shown, &lines), c.both_streams ? piped.out : "") << shown;
        if (!c.both_streams) {
            EXPECT_EQ(r.out, piped.out);
            // Cleared at the end, before anything else.
            EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
        }
        ASSERT_FALSE(lines.empty()) << shown;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind(c.first_words, 0), 0u) << line;
            EXPECT_NE(line.find("fifo.his: "), std::string::npos) << line;
            EXPECT_LE(line.size(), 79u) << line;
        }
        // The last drawn more than a second into the run.
        EXPECT_EQ(lines.back().find(" images in 0 s"), std::string::npos) << lines.back();
        TearDown();
        SetUp();
    }
}

}  // namespace
