// Acquisitions as they really go, and quendrel's listing of each with the truth about every image:
// a camera clock that drifts, is slewed or changes rate; frames lost at the camera; stamps made
// by the camera or by a PC that stalls, queues frames in a buffer and drains them; stamps on a
// millisecond tick, stamps not updated, frames delivered twice, time stamps not decoded; and a PC
// with no steady clock at all, asking for each frame when done with the last. The same
// parameters give the same listing, byte for byte, on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "listing_generator.h"

namespace acquisition {

enum Stamper {
    camera_stamps,    // the stamp is the capture time, with a symmetric jitter
    pc_stamps,        // the time the PC took the frame: after its capture, never before
    no_steady_clock,  // the PC asks for each frame when done with the last: spans, not places
};

enum Tick {
    no_tick,
    tick_floor,  // whole milliseconds, cut down
    tick_round,  // whole milliseconds, to the nearest
};

// The PC stops a quarter period after taking this image, for this many periods.
struct Planted_Stall {
    std::int64_t after_image = 0;
    double periods = 3;
};

struct Parameters {
    std::uint64_t seed = 1;
    std::int64_t images = 1000;

    // The camera's clock. The period changes linearly from the first image to the last by
    // `drift_ppm`; over images slew_first to slew_first + slew_length - 1 the stamping clock runs
    // `slew_ppm` fast (slow when negative), as time synchronisation does; from image `change_at`
    // on (0: never) the camera runs at `change_fps`.
    double rate_fps = 30;
    double start_s = 0;
    double drift_ppm = 0;
    std::int64_t slew_first = 0, slew_length = 0;
    double slew_ppm = 0;
    std::int64_t change_at = 0;
    double change_fps = 0;

    // Frames lost at the camera: the chance that frames are lost before an image, then how many
    // (1 to most_dropped, evenly). The frame counter just skips them.
    double drop_fraction = 0;
    std::int64_t most_dropped = 1;

    Stamper stamper = camera_stamps;
    // In intervals: the camera's stamp error (standard deviation), the PC's latency beyond
    // `latency_s` (the standard deviation of a normal taken in size), or the spread of the work
    // time of a PC with no steady clock.
    double stamp_jitter = 0;
    double latency_s = 0;  // the PC's least delay from capture to stamp

    // The PC stalls after an image at this chance, for stall_min to stall_max periods (evenly),
    // or after each planted stall's image. Frames made meanwhile queue in a buffer of `buffer`
    // frames; those beyond it are lost. Then the queued frames are taken `drain_ms` apart. A
    // stall moves stamps only where the PC stamps; where the camera does, it only loses frames.
    double stall_fraction = 0;
    double stall_min = 2, stall_max = 5;
    std::int64_t buffer = 16;
    double drain_ms = 0.6;
    std::vector<Planted_Stall> stalls;

    Tick tick = no_tick;
    double tick_ms = 1;  // the tick's width (a PC's system timer ticks in 15.625 ms)

    // The chance that an image carries the previous image's stamp (not updated), or that a frame
    // is delivered twice (an extra image with its frame and stamp); and planted ones of each.
    double stale_fraction = 0;
    double twice_fraction = 0;
    std::vector<std::int64_t> stale_images;
    std::vector<std::int64_t> twice_images;  // each the image before it delivered again

    // Runs of images whose stamp quendrel failed to decode: at this chance an image starts one of
    // 1 to longest_undecoded images, with -10, -11 or -1 at even odds; and planted ones.
    double undecoded_fraction = 0;
    std::int64_t longest_undecoded = 1;
    std::vector<truth::Undecoded_Run> undecoded;

    std::string name = "run.his";
};

struct Image_Truth {
    std::int64_t frame = 0;        // counted from the first decoded image's frame 0
    std::int64_t lost_before = 0;  // frames lost between the image before and this one
    bool decoded = true;
    bool repeated = false;  // its stamp is the previous image's again: not updated, or the frame twice
    bool drained = false;   // taken from the PC's buffer after a stall, later than it would have been
    double offset = 0;      // its stamp off its frame's place, in intervals: late positive
    double offset_us = 0;
    double value = 0;  // what quendrel printed as its time
};

struct Acquisition {
    std::string listing;  // as quendrel writes it, standard error's lines left out
    std::vector<Image_Truth> images;
    // The rate the stamps themselves have before any change: from the places (the stamps less
    // their jitter) of the first and last decoded images on their places (0 when there are not two).
    double true_rate_fps = 0;
    double interval_us = 0;     // the first image's period
    double stamp_sigma_us = 0;  // standard deviation of the stamps around their places, the tick left out
    double tick_us = 0;         // the tick's width, 0 without one
};

Acquisition simulate(const Parameters& parameters);

// Parameters drawn at random from a seed: every cause, each present or not, at sizes a real
// acquisition shows; `images` between the two given.
Parameters draw_parameters(std::uint64_t seed, std::int64_t fewest_images, std::int64_t most_images);

// The parameters as one line, every field that differs from the default.
std::string describe(const Parameters& parameters);

// The listing's lines for the images around one, each with its truth beside it.
std::string lines_around(const Acquisition& acquisition, std::int64_t image, std::int64_t context);

}  // namespace acquisition
