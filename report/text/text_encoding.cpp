/*
 * Writes code points as UTF-8, reads UTF-8 back one checked character at a time, decodes UTF-16LE
 * in pieces, and escapes text for messages, XML, JSON and URLs. shown_name, xml_text and
 * json_string walk their input with next_utf8_character. For a byte that starts no well-formed
 * character, that function returns U+FFFD with length 1, so each loop always moves forward. A
 * Utf16_Decoder carries a leftover odd byte and a pending high surrogate from one decode_utf16le
 * call to the next. finish_utf16le must come last: it flushes what is left and resets the decoder.
 */
#include "report/text/text_encoding.h"

#include <cstdio>

namespace quendrel {

// The byte count follows from the range of the character. For example, U+00E9 gives 0xC0|(0xE9>>6)
// = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// `at` must be below text.size(). The length stays 1 unless a whole well-formed sequence is found.
// The lead ranges leave out 0xC0 and 0xC1, which can only start overlong forms, and everything
// from 0xF5 up.
std::uint32_t next_utf8_character(const std::string& text, std::size_t at, std::size_t* length) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    *length = 1;
    std::size_t size = 0;
    std::uint32_t c = 0, least = 0;
    if (lead < 0x80) return lead;
    if (lead >= 0xC2 && lead <= 0xDF)
        size = 2, c = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        size = 3, c = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        size = 4, c = lead & 0x07, least = 0x10000;
    else
        return replacement_character;
    // Checking the length first keeps the continuation reads inside the text: a sequence cut off
    // at the end gives U+FFFD of length 1.
    if (at + size > text.size()) return replacement_character;
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return replacement_character;
        c = (c << 6) | (next & 0x3F);
    }
    // `least` rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. ED A0 80 gives
    // 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, which is above the last code point.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return replacement_character;
    *length = size;
    return c;
}

namespace {

// A high surrogate is held in the decoder until the next unit shows whether it is paired. Zero
// means nothing is held, since no high surrogate is zero.
void decode_unit(Utf16_Decoder* decoder, std::uint32_t unit, std::string* out) {
    if (decoder->high_surrogate != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(0x10000 + ((decoder->high_surrogate - 0xD800) << 10) + (unit - 0xDC00), out);
            decoder->high_surrogate = 0;
            return;
        }
        // A high surrogate followed by anything else becomes U+FFFD. The unit itself is not
        // dropped: it falls through and is handled below on its own.
        append_utf8(replacement_character, out);
        decoder->high_surrogate = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        decoder->high_surrogate = unit;
    } else {
        // A low surrogate with no high one before it is unpaired, so it becomes U+FFFD.
        append_utf8(unit >= 0xDC00 && unit <= 0xDFFF ? replacement_character : unit, out);
    }
}

}  // namespace

void decode_utf16le(Utf16_Decoder* decoder, const unsigned char* bytes, std::size_t size, std::string* out) {
    std::size_t at = 0;
    // The byte kept from the previous piece is the low byte of its unit, and this piece's first
    // byte is the high byte.
    if (decoder->has_odd_byte && size > 0) {
        decode_unit(decoder, std::uint32_t(decoder->odd_byte) | (std::uint32_t(bytes[0]) << 8), out);
        decoder->has_odd_byte = false;
        at = 1;
    }
    // Only whole pairs are taken here; a lone last byte is kept for the next piece.
    for (; at + 1 < size; at += 2)
        decode_unit(decoder, std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8), out);
    if (at < size) {
        decoder->odd_byte = bytes[at];
        decoder->has_odd_byte = true;
    }
}

void finish_utf16le(Utf16_Decoder* decoder, std::string* out) {
    // A held high surrogate or odd byte at the end of input gives one U+FFFD. The reset lets the
    // decoder be used again.
    if (decoder->high_surrogate != 0 || decoder->has_odd_byte) append_utf8(replacement_character, out);
    *decoder = Utf16_Decoder();
}

namespace {

void append_hex_byte(unsigned char c, std::string* out) {
    static const char hex[] = "0123456789abcdef";
    *out += "\\x";
    *out += hex[c >> 4];
    *out += hex[c & 15];
}

}  // namespace

// Works byte by byte without decoding UTF-8, so bytes from 0x80 up pass unchanged. The backslash
// is doubled so that a literal "\x41" in the text cannot pass for an escape.
std::string escaped_bytes(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7F)
            append_hex_byte(c, &out);
        else
            out += byte;
    }
    return out;
}

std::string shown_name(std::string_view name) {
    const std::string text(name);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        // A real U+FFFD in the text is three bytes and is kept as it is. Only a byte that starts
        // no character (U+FFFD with length 1) is written as \xNN.
        const std::uint32_t c = next_utf8_character(text, at, &length);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c == replacement_character && length == 1))
            for (std::size_t i = 0; i < length; ++i) append_hex_byte(static_cast<unsigned char>(text[at + i]), &out);
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string xml_text(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        std::uint32_t c = next_utf8_character(text, at, &length);
        at += length;
        // Every C0 control except tab, line feed and carriage return included, becomes U+FFFD, as
        // do U+FFFE and U+FFFF. The apostrophe is not escaped, which is enough inside
        // double-quoted attributes.
        if ((c < 0x20 && c != '\t') || c == 0xFFFE || c == 0xFFFF) c = replacement_character;
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            append_utf8(c, &out);
    }
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const std::uint32_t c = next_utf8_character(text, at, &length);
        at += length;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else {
            append_utf8(c, &out);
        }
    }
    return out + "\"";
}

// Each byte of a multibyte name is encoded on its own, so a space becomes %20 and "é" becomes two
// %XX triples.
std::string url_name(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

}  // namespace quendrel
