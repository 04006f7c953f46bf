// make_his [--comments MIN[:MAX]] [--jitter US] OUT TYPE WIDTH HEIGHT STAMP...
// Writes a HIS file of records of one pixel type and size, one record per time stamp. A STAMP is
// a number, or FIRST:STEP:COUNT for COUNT records from FIRST in steps of STEP. Pixel data is left
// as holes, so that even huge frames take no disk space. Comments are MIN bytes long, or of
// lengths that vary from record to record between MIN and MAX. --jitter moves each time stamp by up
// to US microseconds either way, the same way on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "his_writer.h"

namespace {

struct Stamp_Run {
    double first, step;
    long count;
};

bool parse_stamp(const char* text, Stamp_Run* run) {
    char* end = nullptr;
    run->first = std::strtod(text, &end);
    run->step = 0;
    run->count = 1;
    if (end == text) return false;
    if (*end == '\0') return true;
    const char* step_text = end + 1;
    run->step = std::strtod(step_text, &end);
    if (*end != ':' || end == step_text) return false;
    const char* count_text = end + 1;
    run->count = std::strtol(count_text, &end, 10);
    return *end == '\0' && end != count_text && run->count >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    long comment_min = 0, comment_max = 0;
    if (argc > 2 && std::strcmp(argv[1], "--comments") == 0) {
        char* end = nullptr;
        comment_min = comment_max = std::strtol(argv[2], &end, 10);
        if (*end == ':') comment_max = std::strtol(end + 1, &end, 10);
        if (*end != '\0' || comment_min < 0 || comment_max < comment_min || comment_max > 32767) {
            std::fputs("make_his: --comments takes MIN or MIN:MAX, from 0 to 32767\n", stderr);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    long jitter_us = 0;
    if (argc > 2 && std::strcmp(argv[1], "--jitter") == 0) {
        jitter_us = std::atol(argv[2]);
        argc -= 2;
        argv += 2;
    }
    std::vector<Stamp_Run> runs;
    long records = 0;
    for (int i = 5; i < argc; ++i) {
        Stamp_Run run;
        if (!parse_stamp(argv[i], &run)) {
            std::fprintf(stderr, "make_his: not a time stamp or FIRST:STEP:COUNT: %s\n", argv[i]);
            return 2;
        }
        runs.push_back(run);
        records += run.count;
    }
    if (argc < 6) {
        std::fputs(
            "usage: make_his [--comments MIN[:MAX]] [--jitter US] OUT TYPE WIDTH HEIGHT STAMP...  "
            "(STAMP: T or FIRST:STEP:COUNT)\n",
            stderr);
        return 2;
    }
    his_writer::His_Record r;
    r.pixel_type = std::int16_t(std::atoi(argv[2]));
    r.width = std::int16_t(std::atoi(argv[3]));
    r.height = std::int16_t(std::atoi(argv[4]));
    r.image_count = std::uint32_t(records);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = true;
    long n = 0;
    for (const Stamp_Run& run : runs) {
        for (long i = 0; i < run.count && ok; ++i, ++n) {
            const long wobble = jitter_us == 0 ? 0 : (n * 7919 + n * n * 104729) % (2 * jitter_us + 1) - jitter_us;
            r.time_stamp = run.first + double(i) * run.step + double(wobble) * 1e-6;
            r.comment.assign(std::size_t(comment_min + (n * 7919) % (comment_max - comment_min + 1)), 'c');
            ok = his_writer::append_his_record(out, r);
        }
    }
    if (!his_writer::finish_his_file(out) || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
