#include "lister/his_messages.h"

#include <cstdio>

namespace quendrel {

namespace {

// The spellings ("Connot", "EOF found") are the command's own and must stay as they are.
int write_message(His_Status status, std::int64_t items_passed) {
    switch (status) {
        case his_ok:
            return 0;
        case his_end_in_header:
            std::fputs("EOF in input file (header)\n", stderr);
            return -1;
        case his_not_his_record:
            std::fputs("This is not HIS image file.\n", stderr);
            return -21;
        case his_negative_comment_length:
        case his_no_comment_buffer:
            std::fputs("Connot allocate memory (HIS_Header.comment)\n", stderr);
            return -22;
        case his_short_comment:
            std::fputs("EOF found (comment)\n", stderr);
            return -23;
        case his_short_pixel_data:
            std::fprintf(stderr, " Error reading at %d\n", static_cast<int>(items_passed));
            return -24;
        case his_read_error:
            // The data ends where the system failed to read it; the code tells it from the end.
            std::fputs("EOF in input file (header)\n", stderr);
            return read_error_code;
    }
    return -1;
}

}  // namespace

int report_his_status(His_Status status, std::int64_t items_passed) {
    const int code = write_message(status, items_passed);
    // Out before whatever follows on standard output: Windows buffers a standard error that goes
    // to a file.
    std::fflush(stderr);
    return code;
}

}  // namespace quendrel
