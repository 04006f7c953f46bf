// Every image's frame, one image after the other, from the frames each part's grid counted: the
// parts one after the other (across a change of rate, the span between them counted in periods of
// the new one), and an undecoded image where the images around it fix its frame. Nothing is held
// per image beyond what the grids kept, so a table of a million rows is written as it is walked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/analysis/frame_timing.h"
#include "report/analysis/part_frames.h"
#include "report/reading/listing.h"

namespace quendrel {

struct Image_Frame {
    bool has_frame = false;  // whether the listing tells its frame at all
    std::int64_t frame = 0;  // counted from 0 at the first decoded image; the lowest it may be
    std::int64_t open = 0;   // how many frames later it may be
    bool has_stamp = false;
    double stamp_us = 0;  // its stamp, as the sum of the printed differences to it
    bool has_place = false;
    double place_us = 0;  // its frame's time on the clock as fitted, in the stamps' time base
};

// Where a walk over the images stands.
struct Frame_Walk {
    std::size_t next = 0;  // the next image, from 0
    // The stamp: the printed differences summed up to the image before `next` (the failure values
    // between cancel), while every one of them could be summed.
    std::int64_t sum = 0;
    bool summed = true;
    // The next of the grids' frames: its part, where in the part, and the frame made ahead.
    std::size_t part = 0;
    Part_Frame_Walk in_part;
    bool has_pending = false;
    Decoded_Frame pending;
    std::size_t based_part = 0;  // the part whose first frame set `base`
    std::int64_t base = 0, base_open = 0;
    bool known = true;
    bool counted = false;  // whether an image got a frame from the grids yet: the last one
    Image_Frame last_counted;
    std::int64_t last_image = 0;
    // The decoded images around the undecoded ones: the one before (an index, or none) and the one
    // after (an index, or the image count for none).
    std::size_t behind = SIZE_MAX, ahead = SIZE_MAX;
    Image_Frame behind_frame, ahead_frame;
};

// The frame of image `walk->next` (the images taken in order, from a walk started empty), and the
// walk moved on to the image after it. `timing` must hold the parts' frames.
Image_Frame next_image_frame(const Listing& listing, const Frame_Timing& timing, Frame_Walk* walk);

}  // namespace quendrel
