// Parameters drawn at random, each cause present or not, at sizes real acquisitions show.
#include <algorithm>

#include "acquisition_simulator.h"

namespace acquisition {

namespace {

using truth::Random;
using truth::uniform;

bool chance(Random* random, double p) { return uniform(random) < p; }

std::int64_t between(Random* random, std::int64_t low, std::int64_t high) {
    return std::min(low + std::int64_t(uniform(random) * double(high - low + 1)), high);
}

double between(Random* random, double low, double high) { return low + (high - low) * uniform(random); }

}  // namespace

Parameters draw_parameters(std::uint64_t seed, std::int64_t fewest_images, std::int64_t most_images) {
    Parameters p;
    p.seed = seed;
    Random r = truth::stream(seed, 9);
    p.images = between(&r, fewest_images, most_images);

    // A nominal rate, off by up to 100 ppm as a real camera's crystal is.
    const double rates[] = {5,   10,  15,  24,  25,  29.97, 30,  48,  50,  59.94, 60,   90,
                            100, 120, 150, 200, 240, 250,   300, 400, 500, 750,   1000, 2000};
    const std::int64_t count = std::int64_t(sizeof rates / sizeof rates[0]);
    p.rate_fps = rates[between(&r, std::int64_t(0), count - 1)] * (1 + between(&r, -1e-4, 1e-4));
    const double start = uniform(&r);
    p.start_s = start < 0.3   ? 0
                : start < 0.5 ? between(&r, 0.0, 3600.0)
                : start < 0.7 ? between(&r, 0.0, 2.6e6)
                              : between(&r, 0.0, 1.7e9);
    if (chance(&r, 0.4)) p.drift_ppm = between(&r, -1000.0, 1000.0);
    if (chance(&r, 0.3)) {
        p.slew_length = between(&r, std::int64_t(100), std::max<std::int64_t>(p.images / 10, 100));
        p.slew_first = between(&r, std::int64_t(1), std::max<std::int64_t>(p.images - p.slew_length, 1));
        p.slew_ppm = chance(&r, 0.5) ? 500 : -500;
    }
    // Never to or from a whole multiple, which the listing alone tells from lost frames only at length.
    if (p.images >= 3000 && chance(&r, 0.15)) {
        p.change_at = between(&r, std::int64_t(1000), p.images - 1000);
        p.change_fps = p.rate_fps * (chance(&r, 0.5) ? between(&r, 0.7, 0.95) : between(&r, 1.05, 1.4));
    }
    if (chance(&r, 0.5)) {
        p.drop_fraction = chance(&r, 0.8) ? between(&r, 0.0, 0.01) : between(&r, 0.0, 0.3);
        p.most_dropped = between(&r, std::int64_t(1), std::int64_t(5));
    }

    const double stamper = uniform(&r);
    p.stamper = stamper < 0.45 ? camera_stamps : stamper < 0.85 ? pc_stamps : no_steady_clock;
    if (chance(&r, 0.85)) p.stamp_jitter = between(&r, 0.0, 0.05);
    if (p.stamper == pc_stamps) p.latency_s = between(&r, 0.0, 0.005);
    // A drain far shorter than a period, as a PC that keeps up when it runs.
    if (p.stamper != no_steady_clock && p.rate_fps <= 250 && chance(&r, 0.5)) {
        p.stall_fraction = between(&r, 0.0, 0.002);
        p.stall_min = between(&r, 1.5, 3.5);
        p.stall_max = p.stall_min + between(&r, 0.0, 20.0);
        p.buffer = between(&r, std::int64_t(2), std::int64_t(32));
        p.drain_ms = between(&r, 0.1, 0.9);
    }
    if (p.rate_fps <= 100 && chance(&r, 0.25)) p.tick = chance(&r, 0.5) ? tick_floor : tick_round;
    if (chance(&r, 0.25)) p.stale_fraction = between(&r, 0.0, 0.002);
    if (chance(&r, 0.2)) p.twice_fraction = between(&r, 0.0, 0.002);
    if (chance(&r, 0.2)) {
        p.undecoded_fraction = between(&r, 0.0, 0.001);
        p.longest_undecoded = chance(&r, 0.8) ? between(&r, std::int64_t(1), std::int64_t(20))
                                              : between(&r, std::int64_t(1), std::int64_t(1000));
    }
    return p;
}

}  // namespace acquisition
