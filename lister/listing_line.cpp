#include "lister/listing_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quendrel {

namespace {

// to_chars with a precision follows printf's %g and %f; infinities and NaNs, whose spelling is
// the C library's own, go through printf itself.
char* put_double(char* at, char* end, double value, std::chars_format format, const char* c_format) {
    if (!std::isfinite(value)) return at + std::snprintf(at, std::size_t(end - at), c_format, value);
    return std::to_chars(at, end, value, format, 6).ptr;
}

}  // namespace

std::size_t format_listing_line(char* out, std::uint32_t ordinal, double time, double difference) {
    char* const end = out + listing_line_capacity;
    char* at = std::to_chars(out, end, static_cast<int>(ordinal)).ptr;
    *at++ = '\t';
    at = put_double(at, end, time, std::chars_format::general, "%g");
    *at++ = '\t';
    at = put_double(at, end, difference, std::chars_format::fixed, "%lf");
    *at++ = '\n';
    return std::size_t(at - out);
}

}  // namespace quendrel
