#include "lister/quendrel.h"

#include <cstdio>

#include "lister/listing_pass.h"
#include "lister/summary_pass.h"

namespace quendrel {

int run_quendrel(int argc, char** argv, std::uint32_t limit) {
    if (argc < 2) {
        std::fputs("Usage is 'quendrel hisfile'.\n", stdout);
        return exit_listing_stopped;
    }
    // The whole argument is used, however long: a shortened copy could name another file.
    const char* name = argv[1];
    HIS_Header header = {};
    HIS_Stream stream;
    const int status = read_his_head(name, &header, &stream);
    if (status != 0) {
        std::printf("error, read his-head - %d", status);
        return exit_listing_stopped;
    }
    write_summary(header, name);
    return run_listing_pass(&header, name, limit, &stream);
}

}  // namespace quendrel
