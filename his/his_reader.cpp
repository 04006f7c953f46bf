#include "his/his_reader.h"

#include <cstdlib>
#include <cstring>

namespace quendrel {

namespace {

His_Status ended(const HIS_Stream* s, His_Status at_end) {
    return byte_stream_read_failed(&s->bytes) ? his_read_error : at_end;
}

// Frames larger than the buffer: from there on the file is read a head at a time.
bool frames_fill_the_buffer(std::int64_t count, int item_size) {
    return count > 0 && count * item_size >= std::int64_t(byte_stream_buffer_size);
}

}  // namespace

bool open_his_stream(const char* path, HIS_Stream* stream) {
    stream->record_start = stream->head_bytes = 0;
    return open_byte_stream(path, &stream->bytes);
}

void adopt_his_stream(int handle, HIS_Stream* stream) {
    stream->record_start = stream->head_bytes = 0;
    adopt_byte_stream(handle, &stream->bytes);
}

void close_his_stream(HIS_Stream* stream) { close_byte_stream(&stream->bytes); }

void choose_listing_reads(HIS_Stream* stream, const HIS_Header& header, std::int64_t count, int item_size) {
    Byte_Stream* bytes = &stream->bytes;
    if (!byte_stream_is_seekable(bytes) || byte_stream_reads_pages(bytes) || !frames_fill_the_buffer(count, item_size))
        return;
    read_by_pages(bytes);
    const std::int64_t head_bytes = std::int64_t{his_header_size} + comment_length(header);
    ask_for_heads_ahead(bytes, byte_stream_read_offset(bytes), head_bytes + count * item_size, head_bytes);
}

His_Status read_record_head(HIS_Stream* stream, HIS_Header* header) {
    // The previous record's comment goes before anything else, so that one is held at a time.
    header->comment.reset();
    stream->record_start = byte_stream_position(&stream->bytes);

    // The common case kept short: a copy of constant size, straight from the buffer.
    if (const unsigned char* bytes = take_buffered_bytes(&stream->bytes, his_header_size)) {
        std::memcpy(header->bytes, bytes, his_header_size);
    } else if (read_stream_bytes(&stream->bytes, header->bytes, his_header_size) != his_header_size) {
        return ended(stream, his_end_in_header);
    }
    if (!has_his_magic(*header)) return his_not_his_record;
    // A negative length would ask for an absurd (or, at -1, an empty) buffer and a read past it.
    const int length = comment_length(*header);
    if (length < 0) return his_negative_comment_length;
    Comment_Buffer comment(static_cast<char*>(std::malloc(std::size_t(length) + 1)));
    if (comment == nullptr) return his_no_comment_buffer;
    if (read_stream_bytes(&stream->bytes, comment.get(), std::size_t(length)) != std::size_t(length))
        return ended(stream, his_short_comment);
    comment.get()[length] = '\0';
    header->comment = std::move(comment);
    stream->head_bytes = std::int64_t{his_header_size} + length;
    return his_ok;
}

His_Status pass_over_pixel_data(HIS_Stream* stream, std::int64_t count, int item_size, std::int64_t* passed) {
    *passed = 0;
    if (count <= 0) return count == 0 ? his_ok : his_short_pixel_data;
    Byte_Stream* bytes = &stream->bytes;
    const std::int64_t size = count * item_size;
    const bool beyond_the_buffer = size > byte_stream_buffered(bytes);
    const std::int64_t skipped = skip_stream_bytes(bytes, size);
    *passed = skipped / item_size;
    if (skipped < size) return ended(stream, his_short_pixel_data);
    // Past a frame passed over by seeking, the next heads are read, and asked for, a page at a time.
    if (beyond_the_buffer && byte_stream_is_seekable(bytes)) {
        if (!byte_stream_reads_pages(bytes) && frames_fill_the_buffer(count, item_size)) read_by_pages(bytes);
        if (byte_stream_reads_pages(bytes)) {
            const std::int64_t next = byte_stream_read_offset(bytes);
            ask_for_heads_ahead(bytes, next, next - stream->record_start, stream->head_bytes);
        }
    }
    return his_ok;
}

}  // namespace quendrel
