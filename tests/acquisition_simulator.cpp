#include "acquisition_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace acquisition {

namespace {

using truth::normal;
using truth::Random;
using truth::uniform;

// The mean and the standard deviation of a normal taken in size.
constexpr double half_normal_mean = 0.7979;
constexpr double half_normal_deviation = 0.6028;

// An integer from 0 to count - 1, evenly.
std::int64_t below(Random* random, std::int64_t count) {
    return std::min<std::int64_t>(std::int64_t(uniform(random) * double(count)), count - 1);
}

// What stands in every listed image's place before the stamps are made: its scratch-file failure
// (0 for a decoded one), whether it is planted as not updated or as its frame again, and the stall
// planted after it.
struct Plan {
    std::vector<double> failure;
    std::vector<bool> stale, twice;
    std::vector<double> stall_after;  // periods, 0 for none
};

Plan plan_for(const Parameters& p, std::int64_t n) {
    const auto size = std::size_t(n);
    Plan plan{std::vector<double>(size, 0.0), std::vector<bool>(size, false), std::vector<bool>(size, false),
              std::vector<double>(size, 0.0)};
    std::vector<truth::Undecoded_Run> runs = p.undecoded;
    Random undecoded = truth::stream(p.seed, 6);
    const double failures[] = {-10.0, -11.0, -1.0};
    for (std::int64_t i = 0; i < n; ++i) {
        if (uniform(&undecoded) >= p.undecoded_fraction) continue;
        const std::int64_t length = 1 + below(&undecoded, std::max<std::int64_t>(p.longest_undecoded, 1));
        runs.push_back(truth::Undecoded_Run{i + 1, length, int(failures[below(&undecoded, 3)])});
        i += length;
    }
    for (const truth::Undecoded_Run& run : runs) {
        const std::int64_t end = std::min(run.first_image + run.length, n + 1);
        for (std::int64_t ordinal = std::max<std::int64_t>(run.first_image, 1); ordinal < end; ++ordinal)
            plan.failure[std::size_t(ordinal - 1)] = double(run.failure);
    }
    for (const std::int64_t image : p.stale_images) {
        if (image >= 2 && image <= n) plan.stale[std::size_t(image - 1)] = true;
    }
    for (const std::int64_t image : p.twice_images) {
        if (image >= 2 && image <= n) plan.twice[std::size_t(image - 1)] = true;
    }
    for (const Planted_Stall& stall : p.stalls) {
        if (stall.after_image >= 1 && stall.after_image <= n)
            plan.stall_after[std::size_t(stall.after_image - 1)] = stall.periods;
    }
    return plan;
}

// The camera's period at an image: its part's, drifted linearly along the file.
double period_at(const Parameters& p, std::int64_t index, std::int64_t n) {
    const double rate = p.change_at >= 1 && index + 1 >= p.change_at ? p.change_fps : p.rate_fps;
    const double along = n > 1 ? double(index) / double(n - 1) : 0.0;
    return (1.0 / rate) * (1.0 + p.drift_ppm * 1e-6 * along);
}

bool slewed(const Parameters& p, std::int64_t index) {
    return index + 1 >= p.slew_first && index + 1 < p.slew_first + p.slew_length;
}

// The stamp as the clock prints it: on the tick where there is one.
double on_tick(Tick tick, double tick_s, double stamp) {
    if (tick == tick_floor) return std::floor(stamp / tick_s) * tick_s;
    if (tick == tick_round) return std::round(stamp / tick_s) * tick_s;
    return stamp;
}

// The camera's clock at the current frame: its capture since the first frame's, what the slew
// has put on the stamping clock, and its frame counter.
struct Clock {
    double elapsed = 0;
    double offset = 0;
    std::int64_t frame = 0;
};

// On to the next frame made for image `index`, after those lost at the camera (still at the
// previous image's period): how many were lost. With no steady clock each step is a work time.
std::int64_t advance(const Parameters& p, std::int64_t index, std::int64_t n, Random* drops, Random* work,
                     Clock* clock) {
    std::int64_t lost = 0;
    if (uniform(drops) < p.drop_fraction) lost = 1 + below(drops, std::max<std::int64_t>(p.most_dropped, 1));
    for (std::int64_t k = 0; k <= lost; ++k) {
        double step = period_at(p, k < lost ? index - 1 : index, n);
        if (p.stamper == no_steady_clock) step *= 1.0 + p.stamp_jitter * normal(work);
        if (slewed(p, index)) clock->offset += p.slew_ppm * 1e-6 * step;
        clock->elapsed += step;
    }
    clock->frame += lost + 1;
    return lost;
}

// How the PC stands: stopped until `stall_end` (seconds since the first frame; -infinity when it
// runs), with `queued` frames in its buffer, and when it took the last one.
struct Host {
    double stall_end = -std::numeric_limits<double>::infinity();
    std::int64_t queued = 0;
    double last_take = -std::numeric_limits<double>::infinity();
    bool draining = false;
};

// The rate of the stamps before any change, from the printed values of the first and last images
// on their places.
double stamps_rate(const Acquisition& a, std::int64_t end) {
    const double near = 3 * a.stamp_sigma_us + a.tick_us / 2 + 2;
    const Image_Truth* first = nullptr;
    const Image_Truth* last = nullptr;
    for (std::int64_t i = 0; i < end; ++i) {
        const Image_Truth& image = a.images[std::size_t(i)];
        if (!image.decoded || image.repeated || image.drained || std::fabs(image.offset_us) > near) continue;
        if (first == nullptr) first = &image;
        last = &image;
    }
    if (first == nullptr || last->frame == first->frame) return 0;
    // Their places, not their stamps: a stamp's jitter would move the rate by its own size.
    const double span = (last->value - last->offset_us * 1e-6) - (first->value - first->offset_us * 1e-6);
    return double(last->frame - first->frame) / span;
}

void write_listing(const Parameters& p, Acquisition* a) {
    const auto n = std::int64_t(a->images.size());
    a->listing.reserve(a->images.size() * 32 + 64);
    truth::append_head(&a->listing, n, p.name);
    double previous = 0.0;
    for (std::int64_t ordinal = 1; ordinal <= n; ++ordinal) {
        const Image_Truth& image = a->images[std::size_t(ordinal - 1)];
        truth::append_image(&a->listing, ordinal, image.value, previous, image.decoded);
        previous = image.value;
    }
    a->listing += truth::complete_end;
}

}  // namespace

Acquisition simulate(const Parameters& p) {
    Acquisition a;
    const std::int64_t n = std::max<std::int64_t>(p.images, 0);
    const Plan plan = plan_for(p, n);
    Random drops = truth::stream(p.seed, 1), stamps = truth::stream(p.seed, 2), stalls = truth::stream(p.seed, 3),
           stale = truth::stream(p.seed, 4), twice = truth::stream(p.seed, 5), work = truth::stream(p.seed, 7);
    const double drain_s = p.drain_ms * 1e-3;
    const double tick_s = p.tick_ms / 1000;
    const double tick_bias = p.tick == tick_floor ? -tick_s / 2 : 0.0;

    a.images.resize(std::size_t(n));
    Clock clock;
    double stamp_before = 0;  // the previous image's stamp, as printed when decoded
    Host host;
    for (std::int64_t i = 0; i < n; ++i) {
        Image_Truth& image = a.images[std::size_t(i)];
        const double failure = plan.failure[std::size_t(i)];
        const bool before_decoded = i > 0 && plan.failure[std::size_t(i - 1)] == 0;
        image.decoded = failure == 0;
        const double period = period_at(p, i, n);

        // The same frame again, stamp and all.
        if (before_decoded && (plan.twice[std::size_t(i)] || uniform(&twice) < p.twice_fraction)) {
            const Image_Truth& before = a.images[std::size_t(i - 1)];
            image.frame = before.frame;
            image.repeated = image.decoded;
            image.offset = before.offset;
            image.offset_us = before.offset_us;
            image.value = image.decoded ? stamp_before : failure;
            continue;
        }

        // The next frame: after those lost at the camera, and those the PC's full buffer could
        // not take.
        if (i > 0) image.lost_before = advance(p, i, n, &drops, &work, &clock);
        double place = clock.elapsed + clock.offset, stamp = place, ready = clock.elapsed;
        while (p.stamper != no_steady_clock) {
            double delay = 0;
            if (p.stamper == pc_stamps) delay = p.latency_s + period * p.stamp_jitter * std::fabs(normal(&stamps));
            ready = clock.elapsed + delay;
            if (ready >= host.stall_end || ++host.queued <= p.buffer) break;
            image.lost_before += 1 + advance(p, i, n, &drops, &work, &clock);
        }

        if (p.stamper != no_steady_clock) {
            double take = ready;
            if (ready < host.stall_end) {
                take = std::max(take, host.stall_end);
            } else {
                host.stall_end = -std::numeric_limits<double>::infinity();
                host.queued = 0;
            }
            if (host.draining) take = std::max(take, host.last_take + drain_s);
            host.draining = take > ready;
            host.last_take = take;
            if (p.stamper == camera_stamps) {
                place = clock.elapsed + clock.offset;
                stamp = place + period * p.stamp_jitter * normal(&stamps);
            } else {
                place = clock.elapsed + p.latency_s + period * p.stamp_jitter * half_normal_mean + clock.offset;
                stamp = take + clock.offset;
                image.drained = host.draining;
            }
            // The PC stops a little after taking this frame, unless it is stopped or draining.
            const bool running = host.stall_end == -std::numeric_limits<double>::infinity() && !host.draining;
            double stall = plan.stall_after[std::size_t(i)];
            if (uniform(&stalls) < p.stall_fraction)
                stall = p.stall_min + (p.stall_max - p.stall_min) * uniform(&stalls);
            if (stall > 0 && running) {
                const double phase = plan.stall_after[std::size_t(i)] > 0 ? 0.25 : 0.5 * uniform(&stalls);
                host.stall_end = take + (phase + stall) * period;
                host.queued = 0;
            }
        }

        image.frame = clock.frame;
        double value = on_tick(p.tick, tick_s, p.start_s + stamp);
        if (before_decoded && (plan.stale[std::size_t(i)] || uniform(&stale) < p.stale_fraction)) {
            value = stamp_before;
            image.repeated = image.decoded;
            image.drained = false;
        }
        image.offset_us = ((value - p.start_s) - (place + tick_bias)) * 1e6;
        image.offset = image.offset_us * 1e-6 / period;
        image.value = image.decoded ? value : failure;
        stamp_before = value;
    }

    std::int64_t first_frame = 0;
    for (const Image_Truth& image : a.images) {
        if (image.decoded) {
            first_frame = image.frame;
            break;
        }
    }
    for (Image_Truth& image : a.images) image.frame -= first_frame;

    a.interval_us = n > 0 ? period_at(p, 0, n) * 1e6 : 0;
    if (p.stamper == camera_stamps) a.stamp_sigma_us = p.stamp_jitter * a.interval_us;
    if (p.stamper == pc_stamps) a.stamp_sigma_us = p.stamp_jitter * half_normal_deviation * a.interval_us;
    a.tick_us = p.tick == no_tick ? 0 : p.tick_ms * 1e3;
    a.true_rate_fps = stamps_rate(a, p.change_at >= 1 ? std::min(p.change_at - 1, n) : n);
    write_listing(p, &a);
    return a;
}

}  // namespace acquisition
