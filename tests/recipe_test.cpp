// The README's dropped-frames recipe, as it stands there, run on a listing with known gaps,
// jitter and lines that carry the scratch file's failure values instead of a time stamp.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(DroppedFramesRecipe, FindsTheGapsAndNothingElse) {
    if (e2e::windows_binary()) GTEST_SKIP() << "the Windows recipe is PowerShell's, which does not run here";
    const std::string recipe = readme_block_after("### Finding dropped frames");
    ASSERT_NE(recipe.find("quendrel run42.his"), std::string::npos) << recipe;

    const std::string dir = e2e::make_temp_dir();
    for (const double interval : {0.04, 0.005}) {
        SCOPED_TRACE(std::to_string(1 / interval) + " frames a second");
        // Jitter of up to 7.5 % of the interval; frames dropped before images 51, 120 (two) and 198,
        // counted as listed.
        const std::vector<int> dropped = {50, 120, 121, 200};
        std::vector<his_writer::His_Record> records;
        for (int frame = 0; frame < 300; ++frame) {
            if (std::find(dropped.begin(), dropped.end(), frame) != dropped.end()) continue;
            his_writer::His_Record r;
            r.time_stamp = 100 + interval * frame + 0.075 * interval * std::sin(frame * 1.7);
            records.push_back(r);
        }
        ASSERT_TRUE(his_writer::write_his_file(dir + "/run42.his", records));
        auto gap_line = [&](int image) {
            char line[128];
            std::snprintf(line, sizeof line, "gap before image %d: %lf s\n", image,
                          records[image - 1].time_stamp - records[image - 2].time_stamp);
            return std::string(line);
        };

        // `quendrel` on the PATH is the binary under test, with the scratch file made to fail for
        // images 30 and 31 (-10) and 90 (-1): a time after such a value is far from its predecessor.
        const std::string bin = dir + "/bin";
        mkdir(bin.c_str(), 0755);
        std::string wrapper = "#!/bin/sh\n";
        for (const std::string& setting : e2e::fault_env("create@30,create@31,read@90"))
            wrapper += "export " + quoted(setting) + "\n";
        wrapper += "exec";
        for (const std::string& word : e2e::launch_words()) wrapper += " " + quoted(word);
        wrapper += " \"$@\"\n";
        ASSERT_TRUE(e2e::write_file(bin + "/quendrel", wrapper));
        ASSERT_EQ(chmod((bin + "/quendrel").c_str(), 0755), 0);
        ASSERT_TRUE(e2e::write_file(dir + "/recipe.sh", recipe));

        const std::string command = "cd " + quoted(dir) + " && PATH=" + quoted(bin) +
                                    ":\"$PATH\" sh recipe.sh >out 2>err";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(e2e::read_file(dir + "/out"), gap_line(51) + gap_line(120) + gap_line(198));
        const std::string err = e2e::read_file(dir + "/err");
        double median = 0;
        ASSERT_EQ(std::sscanf(err.c_str(), "frame interval %lf s\n", &median), 1) << err;
        EXPECT_NEAR(median, interval, 0.05 * interval);
    }
    e2e::remove_tree(dir);
}

}  // namespace
