#include "lister/summary_pass.h"

#include <cstdio>

#include "his/his_reader.h"
#include "lister/his_messages.h"
#include "output/standard_output.h"

namespace quendrel {

void write_cannot_open(const char* name) {
    put_out("can not open ");
    put_out(name);
    put_out(" for input\n");
}

int read_his_head(const char* name, HIS_Header* header, HIS_Stream* stream) {
    if (!open_his_stream(name, stream)) {
        write_cannot_open(name);
        return -20;
    }
    const His_Status status = read_record_head(stream, header);
    if (stream->seekable || status != his_ok) close_his_stream(stream);
    const int code = report_his_status(status);
    // The head status has no code of its own for a failed read: the header was not there.
    return status == his_read_error ? -1 : code;
}

void write_summary(const HIS_Header& header, const char* name) {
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
