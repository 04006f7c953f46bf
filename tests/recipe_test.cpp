// The README's frame-timing pipeline, as it stands there, run on files with known gaps, jitter and
// lines that carry the scratch file's failure values instead of a time stamp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "his_writer.h"

namespace {

// The first indented block after the heading: the lines a reader copies into a shell.
std::string readme_block_after(const std::string& heading) {
    const std::string readme = e2e::read_file(e2e::source_dir() + "/README.md");
    std::size_t at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos) return {};
    std::string block;
    bool inside = false;
    while ((at = readme.find('\n', at)) != std::string::npos) {
        const std::size_t end = readme.find('\n', at + 1);
        const std::string line = readme.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (line.rfind("    ", 0) == 0) {
            inside = true;
            block += line.substr(4) + "\n";
        } else if (inside) {
            break;
        }
        at = end;
    }
    return block;
}

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A folder of locale data with de_DE.UTF-8 in it, whose decimal point is a comma, or empty where it
// cannot be made here (a machine as it comes has only C and C.UTF-8).
std::string decimal_comma_locale(const std::string& dir) {
    const std::string locales = dir + "/locales";
    mkdir(locales.c_str(), 0755);
    const std::string make = "localedef -i de_DE -f UTF-8 " + quoted(locales + "/de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return {};
    // Taken, as the C library of this machine sees it.
    const std::string check = "LOCPATH=" + quoted(locales) + " LC_ALL=de_DE.UTF-8 locale decimal_point > " +
                              quoted(dir + "/point") + " 2>/dev/null";
    if (std::system(check.c_str()) != 0 || e2e::read_file(dir + "/point") != ",\n") return {};
    return locales;
}

// A program on the PATH of the recipe: the binary under test through its launcher, with settings.
void put_on_path(const std::string& bin, const std::string& name, const std::string& binary,
                 const std::vector<std::string>& settings) {
    std::string wrapper = "#!/bin/sh\n";
    for (const std::string& setting : settings) wrapper += "export " + quoted(setting) + "\n";
    wrapper += "exec";
    for (const std::string& word : e2e::launch_words(binary)) wrapper += " " + quoted(word);
    wrapper += " \"$@\"\n";
    ASSERT_TRUE(e2e::write_file(bin + "/" + name, wrapper));
    ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
}

// What quendrel prints as a difference, in microseconds.
long long printed_us(double difference) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", difference);
    return std::llround(std::strtod(text, nullptr) * 1e6);
}

// A file the commands wrote, with a Windows program's CR LF line ends as LF.
std::string written_text(const std::string& path) {
    std::string text = e2e::read_file(path), lf;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

std::string seconds(long long us) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

// The README's pipeline, as it stands there, on files with planted gaps and jitter: in the C
// locale and a decimal-comma one, with standard error mixed in or not, and with the scratch file
// failing for images beside the gaps, so that the gaps lie across undecoded images.
TEST(FrameTimingReport, TheReadmesPipelineNamesThePlantedGaps) {
    const std::string recipe = readme_block_after("### Finding dropped frames: quendrel-report");
    ASSERT_EQ(recipe, "quendrel run42.his | quendrel-report\n");

    const std::string dir = e2e::make_temp_dir();
    const std::string comma = decimal_comma_locale(dir);
    if (comma.empty())
        E2E_SKIP_OUTSIDE_CI("cannot make a decimal-comma locale here (needs localedef and Debian's locales)");
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    put_on_path(bin, "quendrel-report", e2e::report_binary(), {});

    struct Failure {
        std::string faults;
        std::vector<int> images;  // those whose scratch file fails
        std::vector<double> values;
    };
    std::vector<Failure> failures = {{"", {}, {}}};
    if (!e2e::windows_binary()) failures.push_back({"create@50,read@120", {50, 120}, {-10, -1}});

    for (const double interval : {0.04, 0.005}) {
        // Jitter of up to 7.5 % of the interval; frames dropped after images 50, 119 (two) and 197.
        const std::vector<int> dropped = {50, 120, 121, 200};
        std::vector<his_writer::His_Record> records;
        for (int frame = 0; frame < 300; ++frame) {
            if (std::find(dropped.begin(), dropped.end(), frame) != dropped.end()) continue;
            his_writer::His_Record r;
            r.time_stamp = 100 + interval * frame + 0.075 * interval * std::sin(frame * 1.7);
            records.push_back(r);
        }
        ASSERT_TRUE(his_writer::write_his_file(dir + "/run42.his", records));
        for (const Failure& failure : failures) {
            // Each image's value as listed, and the span between two decoded images as the report adds it up.
            std::vector<double> values;
            for (const his_writer::His_Record& r : records) values.push_back(r.time_stamp);
            for (std::size_t i = 0; i < failure.images.size(); ++i) values[failure.images[i] - 1] = failure.values[i];
            const auto decoded = [&](int image) {
                return std::find(failure.images.begin(), failure.images.end(), image) == failure.images.end();
            };
            auto gap_line = [&](int before, int after, int missing) {
                while (!decoded(before)) --before;
                while (!decoded(after)) ++after;
                long long us = 0;
                for (int image = before + 1; image <= after; ++image)
                    us += printed_us(values[image - 1] - values[image - 2]);
                return "gap between images " + std::to_string(before) + " and " + std::to_string(after) + ": " +
                       seconds(us) + " s, " + std::to_string(missing) + (missing == 1 ? " frame" : " frames") +
                       " missing\n";
            };
            const std::string expected_gaps =
                "gaps: 3, frames missing: 4\nlate or early time stamps: 0\nrate changes: 0\n" + gap_line(50, 51, 1) +
                gap_line(119, 120, 2) + gap_line(197, 198, 1);
            put_on_path(bin, "quendrel", "",
                        failure.faults.empty() ? std::vector<std::string>{} : e2e::fault_env(failure.faults));
            for (const std::string& locale : {std::string("C"), std::string("de_DE.UTF-8")}) {
                for (const bool mixed : {false, true}) {
                    SCOPED_TRACE(std::to_string(1 / interval) + " frames a second, faults '" + failure.faults + "', " +
                                 locale + (mixed ? ", 2>&1" : ""));
                    std::string pipeline = recipe;
                    if (mixed) pipeline.replace(pipeline.find(" | "), 3, " 2>&1 | ");
                    ASSERT_TRUE(e2e::write_file(dir + "/recipe.sh", pipeline));
                    const std::string command = "cd " + quoted(dir) + " && LOCPATH=" + quoted(comma) +
                                                " LC_ALL=" + locale + " PATH=" + quoted(bin) +
                                                ":\"$PATH\" sh recipe.sh >out 2>err";
                    const int status = std::system(command.c_str());
                    const std::string out = written_text(dir + "/out");
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n"
                                                                               << written_text(dir + "/err");
                    const std::size_t gaps_at = out.find("gaps: ");
                    ASSERT_NE(gaps_at, std::string::npos) << out;
                    EXPECT_EQ(out.substr(gaps_at), expected_gaps);
                    EXPECT_NE(out.find("end: complete\n"), std::string::npos) << out;
                    EXPECT_NE(out.find("decoded: " + std::to_string(records.size() - failure.images.size()) + "\n"),
                              std::string::npos)
                        << out;
                    const std::size_t interval_at = out.find("interval: ");
                    ASSERT_NE(interval_at, std::string::npos) << out;
                    EXPECT_NEAR(std::strtod(out.c_str() + interval_at + 10, nullptr), interval, 0.01 * interval) << out;
                    const std::size_t rate_at = out.find("\nrate: ");
                    ASSERT_NE(rate_at, std::string::npos) << out;
                    char* rate_end = nullptr;
                    EXPECT_NEAR(std::strtod(out.c_str() + rate_at + 7, &rate_end), 1 / interval, 0.01 / interval)
                        << out;
                    // The rate may be followed by how far the listing leaves it open.
                    EXPECT_EQ(std::string(rate_end, 18), " frames per second") << out;
                    EXPECT_EQ(written_text(dir + "/err"), mixed ? "" : "EOF in input file (header)\n");
                }
            }
            // The listing saved, and saved again as Windows and PowerShell 5.1 would: the same answer.
            const std::string saved =
                "cd " + quoted(dir) + " && PATH=" + quoted(bin) +
                ":\"$PATH\" && "
                "{ quendrel run42.his > plain.txt 2>&1 || true; } && sed 's/\\r*$/\\r/' plain.txt > crlf.txt && "
                "{ printf '\\357\\273\\277'; cat crlf.txt; } > bom.txt && "
                "{ printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE crlf.txt; } > utf16.txt";
            ASSERT_EQ(std::system(saved.c_str()), 0);
            for (const char* variant : {"plain.txt", "crlf.txt", "bom.txt", "utf16.txt"}) {
                SCOPED_TRACE(std::string(variant) + ", faults '" + failure.faults + "'");
                const std::string report = "cd " + quoted(dir) + " && PATH=" + quoted(bin) +
                                           ":\"$PATH\" quendrel-report " + variant + " > out 2> err";
                const int status = std::system(report.c_str());
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << written_text(dir + "/err");
                const std::string out = written_text(dir + "/out");
                const std::size_t gaps_at = out.find("gaps: ");
                ASSERT_NE(gaps_at, std::string::npos) << out;
                EXPECT_EQ(out.substr(gaps_at), expected_gaps);
            }
        }
    }
    e2e::remove_tree(dir);
}

}  // namespace
