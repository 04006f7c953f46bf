// UTF-8 by hand, for the text the report reads (UTF-16 turned into UTF-8) and writes (names in
// the picture's XML).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendrel {

constexpr std::uint32_t replacement_character = 0xFFFD;

void append_utf8(std::uint32_t character, std::string* out);

// The character that starts at `at` and its length in bytes; U+FFFD (length 1) for a byte that
// starts no well-formed character.
std::uint32_t next_utf8_character(const std::string& text, std::size_t at, std::size_t* length);

}  // namespace quendrel
