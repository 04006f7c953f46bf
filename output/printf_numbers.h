// "%d", "%g" and "%lf", byte for byte as the C library prints them (doubles round half to even
// on their exact binary value), without its cost for the values a listing meets. Each function
// writes its text at `at` and returns where it ends; no terminator is written.
#pragma once

#include <cstddef>

namespace quendrel {

// Room for the longest double: "%lf" of the largest one has 309 integer digits.
constexpr std::size_t printf_double_capacity = 320;

// Needs 11 bytes of room.
char* put_percent_d(char* at, int value);

// Each needs printf_double_capacity bytes of room.
char* put_percent_g(char* at, double value);
char* put_percent_lf(char* at, double value);

}  // namespace quendrel
