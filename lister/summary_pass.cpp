#include "lister/summary_pass.h"

#include <cstdio>

#include "his/his_reader.h"
#include "lister/his_messages.h"

namespace quendrel {

int read_his_head(const char* name, HIS_Header* header, HIS_Stream* stream) {
    if (!open_his_stream(name, stream)) {
        std::printf("can not open %s for input\n", name);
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
        std::printf("%d bits %ld images\n", bits, long{static_cast<std::int32_t>(image_count(header))});
    }
    std::printf("reading %s.\n", name);
}

}  // namespace quendrel
