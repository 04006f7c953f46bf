#include "lister/listing_line.h"

#include "output/printf_numbers.h"

namespace quendrel {

// The ordinal takes at most 11 bytes and "%g" at most 13 with its tab, which leaves each double
// its printf_double_capacity within listing_line_capacity.
static_assert(11 + 1 + 13 + 1 + printf_double_capacity + 1 <= listing_line_capacity, "line too short");

std::size_t format_listing_line(char* out, std::uint32_t ordinal, double time, double difference) {
    char* at = put_percent_d(out, static_cast<int>(ordinal));
    *at++ = '\t';
    at = put_percent_g(at, time);
    *at++ = '\t';
    at = put_percent_lf(at, difference);
    *at++ = '\n';
    return std::size_t(at - out);
}

}  // namespace quendrel
