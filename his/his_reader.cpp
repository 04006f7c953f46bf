#include "his/his_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quendrel {

namespace {

// Refills the empty buffer; false at the end of the data or on an error, as a read sees them.
bool refill(HIS_Stream* s) {
    ssize_t got;
    do got = read(s->fd, s->buffer, sizeof s->buffer);
    while (got < 0 && errno == EINTR);
    s->begin = 0;
    s->end = got > 0 ? std::size_t(got) : 0;
    if (got > 0) s->file_offset += got;
    return got > 0;
}

std::int64_t buffered(const HIS_Stream* s) { return std::int64_t(s->end - s->begin); }

}  // namespace

bool open_his_stream(const char* path, HIS_Stream* stream) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    stream->fd = fd;
    stream->seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    stream->file_offset = 0;
    stream->begin = stream->end = 0;
    return true;
}

void close_his_stream(HIS_Stream* stream) {
    if (stream->fd >= 0) close(stream->fd);
    stream->fd = -1;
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

void release_comment(HIS_Header* header) {
    std::free(header->comment);
    header->comment = nullptr;
}

int read_record_head(HIS_Stream* stream, HIS_Header* header) {
    release_comment(header);

    if (read_his_bytes(stream, header->bytes, his_header_size) != his_header_size) {
        std::fputs("EOF in input file (header)\n", stderr);
        return his_eof_in_header;
    }
    if (!has_his_magic(*header)) {
        std::fputs("This is not HIS image file.\n", stderr);
        return his_not_his_file;
    }
    // A negative length would ask for an absurd (or, at -1, an empty) buffer and a read past it.
    const int length = comment_length(*header);
    char* comment = length < 0 ? nullptr : static_cast<char*>(std::malloc(std::size_t(length) + 1));
    if (comment == nullptr) {
        std::fputs("Connot allocate memory (HIS_Header.comment)\n", stderr);
        return his_no_comment_buffer;
    }
    if (read_his_bytes(stream, comment, std::size_t(length)) != std::size_t(length)) {
        std::free(comment);
        std::fputs("EOF found (comment)\n", stderr);
        return his_short_comment;
    }
    comment[length] = '\0';
    header->comment = comment;
    return 0;
}

std::int64_t pass_over_pixel_data(HIS_Stream* stream, std::int64_t count, int item_size) {
    if (count <= 0) return 0;
    std::int64_t left = count * item_size;
    if (left <= buffered(stream)) {
        stream->begin += std::size_t(left);
        return count;
    }
    std::int64_t passed = buffered(stream);
    left -= passed;
    stream->begin = stream->end;
    if (stream->seekable) {
        // Ask the file how much is there instead of reading it: a frame can be gigabytes.
        struct stat st;
        if (fstat(stream->fd, &st) == 0) {
            const std::int64_t there = st.st_size > stream->file_offset ? st.st_size - stream->file_offset : 0;
            if (there < left) return (passed + there) / item_size;
            if (lseek(stream->fd, stream->file_offset + left, SEEK_SET) >= 0) {
                stream->file_offset += left;
                return count;
            }
        }
    }
    // Pipes and devices: read through the buffer.
    while (left > 0 && refill(stream)) {
        const std::int64_t take = buffered(stream) < left ? buffered(stream) : left;
        stream->begin += std::size_t(take);
        passed += take;
        left -= take;
    }
    return passed / item_size;
}

}  // namespace quendrel
