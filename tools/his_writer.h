// Writes HIS files for the tests, the examples and the benchmarks. Knows the record layout on its
// own, so that it checks the reader rather than repeating it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace his_writer {

struct His_Record {
    std::int16_t pixel_type = 2;
    std::int16_t width = 0;
    std::int16_t height = 0;
    double time_stamp = 0.0;
    std::uint32_t image_count = 1;
    std::string comment;
    std::optional<std::int16_t> comment_length;  // stated in the header; default: comment.size()
    std::optional<std::int64_t> pixel_bytes;     // written after the comment; default: natural size
    char magic[2] = {'I', 'M'};
};

// Pixel-data bytes that a record of this type and these dimensions holds (0 for types other
// than 0, 2, 3 and 6, and for a negative size).
std::int64_t natural_pixel_bytes(const His_Record& record);

std::string header_bytes(const His_Record& record);

// The whole record in memory, pixel data as zero bytes.
std::string record_bytes(const His_Record& record);
std::string his_bytes(const std::vector<His_Record>& records);

// Appends a record to a file open for writing; pixel data is skipped over, leaving a hole.
// finish_his_file gives the file its full length (the holes at the end included) and closes it.
bool append_his_record(std::FILE* file, const His_Record& record);
bool finish_his_file(std::FILE* file);

// A complete file: the records, then `tail` (for example a cut-off header).
bool write_his_file(const std::string& path, const std::vector<His_Record>& records, const std::string& tail = {});

}  // namespace his_writer
