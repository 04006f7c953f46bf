#include <cstdio>

#include "his/his_reader.h"
#include "lister/decode_time_stamp.h"
#include "lister/listing_line.h"
#include "lister/quendrel.h"

namespace quendrel {

namespace {

constexpr std::uint32_t listing_limit = 1000000;

int failure_end(HIS_Stream* stream, HIS_Header* header, int code) {
    close_his_stream(stream);
    std::printf("something wrong -- return value is %d", code);
    release_comment(header);
    return exit_failure;
}

}  // namespace

int run_listing_pass(HIS_Header* header, const char* path) {
    // Every record is passed over with the first record's count, in items of its own type's size.
    const std::int64_t first_sample_count =
        sample_count(pixel_type(*header), width(*header), height(*header));
    double previous_time = 0.0;

    HIS_Stream stream;
    if (!open_his_stream(path, &stream)) {
        std::printf("can not open %s for input\n", path);
        release_comment(header);
        return exit_reopen_failure;
    }

    char line[listing_line_capacity];
    for (std::uint32_t count = 1;; ++count) {
        const int code = read_record_head(&stream, header);
        if (code != 0) return failure_end(&stream, header, code);

        if (const int item_size = pixel_item_size(pixel_type(*header))) {
            const std::int64_t passed = pass_over_pixel_data(&stream, first_sample_count, item_size);
            if (passed != first_sample_count) {
                std::fprintf(stderr, " Error reading at %d\n", static_cast<int>(passed));
                return failure_end(&stream, header, his_short_pixel_data);
            }
        }

        const double time = decode_time_stamp(*header);
        std::fwrite(line, 1, format_listing_line(line, count, time, time - previous_time), stdout);
        previous_time = time;

        if (count == listing_limit) {
            std::fputs("\ndone.\n", stderr);
            release_comment(header);
            close_his_stream(&stream);
            // The listing is the result: a run whose output was lost must not report success.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? exit_limit_reached : exit_failure;
        }
    }
}

}  // namespace quendrel
