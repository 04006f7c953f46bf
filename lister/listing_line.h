// One line of the listing: "%d\t%g\t%lf\n" with the ordinal, the time and its difference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendrel {

// Room for the longest line: "%lf" of the largest double has 309 integer digits.
constexpr std::size_t listing_line_capacity = 512;

// Writes the line into `out` (listing_line_capacity bytes, no terminator) and returns its
// length. Byte for byte what printf("%d\t%g\t%lf\n", ...) writes, at a fraction of the cost.
std::size_t format_listing_line(char* out, std::uint32_t ordinal, double time, double difference);

}  // namespace quendrel
