#include "output/printf_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quendrel {

namespace {

constexpr std::uint64_t power_of_10[] = {1,       10,       100,       1000,       10000,      100000,
                                         1000000, 10000000, 100000000, 1000000000, 10000000000};

// The largest whole part w for which w * 10^k + 10^k still fits in 64 bits.
constexpr std::uint64_t largest_whole(int k) { return (UINT64_MAX - power_of_10[k]) / power_of_10[k]; }
constexpr std::uint64_t largest_wholes[] = {largest_whole(0), largest_whole(1), largest_whole(2), largest_whole(3),
                                            largest_whole(4), largest_whole(5), largest_whole(6), largest_whole(7),
                                            largest_whole(8), largest_whole(9)};
constexpr std::uint64_t power_of_5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125};

// Below 2^53 every double is an integer plus a fraction that both convert exactly; the integer
// fits a signed 64-bit one, whose conversions are single instructions where unsigned ones are not.
constexpr double two_to_53 = 9007199254740992.0;
constexpr double two_to_63 = 9223372036854775808.0;

// a * 10^k rounded to an integer, half to even, exactly, for finite 0 <= a < 2^53 and
// -10 <= k <= 9. False where that takes more than 64-bit arithmetic (a fraction with bits below
// 2^-63, a result past 2^64): the C library's path is there for those.
bool round_scaled(double a, int k, std::uint64_t* rounded) {
    const std::int64_t whole_signed = static_cast<std::int64_t>(a);
    const std::uint64_t whole = std::uint64_t(whole_signed);
    const double fraction = a - static_cast<double>(whole_signed);  // exact: whole >= a / 2 or whole == 0
    if (k < 0) {
        // Dividing: the fraction only tells an exact half from a little more.
        const std::uint64_t divisor = power_of_10[-k];
        std::uint64_t q = whole / divisor;
        const std::uint64_t r = whole % divisor, half = divisor / 2;
        if (r > half || (r == half && (fraction > 0 || (q & 1) != 0))) ++q;
        *rounded = q;
        return true;
    }
    const std::uint64_t scale = power_of_10[k];
    if (whole > largest_wholes[k]) return false;
    // fraction = f / 2^63 exactly when it has no bits below 2^-63, as when a >= 2^-11 (whose
    // lowest bit is worth at least 2^-63).
    const double f_double = fraction * two_to_63;
    if (a < 0x1p-11 && f_double != std::floor(f_double)) return false;
    const std::uint64_t f = std::uint64_t(static_cast<std::int64_t>(f_double));
    // fraction * 10^k = f * 5^k / 2^(63-k); f * 5^k takes up to 84 bits, as hi:lo.
    const std::uint64_t m = power_of_5[k];
    const std::uint64_t upper = (f >> 32) * m, lower = (f & 0xFFFFFFFFu) * m;
    const std::uint64_t lo = (upper << 32) + lower;
    const std::uint64_t hi = (upper >> 32) + (lo < lower ? 1 : 0);
    const int shift = 63 - k;
    const std::uint64_t q = (hi << (64 - shift)) | (lo >> shift);
    const std::uint64_t r = lo & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    std::uint64_t total = whole * scale + q;
    if (r > half || (r == half && (total & 1) != 0)) ++total;
    *rounded = total;
    return true;
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly `count` digits of `value`, zero-padded on the left, two at a time. Inlined, so
// that each constant count becomes straight code.
[[gnu::always_inline]] inline char* put_digits(char* at, std::uint32_t value, int count) {
    int i = count;
    while (i >= 2) {
        const char* pair = digit_pairs + 2 * (value % 100);
        at[--i] = pair[1];
        at[--i] = pair[0];
        value /= 100;
    }
    if (i == 1) at[0] = char('0' + value % 10);
    return at + count;
}

int digit_count(std::uint64_t value) {
    int count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes a whole number without leading zeros.
char* put_whole(char* at, std::uint64_t value) {
    if (value < 10) {  // the common whole part of a difference
        *at = char('0' + value);
        return at + 1;
    }
    if (value > UINT32_MAX) {
        at = put_whole(at, value / 1000000000);
        return put_digits(at, std::uint32_t(value % 1000000000), 9);
    }
    return put_digits(at, std::uint32_t(value), digit_count(value));
}

// Writes the point and a fraction of `count` digits without its trailing zeros; nothing when the
// fraction is zero.
char* put_fraction(char* at, std::uint32_t value, int count) {
    if (value == 0) return at;
    for (; value % 10 == 0; value /= 10) --count;
    *at++ = '.';
    return put_digits(at, value, count);
}

// The C library's path, through to_chars, which follows printf for every finite value.
char* put_general(char* at, double value, std::chars_format format, const char* c_format) {
    if (!std::isfinite(value)) return at + std::snprintf(at, printf_double_capacity, c_format, value);
    return std::to_chars(at, at + printf_double_capacity, value, format, 6).ptr;
}

// The six significant digits of a > 0 and the decimal exponent x of a rounded to them; false
// where round_scaled cannot do it exactly.
bool six_digits(double a, std::uint64_t* digits, int* x) {
    if (!(a >= 1e-4 && a < two_to_53)) return false;
    // A first guess of the exponent that is off by at most one.
    const std::uint64_t whole = static_cast<std::uint64_t>(a);
    *x = whole > 0 ? digit_count(whole) - 1 : a >= 0.1 ? -1 : a >= 0.01 ? -2 : a >= 0.001 ? -3 : -4;
    for (;;) {
        const int k = 5 - *x;
        if (k > 9 || k < -10 || !round_scaled(a, k, digits)) return false;
        if (*digits < 100000) {
            --*x;
        } else if (*digits > 1000000) {
            ++*x;
        } else {
            if (*digits == 1000000) {  // rounded up to the next power of ten
                *digits = 100000;
                ++*x;
            }
            return true;
        }
    }
}

}  // namespace

char* put_percent_g(char* at, double value) {
    const double a = std::fabs(value);
    std::uint64_t digits = 0;
    int x = 0;
    if (a != 0 && !six_digits(a, &digits, &x)) return put_general(at, value, std::chars_format::general, "%g");
    if (std::signbit(value)) *at++ = '-';
    if (a == 0) {
        *at++ = '0';
        return at;
    }
    // The six digits with the point where x puts it; trailing zeros go, and the point with them
    // when nothing follows it.
    const std::uint32_t six = std::uint32_t(digits);
    if (x >= 6) {
        at = put_digits(at, six / 100000, 1);
        at = put_fraction(at, six % 100000, 5);
        *at++ = 'e';
        *at++ = '+';
        return put_digits(at, std::uint32_t(x), 2);
    }
    if (x >= 0) {
        const std::uint32_t scale = std::uint32_t(power_of_10[5 - x]);
        at = put_digits(at, six / scale, x + 1);
        return put_fraction(at, six % scale, 5 - x);
    }
    *at++ = '0';
    return put_fraction(at, six, 5 - x);
}

char* put_percent_lf(char* at, double value) {
    const double a = std::fabs(value);
    std::uint64_t micro;
    if (!(a < two_to_53) || !round_scaled(a, 6, &micro)) return put_general(at, value, std::chars_format::fixed, "%lf");
    if (std::signbit(value)) *at++ = '-';
    at = put_whole(at, micro / 1000000);
    *at++ = '.';
    return put_digits(at, std::uint32_t(micro % 1000000), 6);
}

char* put_percent_d(char* at, int value) {
    if (value < 0) return std::to_chars(at, at + 11, value).ptr;
    return put_whole(at, std::uint64_t(value));
}

}  // namespace quendrel
