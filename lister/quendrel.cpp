#include "lister/quendrel.h"

#include <cstdio>
#include <cstring>

#include "lister/listing_pass.h"
#include "lister/summary_pass.h"
#include "output/standard_output.h"

namespace quendrel {

namespace {

int run(int argc, char** argv, std::uint32_t limit) {
    if (argc < 2) {
        put_out("Usage is 'quendrel hisfile'.\n");
        return exit_listing_stopped;
    }
    // The whole argument is used, however long: a shortened copy could name another file.
    const char* name = argv[1];
    HIS_Header header = {};
    HIS_Stream stream;
    bool kept_open = false;
    const int status = read_his_head(name, &header, &stream, &kept_open);
    if (status != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "error, read his-head - %d", status);
        put_out(text);
        return exit_listing_stopped;
    }
    write_summary(header, name);
    return run_listing_pass(&header, name, limit, &stream, kept_open);
}

}  // namespace

int run_quendrel(int argc, char** argv, std::uint32_t limit) {
    start_standard_output();
    const int status = run(argc, argv, limit);
    if (flush_out()) return status;
    // Whatever the listing says, it did not reach its reader: that is the run's result.
    char text[256];
    std::snprintf(text, sizeof text, "quendrel: write error: %s\n", std::strerror(standard_output_error()));
    put_err(text);
    return exit_listing_stopped;
}

}  // namespace quendrel
