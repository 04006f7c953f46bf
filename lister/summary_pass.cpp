/*
 * Opens the HIS file, reads its first record's head and turns the outcome into a head status
 * through the shared message table. The summary then goes to standard output.
 */
#include "lister/summary_pass.h"

#include <cstdio>

#include "his/his_reader.h"
#include "lister/his_messages.h"
#include "output/standard_output.h"

namespace quendrel {

int read_his_head(const char* name, HIS_Header* header, HIS_Stream* stream, bool* kept_open) {
    *kept_open = false;
    if (!open_his_stream(name, stream)) return report_his_status(his_cannot_open, summary_pass, 0, name);
    const His_Status status = read_record_head(stream, header);
    *kept_open = status == his_ok && !byte_stream_is_seekable(&stream->bytes);
    if (!*kept_open) close_his_stream(stream);
    // Success goes through the table too: his_ok gives 0 and writes nothing.
    return report_his_status(status, summary_pass);
}

void write_summary(const HIS_Header& header, const char* name) {
    // A pixel type whose depth is 0 writes no count line.
    if (const int bits = pixel_depth_bits(pixel_type(header))) {
        char text[64];
        std::snprintf(text, sizeof text, "%d bits %ld images\n", bits,
                      long{static_cast<std::int32_t>(image_count(header))});
        put_out(text);
    }
    put_out("reading ");
    put_out(name);
    put_out(".\n");
}

}  // namespace quendrel
