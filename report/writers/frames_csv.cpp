/*
 * Writes the frames table as CSV text, one row per image, from a listing and the frame timing
 * found in it. frames_csv_rows draws each image's frame, open flag, stamp and place from
 * next_image_frame, which advances the shared Frame_Walk. Calls made in chunks therefore continue
 * where the last one stopped. findings_of joins each image's findings with ';' by searching the
 * timing's lists. The number writers build digits by hand instead of going through formatted
 * output.
 */
#include "report/writers/frames_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/writers/report_text.h"

namespace quendrel {

// Six columns, so each row below writes five commas.
const char* const frames_csv_header = "image,frame,frame_open,stamp_s,place_s,finding\n";

namespace {

void add_finding(std::string* finding, const std::string& what) {
    if (!finding->empty()) *finding += ';';
    *finding += what;
}

// The findings of image `image`, from lists sorted by image.
std::string findings_of(const Listing& listing, const Frame_Timing& timing, std::int64_t image) {
    // Findings are joined with ';' in a fixed order, so a row can read "late;undecoded;after gap
    // of 3".
    std::string finding;
    // lower_bound needs `displaced` sorted by image, and each image gets at most one late-or-early
    // finding. A positive offset means late.
    const auto displaced = std::lower_bound(timing.displaced.begin(), timing.displaced.end(), image,
                                            [](const Displaced_Stamp& d, std::int64_t i) { return d.image < i; });
    if (displaced != timing.displaced.end() && displaced->image == image)
        add_finding(&finding, displaced->offset_us > 0 ? "late" : "early");
    if (std::binary_search(timing.repeated.begin(), timing.repeated.end(), image)) add_finding(&finding, "repeated");
    // Images count from 1 and `decoded` from 0, so image 1 is decoded[0].
    if (!listing.decoded[std::size_t(image - 1)]) add_finding(&finding, "undecoded");
    const auto ends_at = [](const Span& s, std::int64_t i) { return s.to < i; };
    // Gaps are searched by their end, so the finding goes on the image right after the gap. `gaps`
    // must be sorted by `to`.
    const auto gap = std::lower_bound(timing.gaps.begin(), timing.gaps.end(), image, ends_at);
    if (gap != timing.gaps.end() && gap->to == image) add_finding(&finding, "after gap of " + number(gap->missing_low));
    for (const Span& step : timing.steps_back)
        if (step.to == image) add_finding(&finding, "after step back");
    // Part 0 starts the recording, so only later parts mark a rate change.
    for (std::size_t p = 1; p < timing.parts.size(); ++p)
        if (timing.parts[p].first_image == image) add_finding(&finding, "rate change");
    return finding;
}

// Digits of a whole number, written by hand: a million rows of them are the table's time.
void put_whole(std::string* out, std::uint64_t n) {
    // A 64-bit value has at most 20 digits, so 24 is enough. The do-while writes "0" for zero.
    char digits[24];
    int at = 24;
    do {
        digits[--at] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out->append(digits + at, std::size_t(24 - at));
}

void put_number(std::string* out, std::int64_t n) {
    if (n < 0) out->push_back('-');
    // Negating in unsigned arithmetic keeps INT64_MIN valid: it yields 9223372036854775808 with no
    // signed overflow.
    put_whole(out, n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n));
}

// Seconds with six decimals from microseconds, as the report prints them everywhere.
void put_seconds(std::string* out, double us) {
    const double rounded = std::round(us);
    // NaN fails the comparison and, like magnitudes of 9e18 or more, goes to seconds_text, which
    // prints "(out of range)".
    if (!(std::fabs(rounded) < 9e18)) {
        *out += seconds_text(us);
        return;
    }
    const std::int64_t whole_us = std::int64_t(rounded);
    const std::uint64_t size = whole_us < 0 ? 0 - std::uint64_t(whole_us) : std::uint64_t(whole_us);
    if (whole_us < 0) out->push_back('-');
    put_whole(out, size / 1000000);
    char fraction[7] = {'.', '0', '0', '0', '0', '0', '0'};
    std::uint64_t part = size % 1000000;
    // For example, -1500000.4 µs rounds to -1500000. Then size is 1500000, the whole part 1 and
    // the fraction 500000, which gives "-1.500000".
    for (int i = 6; i >= 1; --i, part /= 10) fraction[i] = char('0' + part % 10);
    out->append(fraction, 7);
}

}  // namespace

std::string frames_csv_rows(const Listing& listing, const Frame_Timing& timing, Frame_Walk* walk, std::int64_t to) {
    std::string rows;
    const std::int64_t from = std::int64_t(walk->next) + 1;
    // The capacity is a guess of 48 bytes per row, and zero when `to` is before the first image.
    rows.reserve(std::size_t(std::max<std::int64_t>(0, to - from + 1)) * 48);
    for (std::int64_t image = from; image <= to; ++image) {
        const Image_Frame frame = next_image_frame(listing, timing, walk);
        put_number(&rows, image);
        rows += ',';
        if (frame.has_frame) {
            put_number(&rows, frame.frame);
            rows += ',';
            put_number(&rows, frame.open);
        } else {
            rows += ',';
        }
        rows += ',';
        if (frame.has_stamp) put_seconds(&rows, frame.stamp_us);
        rows += ',';
        if (frame.has_place) put_seconds(&rows, frame.place_us);
        rows += ',';
        rows += findings_of(listing, timing, image);
        rows += '\n';
    }
    return rows;
}

}  // namespace quendrel
