#include <cstdio>

#include "his/his_reader.h"
#include "lister/quendrel.h"

namespace quendrel {

int read_his_head(const char* name, HIS_Header* header) {
    HIS_Stream stream;
    if (!open_his_stream(name, &stream)) {
        std::printf("can not open %s for input\n", name);
        return his_cannot_open;
    }
    const int status = read_record_head(&stream, header);
    close_his_stream(&stream);
    return status;
}

int run_quendrel(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage is 'quendrel hisfile'.\n", stdout);
        return exit_failure;
    }
    // The whole argument is used, however long: a shortened copy could name another file.
    const char* name = argv[1];
    HIS_Header header = {};
    const int status = read_his_head(name, &header);
    if (status != 0) {
        std::printf("error, read his-head - %d", status);
        return exit_failure;
    }
    if (const int bits = pixel_depth_bits(pixel_type(header))) {
        std::printf("%d bits %ld images\n", bits, long{static_cast<std::int32_t>(image_count(header))});
    }
    std::printf("reading %s.\n", name);
    return run_listing_pass(&header, argv[1]);
}

}  // namespace quendrel
