/*
 * Builds HIS records byte by byte: a 64-byte little-endian header, the comment, then pixel data.
 * In memory the pixel data is zero bytes. In a file, append_his_record seeks past it and
 * finish_his_file truncates the file to its final position, so the pixel data takes its length
 * without being written. Records appended to a file therefore need finish_his_file afterwards,
 * which also closes it.
 */
#include "his_writer.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace his_writer {

namespace {

// 64-bit positions in a FILE, whatever the system.
#ifdef _WIN32
bool skip_bytes(std::FILE* file, std::int64_t n) { return _fseeki64(file, n, SEEK_CUR) == 0; }
std::int64_t position(std::FILE* file) { return _ftelli64(file); }
bool truncate_to(std::FILE* file, std::int64_t n) { return _chsize_s(_fileno(file), n) == 0; }
#else
bool skip_bytes(std::FILE* file, std::int64_t n) { return fseeko(file, off_t(n), SEEK_CUR) == 0; }
std::int64_t position(std::FILE* file) { return ftello(file); }
bool truncate_to(std::FILE* file, std::int64_t n) { return ftruncate(fileno(file), off_t(n)) == 0; }
#endif

// Low byte first: 0x1234 becomes 0x34, 0x12; the string must already hold at+2 bytes.
void put_u16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

}  // namespace

std::int64_t natural_pixel_bytes(const His_Record& r) {
    std::int64_t bytes = 0;
    if (r.pixel_type == 0) bytes = std::int64_t{r.width} * r.height;
    if (r.pixel_type == 2) bytes = std::int64_t{r.width} * r.height * 2;
    if (r.pixel_type == 3) bytes = std::int64_t{r.width} * r.height * 4;
    // One and a half bytes per pixel: width 10, height 3 gives 10*3*3/2 = 45 bytes.
    if (r.pixel_type == 6) bytes = std::int64_t{r.width} * 3 * r.height / 2;
    // Negative widths or heights make the product negative, which is clamped to 0.
    return bytes > 0 ? bytes : 0;
}

std::string header_bytes(const His_Record& r) {
    std::string h(64, '\0');
    h[0] = r.magic[0];
    h[1] = r.magic[1];
    // An explicit comment_length lets the header state a length other than the comment's actual
    // size.
    const std::int16_t length = r.comment_length.value_or(std::int16_t(r.comment.size()));
    put_u16(h, 2, std::uint16_t(length));
    put_u16(h, 4, std::uint16_t(r.width));
    put_u16(h, 6, std::uint16_t(r.height));
    put_u16(h, 12, std::uint16_t(r.pixel_type));
    // The 32-bit image count is split into its low half at byte 14 and its high half at byte 16.
    put_u16(h, 14, std::uint16_t(r.image_count & 0xFFFF));
    put_u16(h, 16, std::uint16_t(r.image_count >> 16));
    std::uint64_t bits;
    std::memcpy(&bits, &r.time_stamp, 8);
    // The double's IEEE bits go to bytes 22 to 29, low byte first.
    for (int i = 0; i < 8; ++i) h[std::size_t(22 + i)] = char((bits >> (8 * i)) & 0xFF);
    return h;
}

std::string record_bytes(const His_Record& r) {
    return header_bytes(r) + r.comment + std::string(std::size_t(r.pixel_bytes.value_or(natural_pixel_bytes(r))), '\0');
}

std::string his_bytes(const std::vector<His_Record>& records) {
    std::string out;
    for (const His_Record& r : records) out += record_bytes(r);
    return out;
}

bool append_his_record(std::FILE* file, const His_Record& r) {
    const std::string head = header_bytes(r) + r.comment;
    if (std::fwrite(head.data(), 1, head.size(), file) != head.size()) return false;
    const std::int64_t pixels = r.pixel_bytes.value_or(natural_pixel_bytes(r));
    // A seek past the end leaves a gap that reads back as zeros once the file is extended over it.
    return pixels == 0 || skip_bytes(file, pixels);
}

bool finish_his_file(std::FILE* file) {
    const std::int64_t length = position(file);
    // The position is taken first, and the flush must come before the truncate so buffered bytes
    // reach the file before its length is set; truncating to that position extends the file over
    // trailing gaps.
    bool ok = length >= 0 && std::fflush(file) == 0 && truncate_to(file, length);
    // fclose runs even when an earlier step failed.
    return std::fclose(file) == 0 && ok;
}

bool write_his_file(const std::string& path, const std::vector<His_Record>& records, const std::string& tail) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    // After the first failure no more records are appended, but the file still reaches
    // finish_his_file and is closed.
    for (const His_Record& r : records) ok = ok && append_his_record(file, r);
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
    return finish_his_file(file) && ok;
}

}  // namespace his_writer
