// make_fuzz_seeds DIR: a small corpus of well-formed and damaged HIS files to start fuzzing from.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "his_writer.h"

using his_writer::his_bytes;
using his_writer::His_Record;

namespace {

// Sets only the time, pixel type, size and comment; every other field keeps His_Record's defaults.
His_Record rec(double time, std::int16_t type, std::int16_t w, std::int16_t h, std::string comment = {}) {
    His_Record r;
    r.time_stamp = time;
    r.pixel_type = type;
    r.width = w;
    r.height = h;
    r.comment = std::move(comment);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with status 2 on a usage error and status 1 on a write failure; seeds written before
    // the failure stay on disk.
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    // The intact three-record file is also the source that the three truncated seeds are cut from.
    const std::string well_formed = his_writer::his_bytes({rec(1, 2, 4, 3, "c"), rec(2, 2, 4, 3), rec(3.5, 2, 4, 3)});
    His_Record negative_comment = rec(1, 2, 1, 1);
    // Set after rec, so the record declares a negative comment length.
    negative_comment.comment_length = -1;
    His_Record not_his = rec(2, 2, 1, 1);
    // Overwriting the first magic byte means the second record no longer starts like a HIS header,
    // while the first record stays valid.
    not_his.magic[0] = 'M';
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"type2", well_formed},
        {"type6", his_bytes({rec(1, 6, 3, 3), rec(2, 6, 3, 3, "twelve bits")})},
        {"types_mixed", his_bytes({rec(1, 2, 2, 2), rec(2, 6, 2, 2), rec(3, 0, 2, 2), rec(4, 3, 1, 1)})},
        {"type1_first", his_bytes({rec(1, 1, 4, 4), rec(2, 2, 4, 4)})},
        {"type0", his_bytes({rec(1, 0, 3, 5), rec(2, 0, 3, 5, "eight bits")})},
        {"type3", his_bytes({rec(1, 3, 3, 2), rec(2, 3, 3, 2), rec(3, 2, 3, 2)})},
        {"negative_dimension", his_bytes({rec(1, 2, -3, 2), rec(2, 2, -3, 2)})},
        {"not_finite", his_bytes({rec(nan, 2, 0, 0), rec(1e308, 2, 0, 0), rec(-1e-310, 2, 0, 0)})},
        {"cut_in_header", well_formed.substr(0, well_formed.size() - 3 * 24 - 10)},
        {"cut_in_comment", well_formed.substr(0, 65)},
        {"cut_in_pixels", well_formed.substr(0, well_formed.size() - 5)},
        {"negative_comment", his_bytes({rec(1, 2, 1, 1), negative_comment})},
        {"not_his_second", his_bytes({rec(1, 2, 1, 1), not_his})},
    };
    // Each seed is written as DIR/NAME.his; an existing file of that name is truncated.
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".his";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // fclose is checked as well, because an error in buffered output can first show up there.
        // The || chain stops at the first failing step.
        if (out == nullptr || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out) != seed.bytes.size() ||
            std::fclose(out) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
