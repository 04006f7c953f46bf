/*
 * Sorts one line of quendrel's output by its exact text and reads its numbers with hand-written
 * parsers. Lines starting with a digit are tried as an image (ordinal, %g time, six-decimal
 * difference) and then as the pixel-type summary; the rest are matched against fixed messages and
 * prefixes. End and head-error codes are read only as far as they go, so text that ran into them
 * comes back as rest for another pass. parse_percent_g keeps the printed precision beside the
 * value, and parse_microseconds reads the difference as an exact integer, saturating instead of
 * wrapping. A line matching nothing stays line_unknown.
 */
#include "report/reading/listing_line.h"

#include <charconv>

namespace quendrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// What a C library prints for a value that is not a finite number: "nan", "-nan", "inf", "-inf"
// (glibc, MinGW), "1.#INF00" or "-1.#IND00" (older Windows runtimes).
bool is_non_finite(std::string_view text) {
    // After an optional sign, the "1.#" form or the first three letters, case folded, decide, so
    // "INF", "nan(ind)" and "infinity" all count.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (starts_with(text, "1.#")) return true;
    if (text.size() < 3) return false;
    const auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const std::string_view word = text.substr(0, 3);
    const char head[3] = {lower(word[0]), lower(word[1]), lower(word[2])};
    const std::string_view start(head, 3);
    return (start == "nan" || start == "inf");
}

// DIGITS, at most `most` of them, as a number; -1 when it is not that.
std::int64_t small_number(std::string_view text, std::size_t most) {
    // The length cap keeps the value well inside 64 bits; the first-digit check rejects the '-'
    // that from_chars takes for a signed type.
    if (text.empty() || text.size() > most) return -1;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !is_digit(text[0])) return -1;
    return value;
}

// One of the codes that can follow a prefix, read as far as it goes: "-1", "-2", or "-2" and one
// digit of `second_digits` (the longest that matches), and what follows it.
struct Code_Match {
    int code = 0;
    std::string_view rest;
};
std::optional<Code_Match> take_code(std::string_view text, std::string_view second_digits) {
    // "-1" is matched on its own, so whatever follows it is rest; e.g. "-23reading x." with "0123"
    // gives -23 and rest "reading x.".
    if (starts_with(text, "-1")) return Code_Match{-1, text.substr(2)};
    if (text.size() >= 3 && starts_with(text, "-2") && second_digits.find(text[2]) != std::string_view::npos)
        return Code_Match{-(20 + (text[2] - '0')), text.substr(3)};
    return std::nullopt;
}

// Each failed check returns a line_unknown result, which lets classify_line try the summary next.
Listing_Line image_line(std::string_view line) {
    Listing_Line result;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return result;
    // Up to 10 digits, no sign; an ordinal of 0 passes here and is judged by the listing.
    const std::int64_t ordinal = small_number(line.substr(0, tab1), 10);
    const std::string_view time = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view difference = line.substr(tab2 + 1);
    if (ordinal < 0) return result;
    const std::optional<Printed_Number> printed = parse_percent_g(time);
    const bool time_finite = printed.has_value();
    // A time that is neither a %g number nor a non-finite word means the line is no image.
    if (!time_finite && !is_non_finite(time)) return result;
    const std::int64_t us = parse_microseconds(difference);
    // This is false only for a non-finite word; any other text parse_microseconds rejects makes
    // the line no image.
    const bool difference_finite = us != unmeasurable || !is_non_finite(difference);  // a number is digits
    if (us == unmeasurable && difference_finite) return result;
    result.kind = line_image;
    result.ordinal = ordinal;
    result.is_number = time_finite && difference_finite;
    // Everything after the first tab, as written, for quoting the first non-finite image.
    result.values_text = line.substr(tab1 + 1);
    result.difference_us = us;
    // A non-finite time leaves time_s at 0 and the digit power at exact_time.
    if (printed) {
        result.time_s = printed->value;
        result.time_digit_power = printed->digit_power;
    }
    return result;
}

// 10 to the power `n`, exactly where a double holds it (|n| <= 22), else as near as repeated
// multiplication gives.
double power_of_ten(int n) {
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Only the magnitude of n is used: a negative n gives 10^-n, and the caller divides by it.
    const int size = n < 0 ? -n : n;
    if (size <= 22) return exact[size];
    double p = exact[22];
    // The loop stops at 10^400, already infinity in a double, so even the largest exponent costs
    // at most 378 multiplications.
    for (int i = 22; i < size && i < 400; ++i) p *= 10;
    return p;
}

}  // namespace

std::optional<Printed_Number> parse_percent_g(std::string_view text) {
    std::size_t at = 0;
    // Only '-' is taken as a sign, and at least one integer digit is needed, so "+1", ".5" and
    // "nan" give none.
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    // The significant digits as one whole number; %g prints at most six, more are read all the same.
    std::int64_t digits = 0;
    int scale = 0;  // value = digits * 10^scale
    int taken = 0;
    bool leading = true;
    const std::size_t integer_from = at;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        if (leading && text[at] == '0') continue;
        leading = false;
        // Eighteen digits always fit in 64 bits; further integer digits only raise scale, so their
        // value is kept as a power of ten.
        if (taken < 18) {
            digits = digits * 10 + (text[at] - '0');
            ++taken;
        } else {
            ++scale;
        }
    }
    if (at == integer_from) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && is_digit(text[at]); ++at) {
            // Zeros before the first significant digit lower scale: in "0.040000" the 0 before the
            // 4 sets scale to -1.
            if (leading && text[at] == '0') {
                --scale;
                continue;
            }
            leading = false;
            // Fraction digits past the eighteenth are dropped, not rounded.
            if (taken < 18) {
                digits = digits * 10 + (text[at] - '0');
                ++taken;
                --scale;
            }
        }
    }
    int exponent = 0;
    // Only a lowercase 'e' starts an exponent; it stops growing once it reaches 10000, so scale
    // plus exponent stays inside an int.
    if (at < text.size() && text[at] == 'e') {
        ++at;
        const bool exponent_negative = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent_from = at;
        for (; at < text.size() && is_digit(text[at]); ++at)
            if (exponent < 10000) exponent = exponent * 10 + (text[at] - '0');
        if (at == exponent_from) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    // Any character left over means the text is not one number.
    if (at != text.size()) return std::nullopt;
    // Every zero ("0", "-0", "0e5") is exact_time, keeping its sign.
    if (digits == 0) return Printed_Number{negative ? -0.0 : 0.0, exact_time};
    // The leading digit's power, and the sixth significant digit's below it (the digits taken
    // start with one that is not 0).
    const int leading_power = scale + exponent + taken - 1;
    // E.g. "0.040000": digits 40000, taken 5, scale -6, so leading power -2, value 40000 / 1e6 =
    // 0.04, digit power -7; "1.5e+09": digits 15, taken 2, scale -1, exponent 9, so leading power
    // 9, value 15 * 1e8, digit power 4.
    const int power = scale + exponent;
    const double magnitude = power >= 0 ? double(digits) * power_of_ten(power) : double(digits) / power_of_ten(-power);
    return Printed_Number{negative ? -magnitude : magnitude, leading_power - 5};
}

std::int64_t parse_microseconds(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    // Exactly six digits must follow one point, with at least one before it.
    if (point == std::string_view::npos || point == 0 || text.size() - point != 7) return unmeasurable;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point) continue;
        // A second point or any other character fails here.
        if (!is_digit(text[i])) return unmeasurable;
        // After an overflow the value stays far_forward while the remaining characters are still
        // checked to be digits; a negative one becomes far_back, which is kept apart from
        // unmeasurable.
        if (value != far_forward &&
            (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, text[i] - '0', &value)))
            value = far_forward;
    }
    if (value == far_forward) return negative ? far_back : far_forward;
    return negative ? -value : value;
}

Listing_Line classify_line(std::string_view line) {
    static constexpr std::string_view failed_delete = "failed to delete temp.dat.";
    // Several of these messages in a row are all removed; the 'f' test skips the compare for most
    // lines.
    while (!line.empty() && line[0] == 'f' && starts_with(line, failed_delete))
        line.remove_prefix(failed_delete.size());

    Listing_Line result;
    if (!line.empty() && is_digit(line[0])) {
        result = image_line(line);
        if (result.kind == line_image) return result;
        // "N bits M images": the summary of the first image's pixel type.
        const std::size_t bits_end = line.find(" bits ");
        if (bits_end != std::string_view::npos && ends_with(line, " images")) {
            const std::int64_t bits = small_number(line.substr(0, bits_end), 2);
            // The count lies between " bits " (6 bytes) and " images" (7): for "16 bits 250
            // images", bits_end is 2, so 18 - 2 - 6 - 7 = 3 bytes from 8 give "250".
            std::string_view count = line.substr(bits_end + 6, line.size() - bits_end - 6 - 7);
            // A negative count is kept negative here; the listing raises it to 0.
            const bool negative = !count.empty() && count[0] == '-';
            if (negative) count.remove_prefix(1);
            const std::int64_t stated = small_number(count, 10);
            // Only 8, 12, 16 or 32 bits make a summary; any other digit-first line stays unknown.
            if ((bits == 8 || bits == 12 || bits == 16 || bits == 32) && stated >= 0) {
                result.kind = line_summary;
                result.stated_images = negative ? -stated : stated;
            }
        }
        return result;
    }
    if (line == "can not open temp.dat" || line == "cannot read" ||
        (line.size() == 23 && starts_with(line, "can not write") && line[13] >= '1' && line[13] <= '8' &&
         line.substr(14) == " temp.dat")) {
        result.kind = line_scratch_failure;
        // Index 8 is 'o' in "can not open" and 'w' in "can not write".
        result.scratch_step = line == "cannot read" ? scratch_read : line[8] == 'o' ? scratch_open : scratch_write;
        return result;
    }
    static constexpr std::string_view end_prefix = "something wrong -- return value is ";
    static constexpr std::string_view head_prefix = "error, read his-head - ";
    if (starts_with(line, end_prefix)) {
        // End lines take -1 and -21 to -25; head errors below take -1 and -20 to -23. A known
        // prefix with any other code stays unknown and is not tried further.
        if (const auto match = take_code(line.substr(end_prefix.size()), "12345")) {
            result.kind = line_end;
            result.code = match->code;
            result.rest = match->rest;
        }
        return result;
    }
    if (starts_with(line, head_prefix)) {
        if (const auto match = take_code(line.substr(head_prefix.size()), "0123")) {
            result.kind = line_head_error;
            result.code = match->code;
            result.rest = match->rest;
        }
        return result;
    }
    // The name is what lies between "reading " and the last '.'; "reading ." gives an empty name.
    if (starts_with(line, "reading ") && ends_with(line, ".") && line.size() >= 9) {
        result.kind = line_reading;
        result.name = line.substr(8, line.size() - 9);
        return result;
    }
    if (starts_with(line, "can not open ") && ends_with(line, " for input")) {
        result.kind = line_cannot_open;
        // 13 bytes of "can not open " and 10 of " for input" are cut off.
        result.name = line.substr(13, line.size() - 13 - 10);
        return result;
    }
    if (line == "Usage is 'quendrel hisfile'.") {
        result.kind = line_usage;
    } else if (line == "done.") {
        result.kind = line_done;
    } else if (starts_with(line, "quendrel: write error: ")) {
        result.kind = line_write_error;
        // The 23 bytes of the prefix are cut off; the rest is quendrel's error text.
        result.name = line.substr(23);
    } else if (line.empty() || line == "EOF in input file (header)" || line == "This is not HIS image file." ||
               line == "Connot allocate memory (HIS_Header.comment)" || line == "EOF found (comment)" ||
               (starts_with(line, " Error reading at ") && small_number(line.substr(18), 10) >= 0)) {
        // These are taken and ignored, yet unlike unknown lines they show the input is quendrel's.
        result.kind = line_message;
    }
    return result;
}

}  // namespace quendrel
