// The HIS image record: a 64-byte header, a comment, then pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quendrel {

constexpr std::size_t his_header_size = 64;

// Pixel type codes that the header's pixel_type field may hold.
constexpr int pixel_type_8bit = 0;
constexpr int pixel_type_16bit = 2;
constexpr int pixel_type_32bit = 3;
constexpr int pixel_type_12bit = 6;

// A record's comment is taken with malloc, whose failure the reader reports, and released here.
struct Free_Comment {
    void operator()(char* comment) const { std::free(comment); }
};
using Comment_Buffer = std::unique_ptr<char, Free_Comment>;

struct HIS_Header {
    unsigned char bytes[his_header_size];  // exactly as read from the file
    Comment_Buffer comment;                // this record's comment, NUL-terminated, or empty
};

// All multi-byte fields are little-endian, whatever the host's byte order.
inline std::int16_t read_le_i16(const unsigned char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::uint16_t read_le_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline bool has_his_magic(const HIS_Header& h) { return h.bytes[0] == 'I' && h.bytes[1] == 'M'; }
inline std::int16_t comment_length(const HIS_Header& h) { return read_le_i16(h.bytes + 2); }
inline std::int16_t width(const HIS_Header& h) { return read_le_i16(h.bytes + 4); }
inline std::int16_t height(const HIS_Header& h) { return read_le_i16(h.bytes + 6); }
inline std::int16_t pixel_type(const HIS_Header& h) { return read_le_i16(h.bytes + 12); }

inline std::uint32_t image_count(const HIS_Header& h) {
    return read_le_u16(h.bytes + 14) + 65536u * read_le_u16(h.bytes + 16);
}

// The time stamp's eight bytes (22 to 29), not aligned to 8 within the header.
constexpr std::size_t time_stamp_offset = 22;
constexpr std::size_t time_stamp_size = 8;
inline const unsigned char* time_stamp_bytes(const HIS_Header& h) { return h.bytes + time_stamp_offset; }

// The IEEE 754 double whose little-endian encoding is the eight bytes at p.
inline double read_le_f64(const unsigned char* p) {
    // Spelled out, so that the compiler makes it one load where the machine is little-endian.
    const std::uint64_t bits = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
                               std::uint64_t{p[3]} << 24 | std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 |
                               std::uint64_t{p[6]} << 48 | std::uint64_t{p[7]} << 56;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bits per pixel that the summary line states for a pixel type; 0 for types without one.
inline int pixel_depth_bits(int type) {
    switch (type) {
        case pixel_type_8bit: return 8;
        case pixel_type_16bit: return 16;
        case pixel_type_32bit: return 32;
        case pixel_type_12bit: return 12;
        default: return 0;
    }
}

// Number of pixel-data items of a record of this type and these dimensions: one per pixel for
// types 0, 2 and 3, bytes for type 6 (one and a half per pixel, an odd half byte dropped), none
// otherwise. Computed in 64 bits so that no 16-bit dimensions can overflow; the result always
// fits 32 bits.
inline std::int64_t sample_count(int type, std::int16_t w, std::int16_t h) {
    switch (type) {
        case pixel_type_8bit:
        case pixel_type_16bit:
        case pixel_type_32bit: return std::int64_t{w} * h;
        case pixel_type_12bit: return std::int64_t{w} * 3 * h / 2;
        default: return 0;
    }
}

// Size in bytes of one pixel-data item of this type; 0 for types whose pixel data is not read.
inline int pixel_item_size(int type) {
    switch (type) {
        case pixel_type_8bit: return 1;
        case pixel_type_16bit: return 2;
        case pixel_type_32bit: return 4;
        case pixel_type_12bit: return 1;
        default: return 0;
    }
}

}  // namespace quendrel
