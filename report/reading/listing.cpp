#include "report/reading/listing.h"

#include <algorithm>

#include "report/text/text_encoding.h"

namespace quendrel {

namespace {

// Room for the images the summary states, at once: a long listing's arrays are not grown and
// copied while it is read.
void reserve_images(Listing* listing, std::size_t images) {
    listing->decoded.reserve(images);
    listing->differences_us.reserve(images);
    listing->times_s.reserve(images);
    listing->time_digit_powers.reserve(images);
}

void break_listing(Listing* listing, const std::string& why) { listing->broken = why; }

// The start of a line, quoted for a message: a zero byte does not end it, and control bytes are
// written as \xNN, so that nothing reaches a terminal raw.
std::string quoted_excerpt(std::string_view text) {
    constexpr std::size_t most = 60;
    return "\"" + escaped_bytes(text.substr(0, most)) + (text.size() > most ? "...\"" : "\"");
}

std::string after_image(const Listing& listing) {
    const std::int64_t n = images_listed(listing);
    return n == 0 ? "before any image" : "after image " + std::to_string(n);
}

// A restart of quendrel's (image 1 again, a second summary, "reading" line or failed opening).
void second_listing(Listing* listing) { break_listing(listing, "a second listing starts " + after_image(*listing)); }

// Whatever starts a listing (its summary, its "reading" line, its first image) after a listing
// has begun is a second one.
bool listing_has_begun(const Listing& listing) {
    return listing.has_reading || images_listed(listing) > 0 || listing.end != end_none;
}

void take_image(Listing* listing, const Listing_Line& line) {
    const std::int64_t listed = images_listed(*listing);
    if (listing->end != end_none) return break_listing(listing, "an image follows the listing's end line");
    if (line.ordinal != listed + 1) {
        if (line.ordinal == 1) return second_listing(listing);
        if (line.ordinal <= listed || line.ordinal > most_images)
            return break_listing(listing,
                                 "image " + std::to_string(line.ordinal) + " follows " +
                                     (listed == 0 ? std::string("no image") : "image " + std::to_string(listed)));
        // The lines of the images between are damaged or missing: the images were listed all the
        // same, without a time, and the spans across them cannot be measured.
        if (listing->skipped_images == 0) listing->first_skipped = listed + 1;
        listing->skipped_images += line.ordinal - listed - 1;
        for (std::int64_t image = listed + 1; image < line.ordinal; ++image) {
            listing->decoded.push_back(false);
            listing->differences_us.push_back(unmeasurable);
            listing->times_s.push_back(0);
            listing->time_digit_powers.push_back(exact_time);
        }
    }
    if (listed == most_images) return break_listing(listing, "more than 1000000 images");
    if (!line.is_number && listing->non_finite_images++ == 0) {
        listing->first_non_finite = line.ordinal;
        listing->first_non_finite_text = std::string(line.values_text);
    }
    listing->decoded.push_back(line.is_number && !listing->scratch_failure_pending);
    listing->differences_us.push_back(line.difference_us);
    listing->times_s.push_back(line.time_s);
    listing->time_digit_powers.push_back(static_cast<signed char>(
        line.time_digit_power == exact_time ? exact_time : std::clamp(line.time_digit_power, -127, 127)));
    listing->scratch_failure_pending = false;
}

void take_end(Listing* listing, End_Kind end, int code) {
    // The failed first opening is followed by its head error, -20: one end, once.
    if (listing->end == end_head_error && listing->end_code == cannot_open_code && end == end_head_error &&
        code == cannot_open_code && !listing->opening_failure_ended) {
        listing->opening_failure_ended = true;
        return;
    }
    if (listing->end != end_none) return break_listing(listing, "a second end line " + after_image(*listing));
    listing->end = end;
    listing->end_code = code;
}

void take(Listing* listing, const Listing_Line& line) {
    switch (line.kind) {
        case line_image: return take_image(listing, line);
        case line_scratch_failure:
            listing->scratch_failure_pending = true;
            ++listing->scratch_failures[line.scratch_step - scratch_open];
            return;
        case line_summary:
            if (listing->has_summary || listing_has_begun(*listing)) return second_listing(listing);
            listing->has_summary = true;
            listing->stated_count = std::max<std::int64_t>(line.stated_images, 0);
            reserve_images(listing, std::size_t(std::min(listing->stated_count, most_images)));
            return;
        case line_reading:
            if (listing_has_begun(*listing)) return second_listing(listing);
            listing->has_reading = true;
            listing->name = std::string(line.name);
            return;
        case line_end:
            return take_end(listing,
                            line.code == -1    ? end_normal
                            : line.code == -25 ? end_read_error
                                               : end_damaged,
                            line.code);
        case line_head_error:
            if (images_listed(*listing) > 0)
                return break_listing(listing, "a head error follows image " + std::to_string(images_listed(*listing)));
            return take_end(listing, end_head_error, line.code);
        case line_cannot_open:
            if (!listing->has_reading) {
                // A second failed opening is a second run of quendrel's.
                if (listing->end != end_none) return second_listing(listing);
                listing->name = std::string(line.name);
                return take_end(listing, end_head_error, cannot_open_code);
            }
            if (images_listed(*listing) > 0) return break_listing(listing, "a failed opening follows the images");
            return take_end(listing, end_reopen_failed, cannot_reopen_code);
        case line_usage:
            if (listing_has_begun(*listing)) return break_listing(listing, "a usage line " + after_image(*listing));
            return take_end(listing, end_no_file, 0);
        case line_done: listing->limit_reached = true; return;
        case line_write_error: listing->write_error = std::string(line.name); return;
        case line_message: return;
        case line_unknown: return;
    }
}

}  // namespace

void take_line(Listing* listing, std::string_view text) {
    ++listing->lines;
    for (;;) {
        if (!listing->broken.empty()) return;
        const Listing_Line line = classify_line(text);
        if (line.kind == line_unknown && listing->unknown_lines++ < 3)
            listing->first_unknown.push_back("line " + std::to_string(listing->lines) + ": " + quoted_excerpt(text));
        if (line.kind != line_unknown) listing->known_lines = true;
        take(listing, line);
        // A second listing's first line runs into an end line, which has no line end of its own.
        if (line.rest.empty()) return;
        text = line.rest;
    }
}

std::optional<int> listed_exit_code(const Listing& listing) {
    if (listing.end == end_reopen_failed) return cannot_reopen_code;
    if (listing.end != end_none || !listing.write_error.empty()) return -1;
    if (listing.limit_reached || images_listed(listing) == most_images) return 0;
    return std::nullopt;
}

}  // namespace quendrel
