#include "lister/listing_pass.h"

#include <cstdio>

#include "his/his_reader.h"
#include "lister/decode_time_stamp.h"
#include "lister/his_messages.h"
#include "lister/listing_line.h"
#include "lister/quendrel.h"
#include "lister/summary_pass.h"
#include "output/standard_output.h"

namespace quendrel {

namespace {

int failure_end(HIS_Stream* stream, His_Status status, std::int64_t items_passed) {
    close_his_stream(stream);
    // A listing that could not be written ends with that, which the command says.
    if (!flush_out()) return exit_listing_stopped;
    const int code = report_his_status(status, listing_pass, items_passed);
    char text[64];
    std::snprintf(text, sizeof text, "something wrong -- return value is %d", code);
    put_out(text);
    return exit_listing_stopped;
}

}  // namespace

int run_listing_pass(HIS_Header* header, const char* path, std::uint32_t limit, HIS_Stream* stream, bool head_in_hand) {
    // Every record is passed over with the first record's count, in items of its own type's size.
    const std::int64_t first_sample_count = sample_count(pixel_type(*header), width(*header), height(*header));
    double previous_time = 0.0;

    // The summary's head is still the next one to list where its stream was kept open.
    if (!head_in_hand && !open_his_stream(path, stream))
        return report_his_status(his_cannot_open, listing_pass, 0, path);
    choose_listing_reads(stream, *header, first_sample_count, pixel_item_size(pixel_type(*header)));

    char line[listing_line_capacity];
    for (std::uint32_t count = 1;; ++count) {
        His_Status status = head_in_hand ? his_ok : read_record_head(stream, header);
        head_in_hand = false;
        std::int64_t passed = 0;
        if (status == his_ok) {
            if (const int item_size = pixel_item_size(pixel_type(*header)))
                status = pass_over_pixel_data(stream, first_sample_count, item_size, &passed);
        }
        if (status != his_ok) return failure_end(stream, status, passed);

        const double time = decode_time_stamp(*header);
        put_out(line, format_listing_line(line, count, time, time - previous_time));
        previous_time = time;
        // Nothing more is read for a listing that cannot be written.
        if (standard_output_error() != 0) {
            close_his_stream(stream);
            return exit_listing_stopped;
        }

        if (count == limit) {
            close_his_stream(stream);
            // The listing is the result: a run whose output was lost must not report success.
            if (!flush_out()) return exit_listing_stopped;
            put_err("\ndone.\n");
            return exit_limit_reached;
        }
    }
}

}  // namespace quendrel
