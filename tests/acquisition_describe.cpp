// The simulator's parameters and truth as text, for a failing test's message.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "acquisition_simulator.h"

namespace acquisition {

namespace {

// Appends printf-style text to `text`; vsnprintf cuts any result longer than 255 characters to fit
// the buffer, so a very long fragment is shortened rather than overflowing.
void put(std::string* text, const char* format, ...) {
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    *text += buffer;
}

// Indexed directly by p.stamper and p.tick in describe, so each name's position must match its
// enum value.
const char* const stamper_names[] = {"camera", "pc", "no_steady_clock"};
const char* const tick_names[] = {"none", "floor", "round"};

}  // namespace

// Seed, images, rate and stamper are always printed; start and drift only where they differ from a
// default Parameters, and the other causes only where they are nonzero or have planted entries, so
// a plain case stays one short line.
std::string describe(const Parameters& p) {
    const Parameters d;
    std::string text;
    put(&text, "seed=%llu images=%lld rate=%.10g", (unsigned long long)p.seed, (long long)p.images, p.rate_fps);
    if (p.start_s != d.start_s) put(&text, " start=%.10g", p.start_s);
    if (p.drift_ppm != d.drift_ppm) put(&text, " drift_ppm=%.4g", p.drift_ppm);
    if (p.slew_length != 0)
        put(&text, " slew=%lld+%lld@%gppm", (long long)p.slew_first, (long long)p.slew_length, p.slew_ppm);
    if (p.change_at != 0) put(&text, " change=%lld:%.10g", (long long)p.change_at, p.change_fps);
    if (p.drop_fraction != 0) put(&text, " drops=%.4g most=%lld", p.drop_fraction, (long long)p.most_dropped);
    put(&text, " stamper=%s", stamper_names[p.stamper]);
    if (p.stamp_jitter != 0) put(&text, " jitter=%.4g", p.stamp_jitter);
    if (p.latency_s != 0) put(&text, " latency=%.4gs", p.latency_s);
    // The stall settings are printed as one group when either random stalls or planted stalls
    // exist, with each planted stall after them.
    if (p.stall_fraction != 0 || !p.stalls.empty()) {
        put(&text, " stalls=%.4g periods=%.3g..%.3g buffer=%lld drain=%.3gms", p.stall_fraction, p.stall_min,
            p.stall_max, (long long)p.buffer, p.drain_ms);
        for (const Planted_Stall& s : p.stalls) put(&text, " stall_after=%lld:%g", (long long)s.after_image, s.periods);
    }
    if (p.tick != no_tick) put(&text, " tick=%s", tick_names[p.tick]);
    // The tick length is added straight after the tick's name, with no space, and only when it is
    // not 1 ms, e.g. " tick=round@2ms".
    if (p.tick != no_tick && p.tick_ms != 1) put(&text, "@%gms", p.tick_ms);
    if (p.stale_fraction != 0) put(&text, " stale=%.4g", p.stale_fraction);
    for (const std::int64_t image : p.stale_images) put(&text, " stale_at=%lld", (long long)image);
    if (p.twice_fraction != 0) put(&text, " twice=%.4g", p.twice_fraction);
    for (const std::int64_t image : p.twice_images) put(&text, " twice_at=%lld", (long long)image);
    if (p.undecoded_fraction != 0)
        put(&text, " undecoded=%.4g longest=%lld", p.undecoded_fraction, (long long)p.longest_undecoded);
    for (const truth::Undecoded_Run& run : p.undecoded)
        put(&text, " undecoded_at=%lld+%lld:%d", (long long)run.first_image, (long long)run.length, run.failure);
    return text;
}

std::string lines_around(const Acquisition& a, std::int64_t image, std::int64_t context) {
    const auto n = std::int64_t(a.images.size());
    std::string text;
    for (std::int64_t ordinal = std::max<std::int64_t>(image - context, 1); ordinal <= std::min(image + context, n);
         ++ordinal) {
        const Image_Truth& t = a.images[std::size_t(ordinal - 1)];
        std::string line;
        // The first image has no image before it, so 0.0 stands as its previous value.
        truth::append_image(&line, ordinal, t.value, ordinal > 1 ? a.images[std::size_t(ordinal - 2)].value : 0.0,
                            t.decoded);
        // Drops the final character append_image wrote, so the truth notes follow on the same
        // line.
        line.pop_back();
        put(&line, "   | frame %lld", (long long)t.frame);
        if (t.lost_before != 0) put(&line, ", %lld lost before", (long long)t.lost_before);
        if (t.offset != 0) put(&line, ", off %+.3f (%+.1f us)", t.offset, t.offset_us);
        if (t.repeated) line += ", repeated";
        if (t.drained) line += ", drained";
        if (!t.decoded) line += ", undecoded";
        // The asked-for image is marked with "> " so it stands out among its neighbours.
        text += (ordinal == image ? "> " : "  ") + line + "\n";
    }
    return text;
}

}  // namespace acquisition
