// Text encoding in one place, by hand: UTF-8 checked and written, UTF-16LE decoded (listings saved
// by PowerShell), and text escaped for messages, XML (the picture and the night's page), JSON and URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrel {

constexpr std::uint32_t replacement_character = 0xFFFD;

void append_utf8(std::uint32_t character, std::string* out);

// The character that starts at `at` and its length in bytes; U+FFFD (length 1) for a byte that
// starts no well-formed character.
std::uint32_t next_utf8_character(const std::string& text, std::size_t at, std::size_t* length);

// UTF-16LE to UTF-8, piece by piece: a character may be split between pieces. Unpaired
// surrogates become U+FFFD.
struct Utf16_Decoder {
    unsigned char odd_byte = 0;
    bool has_odd_byte = false;
    std::uint32_t high_surrogate = 0;
};
void decode_utf16le(Utf16_Decoder* decoder, const unsigned char* bytes, std::size_t size, std::string* out);
// At the end of the input: what is left over is not a whole character.
void finish_utf16le(Utf16_Decoder* decoder, std::string* out);

// Text with no control byte left raw, for a message or a terminal: each byte below 0x20 (a zero
// byte too) and DEL as \xNN, a backslash doubled.
std::string escaped_bytes(std::string_view text);

// A name (an input's, a folder's) as the report shows it: a tab, a line feed and a carriage return
// as \t, \n and \r, every other control character (C0, DEL, C1) and every byte that is not UTF-8
// as \xNN, each of its bytes; backslashes as they are, as a Windows path has them.
std::string shown_name(std::string_view name);

// Text as XML character data: markup characters escaped, bytes that are not UTF-8 and characters
// that XML does not allow replaced by U+FFFD.
std::string xml_text(const std::string& text);

// Text as a JSON string, quotes included: bytes that are not UTF-8 replaced by U+FFFD.
std::string json_string(const std::string& text);

// A file's name as a relative URL: every byte but ASCII letters, digits and "-._~" as %XX, so that
// no character of it is read as the URL's own ("#", "?", "%", "/", spaces, ...).
std::string url_name(const std::string& name);

}  // namespace quendrel
