/*
 * Checks that quendrel::format_listing_line writes the same bytes as snprintf with "%d\t%g\t%lf\n"
 * for an ordinal, a time and a difference. with_printf and with_formatter turn the same three
 * values into a string each way, and every test compares the two. The tests cover a few fixed
 * lines, then a wide table of edge values, powers of ten with their neighbours and random values,
 * then values built to land exactly on decimal rounding ties. Each comparison loop stops after ten
 * mismatches, so a broken formatter reports a handful of lines rather than hundreds of thousands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "lister/listing_line.h"

namespace {

// The reference line. 1024 bytes is enough even for %lf of DBL_MAX, which prints all 309 integer
// digits before its six decimals.
std::string with_printf(std::uint32_t ordinal, double time, double difference) {
    char line[1024];
    // %d expects an int, hence the cast; the ordinals used here stay at or below 1000000, so the
    // cast never changes them.
    std::snprintf(line, sizeof line, "%d\t%g\t%lf\n", int(ordinal), time, difference);
    return line;
}

std::string with_formatter(std::uint32_t ordinal, double time, double difference) {
    char line[quendrel::listing_line_capacity];
    // The formatter's return value is the byte count it wrote, so the string is built from that
    // length and no terminating zero is needed.
    return std::string(line, quendrel::format_listing_line(line, ordinal, time, difference));
}

// Copying the bits with memcpy reaches doubles that no literal gives, such as NaNs with payloads,
// without breaking aliasing rules.
double from_bits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(ListingLine, KnownLines) {
    EXPECT_EQ(with_formatter(1, 10, 10), "1\t10\t10.000000\n");
    EXPECT_EQ(with_formatter(2, 10.5, 0.5), "2\t10.5\t0.500000\n");
    EXPECT_EQ(with_formatter(3, 11.25, 0.75), "3\t11.25\t0.750000\n");
    // %g switches to exponent form once the decimal exponent is below -4: 0.00001 has exponent -5,
    // so it prints as 1e-05.
    EXPECT_EQ(with_formatter(4, 0.00001, -0.5), "4\t1e-05\t-0.500000\n");
    // 2500000 has exponent 6, which is not below %g's default precision of 6, so it takes exponent
    // form; 1e-7 rounded to six decimals by %lf is 0.000000.
    EXPECT_EQ(with_formatter(5, 2500000, 1e-7), "5\t2.5e+06\t0.000000\n");
    EXPECT_EQ(with_formatter(1000000, -10, -11), "1000000\t-10\t-11.000000\n");
}

// The formatter must be indistinguishable from the C library on every value it can meet.
TEST(ListingLine, MatchesPrintfOnAWideTableOfValues) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  0.1,
                                  1e-4,
                                  9.99995e-5,
                                  0.000099999949,
                                  0.0001,
                                  999999.5,
                                  999999.4999,
                                  999999,
                                  1e6,
                                  123456.5,
                                  1234567,
                                  9.5,
                                  0.95,
                                  2.5,
                                  3.5,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e21,
                                  1e22,
                                  1e100,
                                  1e300,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  -DBL_TRUE_MIN,
                                  5e-7,
                                  4.9999995e-7,
                                  0.0000005,
                                  0.0000015,
                                  0.0000025,
                                  1.0000005,
                                  2.0000005,
                                  1234.5678905,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  from_bits(0x7FF0000000000001ull),
                                  from_bits(0xFFF8000000000001ull)};
    // Every power of ten from the subnormal range to the top of double, times mantissas that sit
    // on or just beside a sixth-digit tie, plus each product's neighbour toward zero and toward
    // large values.
    for (int e = -320; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        for (double m : {1.0, 1.5, 9.999995, 9.9999949, 5.0000005, 123456.5})
            values.insert(values.end(), {p * m, -p * m, std::nextafter(p * m, 0.0), std::nextafter(p * m, 1e308)});
    }
    // A fixed seed makes the random part of the table the same on every run, so a failure can be
    // repeated.
    std::mt19937_64 random(20261212);
    // Raw 64-bit patterns reach every exponent, subnormals, infinities and NaNs with arbitrary
    // payloads.
    for (int i = 0; i < 300000; ++i) values.push_back(from_bits(random()));
    std::uniform_real_distribution<double> near(-2e6, 2e6);
    for (int i = 0; i < 300000; ++i) values.push_back(near(random));

    int mismatches = 0;
    // Each value is printed as the time and the next one as the difference, so most values are
    // checked under both %g and %lf.
    for (std::size_t i = 0; i + 1 < values.size() && mismatches < 10; ++i) {
        // Ordinals cycle from 0 to 1000000, covering one to seven digits.
        const std::uint32_t ordinal = std::uint32_t(i % 1000001);
        const std::string expected = with_printf(ordinal, values[i], values[i + 1]);
        const std::string actual = with_formatter(ordinal, values[i], values[i + 1]);
        if (expected != actual) {
            ++mismatches;
            ADD_FAILURE() << "expected " << expected << " got " << actual;
        }
    }
}

// The values where exact decimal rounding goes wrong first: exact halves at every scale the fast
// path rounds at (a half at 10^-k is an odd multiple of 2^-(k+1)), halves of six significant
// digits in large numbers, the edges of the range it covers, and fractions too fine for it.
TEST(ListingLine, MatchesPrintfWhereRoundingIsHardest) {
    std::vector<double> values;
    std::mt19937_64 random(5);
    for (int n = 1; n <= 64; ++n) {
        for (int i = 0; i < 400; ++i) {
            // % binds tighter than |, so this keeps the low bits and then forces the number odd.
            // The cap of 52 bits keeps it exactly representable. With n = 1 and odd = 7, the value
            // is 3.5, a tie at the integer.
            const double odd = double(random() % (std::uint64_t{1} << std::min(n + 30, 52)) | 1);
            values.push_back(std::ldexp(odd, -n));
        }
    }
    for (std::uint64_t whole :
         {1234565ull, 1234575ull, 9999995ull, 99999950ull, 123456500000ull, 999999500000000ull, 4503599627370497ull}) {
        for (double extra : {0.0, 0.5, 0.25}) values.push_back(double(whole) + extra);
    }
    const double two_to_53 = 9007199254740992.0, lf_limit = 18446744073709.0;
    for (double edge : {two_to_53, lf_limit, 1e-4, 1e6, 1e15, 1e16, 0.1, 0.01, 0.001, 5e-7, 1.5e-6, 2.5e-5}) {
        double below = edge, above = edge;
        // Each edge goes in twice, followed by its three nearest doubles on each side.
        for (int i = 0; i < 4; ++i) {
            values.insert(values.end(), {below, above});
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
    }
    // 3 * 2^e for e from -80 to -60 lies between about 2.5e-24 and 2.6e-18. %lf prints these as
    // zeros, while %g still shows their digits.
    for (int e = -80; e <= -60; ++e) values.push_back(std::ldexp(1.0, e) * 3);
    // The count is taken before the loop so that the negated copies are not negated again.
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);

    int mismatches = 0;
    for (std::size_t i = 0; i < values.size() && mismatches < 10; ++i) {
        // The same value goes into both columns, so each is checked under %g and %lf.
        const std::string expected = with_printf(1, values[i], values[i]);
        const std::string actual = with_formatter(1, values[i], values[i]);
        if (expected != actual) {
            ++mismatches;
            ADD_FAILURE() << "expected " << expected << " got " << actual;
        }
    }
}

}  // namespace
