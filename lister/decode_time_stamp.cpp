#include "lister/decode_time_stamp.h"

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "platform/scratch_guard.h"

namespace quendrel {

// After a failure the file goes only if the name still is our file: whatever else stands there
// now is someone else's and stays.
double decode_time_stamp(const HIS_Header& header) {
    // Exclusive creation: a temp.dat that is already there is someone else's and stays as it is.
    const int out = create_scratch_file();
    if (out < 0) {
        put_out("can not open temp.dat\n");
        return scratch_cannot_open;
    }
    const std::size_t written = write_all(out, time_stamp_bytes(header), time_stamp_size);
    if (written < time_stamp_size) {
        close_file(out);
        remove_scratch_file_if_ours();
        // Byte k is the first that did not reach the file (a full disk, a file-size limit).
        char message[] = "can not write1 temp.dat\n";
        message[13] = char('1' + written);
        put_out(message);
        return scratch_cannot_write;
    }
    // Opened again while the written handle is still open, so that no other file can have been
    // given our file's identity meanwhile. The close's result is not looked at: bytes lost there
    // show up as a short read-back below.
    const int in = open_scratch_file();
    close_file(out);
    if (in < 0) {
        remove_scratch_file_if_ours();
        put_out("can not open temp.dat\n");
        return scratch_cannot_open;
    }
    unsigned char raw[time_stamp_size];
    const bool read_back = read_all(in, raw, sizeof raw) == sizeof raw;
    close_file(in);
    if (!read_back) {
        remove_scratch_file_if_ours();
        put_out("cannot read\n");
        return scratch_cannot_read;
    }
    if (!remove_scratch_file()) put_out("failed to delete temp.dat.");
    return read_le_f64(raw);
}

}  // namespace quendrel
