#include "report/analysis/image_frames.h"

#include <algorithm>
#include <cmath>

namespace quendrel {

namespace {

// The difference printed for image `i` added to the stamp's sum, which stops at the first that
// cannot be summed.
void add_difference(const Listing& listing, std::size_t i, std::int64_t* sum, bool* summed) {
    const std::int64_t us = listing.differences_us[i];
    *summed =
        *summed && us != unmeasurable && us != far_forward && us != far_back && !__builtin_add_overflow(*sum, us, sum);
}

// Decoded image `i`'s frame from the grids' frames, whose next one the walk holds; its stamp is
// the sum given.
Image_Frame decoded_image_frame(const Frame_Timing& timing, Frame_Walk* walk, std::size_t i, bool summed,
                                std::int64_t sum) {
    Image_Frame f;
    f.has_stamp = summed;
    f.stamp_us = summed ? double(sum) : 0;
    const std::int64_t image = std::int64_t(i) + 1;
    const std::size_t parts = std::min(timing.part_frames.size(), timing.parts.size());
    while (walk->part < parts) {
        if (!walk->has_pending) {
            const Part_Frames* frames = timing.part_frames[walk->part].get();
            walk->has_pending = frames != nullptr && next_part_frame(*frames, &walk->in_part, &walk->pending);
            if (!walk->has_pending) {
                ++walk->part;
                walk->in_part = Part_Frame_Walk();
                continue;
            }
        }
        if (walk->pending.image >= image) break;
        walk->has_pending = false;
    }
    if (walk->part == parts || walk->pending.image != image) return f;
    const Decoded_Frame d = walk->pending;
    walk->has_pending = false;
    if (walk->based_part != walk->part && walk->part > 0 && walk->counted) {
        // Across a change of rate: the span from the last image counted, as the report counted it
        // (else in periods of the new rate).
        const Image_Frame& last = walk->last_counted;
        const Rate_Part& rate_part = timing.parts[walk->part];
        const double period = rate_part.interval_us;
        const std::int64_t images = image - walk->last_image;
        if (last.has_frame && rate_part.joined && rate_part.joined_from == walk->last_image) {
            walk->base = last.frame + images + rate_part.join_low;
            walk->base_open = last.open + rate_part.join_high - rate_part.join_low;
        } else if (last.has_frame && last.has_stamp && f.has_stamp && period > 0) {
            const double across = (f.stamp_us - last.stamp_us) / period;
            walk->base = last.frame + std::max(images, std::int64_t(std::llround(std::clamp(across, -1e15, 1e15))));
            walk->base_open = last.open;
        } else {
            walk->known = false;
        }
    }
    walk->based_part = walk->part;
    f.has_frame = walk->known && d.known;
    f.frame = walk->base + d.frame;
    f.open = walk->base_open + d.open;
    f.has_place = f.has_frame && f.open == 0 && f.has_stamp;
    f.place_us = f.stamp_us - d.offset_us;
    walk->counted = true;
    walk->last_counted = f;
    walk->last_image = image;
    return f;
}

}  // namespace

Image_Frame next_image_frame(const Listing& listing, const Frame_Timing& timing, Frame_Walk* walk) {
    const std::size_t n = listing.decoded.size();
    const std::size_t i = walk->next++;
    add_difference(listing, i, &walk->sum, &walk->summed);
    if (listing.decoded[i]) {
        const Image_Frame f =
            walk->ahead == i ? walk->ahead_frame : decoded_image_frame(timing, walk, i, walk->summed, walk->sum);
        walk->behind = i;
        walk->behind_frame = f;
        return f;
    }
    if (walk->ahead == SIZE_MAX || walk->ahead < i) {
        // The next decoded image, its stamp summed ahead.
        std::int64_t sum = walk->sum;
        bool summed = walk->summed;
        walk->ahead = n;
        for (std::size_t k = i + 1; k < n; ++k) {
            add_difference(listing, k, &sum, &summed);
            if (!listing.decoded[k]) continue;
            walk->ahead = k;
            walk->ahead_frame = decoded_image_frame(timing, walk, k, summed, sum);
            break;
        }
    }
    // Between two decoded images whose frames and places are fixed, with no frame lost between.
    Image_Frame f;
    if (walk->behind == SIZE_MAX || walk->ahead == n) return f;
    const Image_Frame& a = walk->behind_frame;
    const Image_Frame& b = walk->ahead_frame;
    const std::size_t between = walk->ahead - walk->behind;
    if (!a.has_place || !b.has_place || b.frame - a.frame != std::int64_t(between)) return f;
    f.has_frame = f.has_place = true;
    f.frame = a.frame + std::int64_t(i - walk->behind);
    f.place_us = a.place_us + (b.place_us - a.place_us) * double(i - walk->behind) / double(between);
    return f;
}

}  // namespace quendrel
