// make_his OUT [RECORDS [TYPE [WIDTH [HEIGHT [FIRST_TIME [STEP]]]]]]
// Writes a HIS file of RECORDS records (default 3) of one pixel type (default 2) and size (default
// 0 x 0) whose time stamps run from FIRST_TIME (default 0) in steps of STEP (default 0.04).
// Pixel data is left as holes, so even huge frames take no disk space.
#include <cstdio>
#include <cstdlib>

#include "his_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_his OUT [RECORDS [TYPE [WIDTH [HEIGHT [FIRST_TIME [STEP]]]]]]\n", stderr);
        return 2;
    }
    const long records = argc > 2 ? std::atol(argv[2]) : 3;
    his_writer::His_Record r;
    r.pixel_type = std::int16_t(argc > 3 ? std::atoi(argv[3]) : 2);
    r.width = std::int16_t(argc > 4 ? std::atoi(argv[4]) : 0);
    r.height = std::int16_t(argc > 5 ? std::atoi(argv[5]) : 0);
    const double first = argc > 6 ? std::atof(argv[6]) : 0.0;
    const double step = argc > 7 ? std::atof(argv[7]) : 0.04;
    r.image_count = std::uint32_t(records);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = true;
    for (long i = 0; i < records && ok; ++i) {
        r.time_stamp = first + double(i) * step;
        ok = his_writer::append_his_record(out, r);
    }
    if (!his_writer::finish_his_file(out) || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
