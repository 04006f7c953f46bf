#include "his/byte_stream.h"

#include <cstring>

#include "platform/file_io.h"

namespace quendrel {

namespace {

// The unit in which storage is read; a file's pages start at multiples of it.
constexpr std::int64_t page_size = 4096;

// Refills the empty buffer; false at the end of the data or on a read error. Reading by pages, the
// read stops at the next page boundary: the next header and its comment are usually all there, and
// any byte more can be a page fetched from a disk or a network share.
bool refill(Byte_Stream* s) {
    const std::size_t size = s->page_reads ? std::size_t(page_size - s->file_offset % page_size) : sizeof s->buffer;
    const std::int64_t got = read_some(s->handle, s->buffer, size);
    s->begin = 0;
    s->end = got > 0 ? std::size_t(got) : 0;
    if (got > 0) s->file_offset += got;
    if (got < 0) s->read_failed = true;
    return got > 0;
}

}  // namespace

bool open_byte_stream(const char* path, Byte_Stream* stream) {
    const int handle = open_for_reading(path);
    if (handle < 0) {
        stream->handle = -1;
        return false;
    }
    adopt_byte_stream(handle, stream);
    return true;
}

void adopt_byte_stream(int handle, Byte_Stream* stream) {
    stream->handle = handle;
    stream->seekable = regular_file_size(handle) >= 0;
    stream->page_reads = false;
    stream->read_failed = false;
    stream->file_offset = 0;
    stream->prefetch = Head_Prefetch();
    stream->begin = stream->end = 0;
}

void close_byte_stream(Byte_Stream* stream) {
    if (stream->handle >= 0) close_file(stream->handle);
    stream->handle = -1;
}

bool byte_stream_is_seekable(const Byte_Stream* stream) { return stream->seekable; }
bool byte_stream_read_failed(const Byte_Stream* stream) { return stream->read_failed; }
bool byte_stream_reads_pages(const Byte_Stream* stream) { return stream->page_reads; }
std::int64_t byte_stream_buffered(const Byte_Stream* stream) { return std::int64_t(stream->end - stream->begin); }
std::int64_t byte_stream_position(const Byte_Stream* stream) {
    return stream->file_offset - byte_stream_buffered(stream);
}
std::int64_t byte_stream_read_offset(const Byte_Stream* stream) { return stream->file_offset; }

std::size_t read_stream_bytes(Byte_Stream* stream, void* into, std::size_t size) {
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

const unsigned char* take_buffered_bytes(Byte_Stream* stream, std::size_t size) {
    if (stream->end - stream->begin < size) return nullptr;
    const unsigned char* bytes = stream->buffer + stream->begin;
    stream->begin += size;
    return bytes;
}

std::int64_t skip_stream_bytes(Byte_Stream* stream, std::int64_t size) {
    std::int64_t done = byte_stream_buffered(stream);
    if (size <= done) {
        stream->begin += std::size_t(size);
        return size;
    }
    stream->begin = stream->end;
    if (stream->seekable) {
        // Ask the file how much is there instead of reading it: a frame can be gigabytes.
        const std::int64_t file_size = regular_file_size(stream->handle);
        if (file_size >= 0) {
            const std::int64_t there = file_size > stream->file_offset ? file_size - stream->file_offset : 0;
            if (there < size - done) return done + there;
            if (seek_to(stream->handle, stream->file_offset + size - done)) {
                stream->file_offset += size - done;
                return size;
            }
        }
    }
    // Pipes and devices: read through the buffer.
    while (done < size && refill(stream)) {
        const std::int64_t buffered = byte_stream_buffered(stream);
        const std::int64_t take = buffered < size - done ? buffered : size - done;
        stream->begin += std::size_t(take);
        done += take;
    }
    return done;
}

void read_by_pages(Byte_Stream* stream) {
    stream->page_reads = true;
    advise_random_access(stream->handle);
}

void ask_for_heads_ahead(Byte_Stream* stream, std::int64_t start, std::int64_t length, std::int64_t head_bytes) {
    Prefetch_Range ranges[head_prefetch_window];
    const int count = plan_head_prefetch(&stream->prefetch, start, length, head_bytes, ranges);
    for (int i = 0; i < count; ++i) advise_will_need(stream->handle, ranges[i].offset, ranges[i].size);
}

}  // namespace quendrel
