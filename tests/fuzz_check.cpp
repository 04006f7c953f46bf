/*
 * Checks the whole command against a listing worked out here from the same bytes. check_command_on
 * writes the bytes to input.his and sends standard output to listing.out. It runs quendrel on that
 * file and reads back what was printed. expected_run walks the same bytes record by record with
 * head_code and field to rebuild the output and exit status. Any difference, or a temp.dat left in
 * the directory, goes to fail, which aborts.
 */
#include "fuzz_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "lister/quendrel.h"

namespace fuzz_check {

namespace {

// The field at `at`, copied as it lies and put into the host's order.
template <typename T>
T field(const std::uint8_t* header, std::size_t at) {
    // The bytes are copied out first, so a field at any offset is read without an unaligned load.
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, header + at, sizeof bytes);
    // Finds the host's byte order at run time from the first byte of a 16-bit 1. On a big-endian
    // host the bytes are reversed, so every field is read as little-endian.
    const std::uint16_t one = 1;
    if (*reinterpret_cast<const std::uint8_t*>(&one) == 0) {  // a big-endian host
        for (std::size_t i = 0; i < sizeof bytes / 2; ++i) std::swap(bytes[i], bytes[sizeof bytes - 1 - i]);
    }
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The format attribute lets the compiler check each call's arguments against its format string.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // vsnprintf truncates anything past 1023 characters to fit this buffer.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The listing the command should print, and the status run_quendrel should return.
struct Expected {
    std::string out;
    int status;
};

// Where a record's head ends the run: 0 when it is whole, otherwise the code it ends with.
int head_code(const std::uint8_t* data, std::size_t size, std::size_t at) {
    // Fewer than 64 bytes left, including none at all, gives -1. Because the walk only stops on a
    // nonzero code, a run over a well-formed file also ends here.
    if (size - at < 64) return -1;
    const std::uint8_t* h = data + at;
    if (h[0] != 'I' || h[1] != 'M') return -21;
    const std::int16_t comment = field<std::int16_t>(h, 2);
    if (comment < 0) return -22;
    // The comment must fit in what follows the 64-byte head. For example, 100 bytes left and a
    // comment of 40 gives -23.
    if (size - at - 64 < std::size_t(comment)) return -23;
    return 0;
}

Expected expected_run(const std::uint8_t* data, std::size_t size) {
    if (const int code = head_code(data, size, 0)) return {printed("error, read his-head - %d", code), -1};
    const std::int16_t type = field<std::int16_t>(data, 12);
    // Width and height are signed 16-bit values widened to 64 bits, so w * h cannot overflow.
    const std::int64_t w = field<std::int16_t>(data, 4), h = field<std::int16_t>(data, 6);
    // The image count is joined from two unsigned halves: the low half at byte 14 and the high
    // half at byte 16.
    const std::uint32_t images = field<std::uint16_t>(data, 14) + 65536u * field<std::uint16_t>(data, 16);
    std::string out;
    const int bits = type == 0 ? 8 : type == 2 ? 16 : type == 3 ? 32 : type == 6 ? 12 : 0;
    // The count prints as signed 32-bit, so 0xFFFFFFFF prints as -1. Types without a depth print
    // no line.
    if (bits != 0) out += printed("%d bits %ld images\n", bits, long(std::int32_t(images)));
    out += "reading input.his.\n";

    const bool per_pixel = type == 0 || type == 2 || type == 3;
    // Sample counts come only from the first record's type and size. Type 6 packs 1.5 bytes per
    // pixel, so 3x3 gives 27 / 2 = 13.
    const std::int64_t samples = per_pixel ? w * h : type == 6 ? w * 3 * h / 2 : 0;
    std::size_t at = 0;
    double previous = 0;
    for (int line = 1;; ++line) {
        if (const int code = head_code(data, size, at))
            return {out + printed("something wrong -- return value is %d", code), -1};
        const std::uint8_t* header = data + at;
        at += 64 + std::size_t(field<std::int16_t>(header, 2));
        const std::int16_t own_type = field<std::int16_t>(header, 12);
        // The item size comes from each record's own type. A type of 0 bytes skips the data check
        // and consumes no pixel bytes.
        const std::int64_t item = own_type == 0 ? 1 : own_type == 2 ? 2 : own_type == 3 ? 4 : own_type == 6 ? 1 : 0;
        if (item != 0 && samples != 0) {
            const std::int64_t there = std::int64_t(size - at) / item;
            // A negative count, such as from a negative width, is also -24.
            if (samples < 0 || there < samples) return {out + "something wrong -- return value is -24", -1};
            at += std::size_t(samples * item);
        }
        const double time = field<double>(header, 22);
        // Prints the time at byte 22 and its difference from the previous record. For the first
        // record the difference is taken from 0.
        out += printed("%d\t%g\t%lf\n", line, time, time - previous);
        previous = time;
        if (line == 1000000) return {out, 0};
    }
}

// Reports the first differing byte and up to 60 bytes from there on each side. It then aborts so
// the fuzzer keeps the input.
[[noreturn]] void fail(const std::string& what, const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    std::fprintf(stderr, "%s: differs at byte %zu: got \"%s\", expected \"%s\"\n", what.c_str(), at,
                 got.substr(at, 60).c_str(), expected.substr(at, 60).c_str());
    std::abort();
}

}  // namespace

void check_command_on(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = std::fopen("input.his", "wb");
    // Input that cannot be written in full stops the run, since the comparison would mean nothing.
    if (input == nullptr || std::fwrite(data, 1, size, input) != size || std::fclose(input) != 0) std::abort();
    if (std::freopen("listing.out", "wb", stdout) == nullptr) std::abort();
    char command[] = "quendrel";
    char path[] = "input.his";
    char* argv[] = {command, path, nullptr};
    const int status = quendrel::run_quendrel(2, argv);
    // Flushed before listing.out is read back, or buffered output would be missing.
    std::fflush(stdout);

    std::ifstream listing("listing.out", std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
    const Expected expected = expected_run(data, size);
    if (out != expected.out) fail("standard output", out, expected.out);
    // The output is compared first, so an output difference is reported even when the status
    // differs too.
    if (status != expected.status) fail("exit status", std::to_string(status), std::to_string(expected.status));
    // Nothing of the scratch file may outlive a run.
    std::error_code ec;
    // The error_code form keeps exists from throwing.
    if (std::filesystem::exists("temp.dat", ec)) fail("temp.dat", "left behind", "removed");
}

}  // namespace fuzz_check
