#include "his/his_reader.h"

#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"

namespace quendrel {

namespace {

// The unit in which storage is read; a file's pages start at multiples of it.
constexpr std::int64_t page_size = 4096;

// Refills the empty buffer; false at the end of the data or on a read error. Where frames are
// passed by seeking, the read stops at the next page boundary: the next header and its comment
// are usually all there, and any byte more can be a page fetched from a disk or a network share.
bool refill(HIS_Stream* s) {
    const std::size_t size = s->page_reads ? std::size_t(page_size - s->file_offset % page_size) : sizeof s->buffer;
    const std::int64_t got = read_some(s->handle, s->buffer, size);
    s->begin = 0;
    s->end = got > 0 ? std::size_t(got) : 0;
    if (got > 0) s->file_offset += got;
    if (got < 0) s->read_failed = true;
    return got > 0;
}

std::int64_t buffered(const HIS_Stream* s) { return std::int64_t(s->end - s->begin); }

His_Status ended(const HIS_Stream* s, His_Status at_end) { return s->read_failed ? his_read_error : at_end; }

// Asks for the pages of the heads ahead; the reads that later want them find them there.
void prefetch_heads(HIS_Stream* s, std::int64_t start, std::int64_t length, std::int64_t head_bytes) {
    Prefetch_Range ranges[head_prefetch_window];
    const int count = plan_head_prefetch(&s->prefetch, start, length, head_bytes, ranges);
    for (int i = 0; i < count; ++i) advise_will_need(s->handle, ranges[i].offset, ranges[i].size);
}

void start_page_reads(HIS_Stream* s) {
    s->page_reads = true;
    advise_random_access(s->handle);
}

// Frames larger than the buffer: from there on the file is read a head at a time.
bool frames_fill_the_buffer(const HIS_Stream* s, std::int64_t count, int item_size) {
    return count > 0 && count * item_size >= std::int64_t(sizeof s->buffer);
}

}  // namespace

bool open_his_stream(const char* path, HIS_Stream* stream) {
    const int handle = open_for_reading(path);
    stream->handle = handle;
    if (handle < 0) return false;
    stream->seekable = regular_file_size(handle) >= 0;
    stream->page_reads = false;
    stream->read_failed = false;
    stream->file_offset = 0;
    stream->record_start = 0;
    stream->head_bytes = 0;
    stream->prefetch = Head_Prefetch();
    stream->begin = stream->end = 0;
    return true;
}

void choose_listing_reads(HIS_Stream* stream, const HIS_Header& header, std::int64_t count, int item_size) {
    if (!stream->seekable || stream->page_reads || !frames_fill_the_buffer(stream, count, item_size)) return;
    start_page_reads(stream);
    const std::int64_t head_bytes = std::int64_t{his_header_size} + comment_length(header);
    prefetch_heads(stream, stream->file_offset, head_bytes + count * item_size, head_bytes);
}

void close_his_stream(HIS_Stream* stream) {
    if (stream->handle >= 0) close_file(stream->handle);
    stream->handle = -1;
}

std::size_t read_his_bytes(HIS_Stream* stream, void* into, std::size_t size) {
    unsigned char* to = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        if (stream->begin == stream->end && !refill(stream)) break;
        std::size_t take = stream->end - stream->begin;
        if (take > size - done) take = size - done;
        std::memcpy(to + done, stream->buffer + stream->begin, take);
        stream->begin += take;
        done += take;
    }
    return done;
}

His_Status read_record_head(HIS_Stream* stream, HIS_Header* header) {
    // The previous record's comment goes before anything else, so that one is held at a time.
    header->comment.reset();
    stream->record_start = stream->file_offset - buffered(stream);

    // The common case kept short: a copy of constant size, straight from the buffer.
    if (buffered(stream) >= std::int64_t{his_header_size}) {
        std::memcpy(header->bytes, stream->buffer + stream->begin, his_header_size);
        stream->begin += his_header_size;
    } else if (read_his_bytes(stream, header->bytes, his_header_size) != his_header_size) {
        return ended(stream, his_end_in_header);
    }
    if (!has_his_magic(*header)) return his_not_his_record;
    // A negative length would ask for an absurd (or, at -1, an empty) buffer and a read past it.
    const int length = comment_length(*header);
    if (length < 0) return his_negative_comment_length;
    Comment_Buffer comment(static_cast<char*>(std::malloc(std::size_t(length) + 1)));
    if (comment == nullptr) return his_no_comment_buffer;
    if (read_his_bytes(stream, comment.get(), std::size_t(length)) != std::size_t(length))
        return ended(stream, his_short_comment);
    comment.get()[length] = '\0';
    header->comment = std::move(comment);
    stream->head_bytes = std::int64_t{his_header_size} + length;
    return his_ok;
}

His_Status pass_over_pixel_data(HIS_Stream* stream, std::int64_t count, int item_size,
                                std::int64_t* passed) {
    *passed = 0;
    if (count <= 0) return count == 0 ? his_ok : his_short_pixel_data;
    std::int64_t left = count * item_size;
    if (left <= buffered(stream)) {
        stream->begin += std::size_t(left);
        *passed = count;
        return his_ok;
    }
    std::int64_t bytes = buffered(stream);
    left -= bytes;
    stream->begin = stream->end;
    if (stream->seekable) {
        // Ask the file how much is there instead of reading it: a frame can be gigabytes.
        const std::int64_t size = regular_file_size(stream->handle);
        if (size >= 0) {
            const std::int64_t there = size > stream->file_offset ? size - stream->file_offset : 0;
            if (there < left) {
                *passed = (bytes + there) / item_size;
                return his_short_pixel_data;
            }
            if (seek_to(stream->handle, stream->file_offset + left)) {
                stream->file_offset += left;
                if (!stream->page_reads && frames_fill_the_buffer(stream, count, item_size))
                    start_page_reads(stream);
                if (stream->page_reads) {
                    prefetch_heads(stream, stream->file_offset, stream->file_offset - stream->record_start,
                                   stream->head_bytes);
                }
                *passed = count;
                return his_ok;
            }
        }
    }
    // Pipes and devices: read through the buffer.
    while (left > 0 && refill(stream)) {
        const std::int64_t take = buffered(stream) < left ? buffered(stream) : left;
        stream->begin += std::size_t(take);
        bytes += take;
        left -= take;
    }
    *passed = bytes / item_size;
    return left == 0 ? his_ok : ended(stream, his_short_pixel_data);
}

}  // namespace quendrel
