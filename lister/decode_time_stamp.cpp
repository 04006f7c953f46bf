#include "lister/decode_time_stamp.h"

#include <cstdio>

#include "platform/scratch_guard.h"

namespace quendrel {

namespace {

bool remove_scratch() {
    set_scratch_state(scratch_removing);
    const bool removed = std::remove(scratch_file_name) == 0;
    set_scratch_state(scratch_absent);
    return removed;
}

}  // namespace

double decode_time_stamp(const HIS_Header& header) {
    // A buffer of our own saves each stream an allocation and a block-size query; at 128 bytes
    // or more the eight 1-byte writes stay in it until the close.
    char stream_buffer[256];

    // Exclusive creation: a temp.dat that is already there is someone else's and stays as it is.
    set_scratch_state(scratch_creating);
    std::FILE* out = create_exclusively(scratch_file_name);
    set_scratch_state(out != nullptr ? scratch_ours : scratch_absent);
    if (out == nullptr) {
        std::fputs("can not open temp.dat\n", stdout);
        return scratch_cannot_open;
    }
    std::setvbuf(out, stream_buffer, _IOFBF, sizeof stream_buffer);
    const unsigned char* stamp = time_stamp_bytes(header);
    for (int k = 1; k <= int(time_stamp_size); ++k) {
        if (std::fwrite(stamp + k - 1, 1, 1, out) != 1) {
            std::fclose(out);
            remove_scratch();
            std::printf("can not write%d temp.dat\n", k);
            return scratch_cannot_write;
        }
    }
    // The close's result is ignored on purpose: bytes lost there show up as a short read-back.
    std::fclose(out);

    std::FILE* in = std::fopen(scratch_file_name, "rb");
    if (in == nullptr) {
        remove_scratch();
        std::fputs("can not open temp.dat\n", stdout);
        return scratch_cannot_open;
    }
    std::setvbuf(in, stream_buffer, _IOFBF, sizeof stream_buffer);
    unsigned char raw[time_stamp_size];
    const bool read_back = std::fread(raw, sizeof raw, 1, in) == 1;
    std::fclose(in);
    if (!read_back) {
        remove_scratch();
        std::fputs("cannot read\n", stdout);
        return scratch_cannot_read;
    }
    if (!remove_scratch()) std::printf("failed to delete %s.", scratch_file_name);
    return read_le_f64(raw);
}

}  // namespace quendrel
