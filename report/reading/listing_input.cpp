/*
 * Turns a listing's raw bytes, which arrive in pieces of any size, into whole lines for take_line.
 * The first one to three bytes wait in the reader's held array until they settle the encoding (a
 * UTF-8 or UTF-16LE byte order mark, else plain UTF-8) and whether the input starts like a HIS
 * record; UTF-16LE pieces are decoded into the reader's buffer before splitting. An unfinished
 * line waits in the reader's carry between pieces; past 1 MiB it is dropped and a placeholder is
 * passed on in its place. feed_listing must see every piece in order, then finish_listing once;
 * read_listing does this for a handle and can draw a throttled image count on standard error.
 */
#include "report/reading/listing_input.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "report/text/text_encoding.h"

namespace quendrel {

namespace {

// Each read asks for 256 KiB; a piece may end anywhere, inside a line or inside a UTF-16
// character.
constexpr std::size_t read_size = std::size_t(1) << 18;
// A longer line is nothing quendrel writes; it is counted without being kept.
constexpr std::size_t longest_line = std::size_t(1) << 20;

// An overlong line still goes on, as a fixed placeholder, so it is counted with its line number,
// as an unknown line.
void take_whole_line(Listing* listing, std::string_view line, bool overlong) {
    if (overlong) line = "(a line longer than 1 MiB)";
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(listing, line);
}

// Once a line passes 1 MiB its text is dropped and only the flag is kept until its LF comes, so
// the carry never grows beyond longest_line.
void keep_part(Listing_Reader* reader, const char* text, std::size_t size) {
    if (reader->overlong) return;
    if (reader->carry.size() + size > longest_line) {
        reader->overlong = true;
        reader->carry.clear();
        return;
    }
    reader->carry.append(text, size);
}

// Lines out of pieces of text: a line may be split between pieces.
void take_text(Listing_Reader* reader, Listing* listing, const char* text, std::size_t size) {
    const char* const end = text + size;
    while (text < end) {
        const char* line_end = static_cast<const char*>(std::memchr(text, '\n', std::size_t(end - text)));
        if (line_end == nullptr) {
            keep_part(reader, text, std::size_t(end - text));
            return;
        }
        // A line lying whole in this piece is taken straight from the buffer without a copy;
        // otherwise its start is in carry and this piece's part is appended first.
        if (reader->carry.empty() && !reader->overlong) {
            take_whole_line(listing, std::string_view(text, std::size_t(line_end - text)), false);
        } else {
            keep_part(reader, text, std::size_t(line_end - text));
            take_whole_line(listing, reader->carry, reader->overlong);
            reader->carry.clear();
            reader->overlong = false;
        }
        text = line_end + 1;
    }
}

void take_bytes(Listing_Reader* reader, Listing* listing, const unsigned char* bytes, std::size_t size) {
    if (reader->encoding == Listing_Reader::utf16le) {
        // The buffer is cleared for every piece; what a split character or line needs across
        // pieces is kept by the decoder and by carry.
        reader->decoded.clear();
        decode_utf16le(&reader->decoder, bytes, size, &reader->decoded);
        take_text(reader, listing, reader->decoded.data(), reader->decoded.size());
    } else {
        take_text(reader, listing, reinterpret_cast<const char*>(bytes), size);
    }
}

// Decides the encoding from the bytes held so far, at the end of the input if `last`; returns
// false while it cannot yet.
bool decide_encoding(Listing_Reader* reader, Listing* listing, bool last) {
    const unsigned char* held = reader->held;
    const std::size_t size = reader->held_size;
    // The HIS check looks at the raw first two bytes, before any byte order mark is removed.
    if (size >= 2 && held[0] == 'I' && held[1] == 'M') listing->starts_as_his = true;
    // A byte order mark decides; two or three bytes may come in separate reads.
    if (!last && size < 3 && (size == 0 || held[0] == 0xEF || held[0] == 0xFF) &&
        !(size == 2 && held[0] == 0xFF && held[1] == 0xFE))
        return false;
    // After 0xEF the decision waits for three bytes; after 0xFF, for two if they are FF FE, else
    // three; a lone 'I' waits one more byte so the HIS check sees two.
    if (!last && size == 1 && held[0] == 'I') return false;  // a HIS record's "IM", maybe
    // The byte order mark's length, left out of the text; without a mark every held byte is text.
    std::size_t skip = 0;
    if (size >= 3 && held[0] == 0xEF && held[1] == 0xBB && held[2] == 0xBF) {
        reader->encoding = Listing_Reader::utf8;
        skip = 3;
    } else if (size >= 2 && held[0] == 0xFF && held[1] == 0xFE) {
        reader->encoding = Listing_Reader::utf16le;
        skip = 2;
    } else {
        reader->encoding = Listing_Reader::utf8;
    }
    // The held bytes take the same path as later pieces, so a line begun in them continues in
    // carry.
    take_bytes(reader, listing, held + skip, size - skip);
    reader->held_size = 0;
    return true;
}

// The count of images read so far on a terminal's standard error, rewritten in place.
struct Progress {
    bool shown = false;
    // Starting at construction, nothing is drawn in the first 250 ms, so a short read leaves the
    // terminal untouched.
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

void show_progress(Progress* progress, const Listing& listing, bool final) {
    const auto now = std::chrono::steady_clock::now();
    if (final) {
        // Fifty spaces between two carriage returns blank the count's line, only when it was drawn
        // at all.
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

void feed_listing(Listing_Reader* reader, Listing* listing, const unsigned char* bytes, std::size_t size) {
    // Bytes go one at a time into held until the encoding is settled; a full held forces the
    // decision, so this loop ends within three bytes.
    while (reader->encoding == Listing_Reader::undecided && size > 0) {
        if (reader->held_size < sizeof reader->held) {
            reader->held[reader->held_size++] = *bytes++;
            --size;
        }
        if (!decide_encoding(reader, listing, reader->held_size == sizeof reader->held)) continue;
    }
    if (size > 0) take_bytes(reader, listing, bytes, size);
}

void finish_listing(Listing_Reader* reader, Listing* listing) {
    // An input of fewer than three bytes is decided here; an empty one becomes UTF-8 and yields no
    // line.
    if (reader->encoding == Listing_Reader::undecided) decide_encoding(reader, listing, true);
    if (reader->encoding == Listing_Reader::utf16le) {
        reader->decoded.clear();
        // Whatever the decoder still holds at the end goes through take_text like any piece.
        finish_utf16le(&reader->decoder, &reader->decoded);
        take_text(reader, listing, reader->decoded.data(), reader->decoded.size());
    }
    // The last line needs no LF, since quendrel's end lines have none; after a final LF the carry
    // is empty and no empty line is added.
    if (!reader->carry.empty() || reader->overlong) take_whole_line(listing, reader->carry, reader->overlong);
    reader->carry.clear();
    reader->overlong = false;
}

bool read_listing(int handle, Listing* listing, bool progress) {
    std::vector<unsigned char> bytes(read_size);
    Listing_Reader reader;
    Progress shown;
    for (;;) {
        const std::int64_t got = read_some(handle, bytes.data(), bytes.size());
        // A read error returns at once, without finish_listing, so a line still in carry is not
        // taken.
        if (got < 0) return false;
        if (got == 0) break;
        feed_listing(&reader, listing, bytes.data(), std::size_t(got));
        if (progress) show_progress(&shown, *listing, false);
    }
    finish_listing(&reader, listing);
    if (progress) show_progress(&shown, *listing, true);
    return true;
}

}  // namespace quendrel
