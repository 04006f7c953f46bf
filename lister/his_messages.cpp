#include "lister/his_messages.h"

#include <cstdio>

#include "output/standard_output.h"

namespace quendrel {

// The spellings ("Connot", "EOF found") are the command's own and must stay as they are.
int report_his_status(His_Status status, std::int64_t items_passed) {
    switch (status) {
        case his_ok:
            return 0;
        case his_end_in_header:
            put_err("EOF in input file (header)\n");
            return -1;
        case his_not_his_record:
            put_err("This is not HIS image file.\n");
            return -21;
        case his_negative_comment_length:
        case his_no_comment_buffer:
            put_err("Connot allocate memory (HIS_Header.comment)\n");
            return -22;
        case his_short_comment:
            put_err("EOF found (comment)\n");
            return -23;
        case his_short_pixel_data: {
            char text[64];
            std::snprintf(text, sizeof text, " Error reading at %d\n", static_cast<int>(items_passed));
            put_err(text);
            return -24;
        }
        case his_read_error:
            // The data ends where the system failed to read it; the code tells it from the end.
            put_err("EOF in input file (header)\n");
            return read_error_code;
    }
    return -1;
}

}  // namespace quendrel
