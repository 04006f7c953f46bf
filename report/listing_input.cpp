/*
 * Reads a listing from a handle in blocks of 256 KiB, decides its encoding once from a byte order
 * mark at its start, and hands each finished line to take_line. UTF-8 text, with or without its
 * mark, goes straight to the line splitter. UTF-16LE text is first turned into UTF-8 by a decoder
 * that keeps an odd byte and a high surrogate from one read to the next. The splitter carries a
 * line's unfinished start across blocks and puts a short note in place of any line over 1 MiB.
 * When asked, a count of images read is rewritten on standard error at most every quarter second
 * and blanked at the end.
 */
#include "report/listing_input.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "report/utf8_text.h"

namespace quendrel {

namespace {

// The bytes held while a mark is undecided sit at the buffer's start, so the next read fills only
// the room left behind them.
constexpr std::size_t read_size = std::size_t(1) << 18;
// A longer line is nothing quendrel writes; it is counted without being kept.
constexpr std::size_t longest_line = std::size_t(1) << 20;

// Turns one UTF-16 unit into UTF-8. A pending high surrogate followed by a low one makes one
// character: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
void decode_unit(Utf16_Decoder* decoder, std::uint32_t unit, std::string* out) {
    if (decoder->high_surrogate != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(0x10000 + ((decoder->high_surrogate - 0xD800) << 10) + (unit - 0xDC00), out);
            decoder->high_surrogate = 0;
            return;
        }
        // A high surrogate followed by anything other than a low one becomes a replacement
        // character, and the new unit is then taken on its own below.
        append_utf8(replacement_character, out);
        decoder->high_surrogate = 0;
    }
    // A high surrogate waits for its partner, which may arrive in the next call.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        decoder->high_surrogate = unit;
    } else {
        // A low surrogate with no high one before it is replaced.
        append_utf8(unit >= 0xDC00 && unit <= 0xDFFF ? replacement_character : unit, out);
    }
}

// Lines out of pieces of text: a line may be split between pieces.
struct Line_Splitter {
    // The start of a line whose end has not come yet; empty when the last piece ended on a line
    // end.
    std::string carry;
    // Set once the carried part would pass longest_line; the rest of that line is dropped until
    // its newline.
    bool overlong = false;
};

// A line ended by CR LF loses its CR, so both kinds of line end give the same text.
void take_whole_line(Listing* listing, std::string_view line, bool overlong) {
    if (overlong) line = "(a line longer than 1 MiB)";
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(listing, line);
}

void keep_part(Line_Splitter* splitter, const char* text, std::size_t size) {
    if (splitter->overlong) return;
    // Past 1 MiB the carry is freed and the line is only marked, so memory stays bounded however
    // long a line runs.
    if (splitter->carry.size() + size > longest_line) {
        splitter->overlong = true;
        splitter->carry.clear();
        return;
    }
    splitter->carry.append(text, size);
}

void take_text(Line_Splitter* splitter, Listing* listing, const char* text, std::size_t size) {
    const char* const end = text + size;
    while (text < end) {
        // memchr finds the next newline in the bytes left; none means the rest is the start of a
        // line still to be ended.
        const char* line_end = static_cast<const char*>(std::memchr(text, '\n', std::size_t(end - text)));
        if (line_end == nullptr) {
            keep_part(splitter, text, std::size_t(end - text));
            return;
        }
        // A line lying wholly inside this piece is passed as a view into it, without being copied
        // into carry.
        if (splitter->carry.empty() && !splitter->overlong) {
            take_whole_line(listing, std::string_view(text, std::size_t(line_end - text)), false);
        } else {
            keep_part(splitter, text, std::size_t(line_end - text));
            take_whole_line(listing, splitter->carry, splitter->overlong);
            splitter->carry.clear();
            splitter->overlong = false;
        }
        // Steps over the newline; a piece that ends right after one leaves carry empty.
        text = line_end + 1;
    }
}

// The count of images read so far on a terminal's standard error, rewritten in place.
struct Progress {
    bool shown = false;
    // The first count is drawn at least 250 ms after the Progress is made, because last starts at
    // its creation.
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

void show_progress(Progress* progress, const Listing& listing, bool final) {
    const auto now = std::chrono::steady_clock::now();
    if (final) {
        // The final call blanks the count with spaces only when one was drawn, and leaves the
        // cursor at the line's start.
        if (progress->shown) put_err("\r                                                  \r");
        return;
    }
    if (now - progress->last < std::chrono::milliseconds(250)) return;
    progress->last = now;
    progress->shown = true;
    const std::string text = "\rquendrel-report: " + std::to_string(images_listed(listing)) + " images read";
    put_err(text.c_str());
}

}  // namespace

void decode_utf16le(Utf16_Decoder* decoder, const unsigned char* bytes, std::size_t size, std::string* out) {
    std::size_t at = 0;
    // A byte kept from the last call is joined with this call's first byte as the unit's low byte;
    // the bytes 0x41 0x00 give 'A'.
    if (decoder->has_odd_byte && size > 0) {
        decode_unit(decoder, std::uint32_t(decoder->odd_byte) | (std::uint32_t(bytes[0]) << 8), out);
        decoder->has_odd_byte = false;
        at = 1;
    }
    for (; at + 1 < size; at += 2)
        decode_unit(decoder, std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8), out);
    // A lone byte left at the end waits for the next call, so reads may split a unit anywhere.
    if (at < size) {
        decoder->odd_byte = bytes[at];
        decoder->has_odd_byte = true;
    }
}

void finish_utf16le(Utf16_Decoder* decoder, std::string* out) {
    // One replacement character stands for whatever was pending, even when both a surrogate and a
    // byte were; the reset readies the decoder for another input.
    if (decoder->high_surrogate != 0 || decoder->has_odd_byte) append_utf8(replacement_character, out);
    *decoder = Utf16_Decoder();
}

// Returns false on a read error, with the lines read so far already taken; true once a read of
// zero bytes has ended the input.
bool read_listing(int handle, Listing* listing, bool progress) {
    std::vector<unsigned char> bytes(read_size);
    std::size_t held = 0;  // bytes at the start whose encoding is not decided yet
    enum { undecided, utf8, utf16le } encoding = undecided;
    Utf16_Decoder decoder;
    std::string decoded;
    Line_Splitter splitter;
    Progress shown;
    for (;;) {
        const std::int64_t got = read_some(handle, bytes.data() + held, bytes.size() - held);
        if (got < 0) return false;
        std::size_t size = held + std::size_t(got);
        const unsigned char* text = bytes.data();
        if (encoding == undecided) {
            // A byte order mark decides; two or three bytes may come in separate reads.
            if (got > 0 && size < 3 && (text[0] == 0xEF || text[0] == 0xFF) &&
                !(size == 2 && text[0] == 0xFF && text[1] == 0xFE)) {
                // Fewer than three bytes that could start a mark are held for the next read: EF
                // may begin EF BB BF, and FF may begin FF FE. FF FE on its own is already a whole
                // mark and goes on.
                held = size;
                continue;
            }
            // At end of input (got 0) even a short start is decided as it stands, so the loop
            // cannot wait for bytes forever.
            held = 0;
            if (size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
                encoding = utf8;
                text += 3;
                size -= 3;
            } else if (size >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
                encoding = utf16le;
                text += 2;
                size -= 2;
            } else {
                // No mark means UTF-8, so UTF-16 text without its mark is read as UTF-8.
                encoding = utf8;
            }
        }
        if (encoding == utf16le) {
            decoded.clear();
            // At end of input, pending decoder state becomes text before the last line is taken.
            if (got == 0) {
                finish_utf16le(&decoder, &decoded);
            } else {
                decode_utf16le(&decoder, text, size, &decoded);
            }
            take_text(&splitter, listing, decoded.data(), decoded.size());
        } else {
            take_text(&splitter, listing, reinterpret_cast<const char*>(text), size);
        }
        // The zero-byte read has already flushed the decoder above; progress is not drawn for that
        // pass.
        if (got == 0) break;
        if (progress) show_progress(&shown, *listing, false);
    }
    // The last line may have no line end: quendrel's end lines have none.
    if (!splitter.carry.empty() || splitter.overlong) take_whole_line(listing, splitter.carry, splitter.overlong);
    // Blanks the count so that later output starts on a clean line.
    if (progress) show_progress(&shown, *listing, true);
    return true;
}

}  // namespace quendrel
